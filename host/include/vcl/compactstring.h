// TCompactString: an 8-bit string in 16 bytes, for objects held by the million.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vcl {

// Holds up to 15 bytes in place, longer text in one heap block of exactly its size; half the
// size of a std::string, at the cost of a new block on every change of a long text. Bytes are
// data (a NUL included). A published property reads it through a getter answering View().
class TCompactString {
 public:
  TCompactString() noexcept { bytes_[kTag] = 0; }  // empty
  // A copy of text, implicit as std::string's.
  TCompactString(std::string_view text) : TCompactString() {  // NOLINT(google-explicit-constructor)
    Assign(text);
  }
  // Copies copy the text; a moved-from string is empty.
  //@{
  TCompactString(const TCompactString& other) : TCompactString() { Assign(other.View()); }
  TCompactString(TCompactString&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTag] = 0;
  }
  TCompactString& operator=(const TCompactString& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  TCompactString& operator=(TCompactString&& other) noexcept {
    if (this != &other) {
      Free();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[kTag] = 0;
    }
    return *this;
  }
  //@}
  TCompactString& operator=(std::string_view text) {  // Assign
    Assign(text);
    return *this;
  }
  ~TCompactString() { Free(); }

  // The text; valid until the string changes.
  std::string_view View() const noexcept {
    if (!OnHeap()) return {bytes_, static_cast<std::size_t>(bytes_[kTag])};
    const char* block = Block();
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
  }
  std::size_t size() const noexcept { return View().size(); }  // in bytes
  bool empty() const noexcept { return View().empty(); }       // no byte
  std::string Str() const { return std::string(View()); }      // a copy as std::string

  // Replaces the text; text may be a part of this string's own.
  void Assign(std::string_view text) {
    if (text.size() <= kInline) {
      uint64_t words[2];
      LoadShort(text, words);  // before Free: text may lie in the block
      Free();
      std::memcpy(bytes_, words, sizeof words);
      return;
    }
    const std::size_t size = text.size();
    char* block = new char[sizeof size + size];
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, text.data(), size);
    Free();
    std::memcpy(bytes_, &block, sizeof block);
    bytes_[kTag] = kHeapTag;
  }

  // The same bytes.
  friend bool operator==(const TCompactString& a, std::string_view b) noexcept {
    return a.View() == b;
  }

 private:
  static constexpr std::size_t kTag = 15;     // the byte telling the form: a length or kHeapTag
  static constexpr std::size_t kInline = 15;  // the longest text held in place
  static constexpr char kHeapTag = static_cast<char>(0x80);

  bool OnHeap() const noexcept { return bytes_[kTag] == kHeapTag; }
  // The in-place form of a text of at most kInline bytes, the bytes behind it zero, built with
  // a few fixed-size loads instead of a copy of variable length (a library call): most texts
  // are short, and most are assigned once.
  static void LoadShort(std::string_view text, uint64_t (&words)[2]) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    uint64_t lo = 0;
    uint64_t hi = 0;
    if (n >= 8) {
      std::memcpy(&lo, p, 8);
      if (n > 8) {  // the last 8 bytes, shifted down to the ones past the first 8
        std::memcpy(&hi, p + n - 8, 8);
        hi >>= 8 * (16 - n);
      }
    } else if (n >= 4) {  // two overlapping 4-byte loads
      uint32_t a;
      uint32_t b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      lo = a | (uint64_t{b} << (8 * (n - 4)));
    } else if (n > 0) {  // first, middle and last byte (some the same one)
      lo = uint64_t{p[0]} | (uint64_t{p[n / 2]} << (8 * (n / 2))) |
           (uint64_t{p[n - 1]} << (8 * (n - 1)));
    }
    static_assert(kTag == 15 && std::endian::native == std::endian::little);
    words[0] = lo;
    words[1] = hi | (uint64_t{n} << 56);
  }
  char* Block() const noexcept {
    char* block;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }
  void Free() noexcept {
    if (OnHeap()) delete[] Block();
    bytes_[kTag] = 0;
  }

  // In place: the text, then its length in the last byte. On the heap: the block's address
  // first (its size, then the text), kHeapTag last.
  alignas(8) char bytes_[16];
};

}  // namespace vcl
