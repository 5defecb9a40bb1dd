// Byte-level building blocks of the tree stream format: a growable output buffer that patches
// lengths in place, a bounds-checked reader over a byte range, and the 80-bit float encoding.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "vcl/endian.h"
#include "vcl/extended.h"
#include "vcl/sysutils.h"
#include "vcl/valuetype.h"

namespace vcl {
class TObject;
}
namespace nodrel {
class TStreamFormSink;
}

namespace nodrel::detail {

// The value tags of the format (bytes, named by the host's TValueType ordinals they reuse).
inline constexpr uint8_t kTagNull = vcl::vaNull;              // 00: empty string, end of a set
inline constexpr uint8_t kTagString = vcl::vaString;          // 06: short string
inline constexpr uint8_t kTagObject = vcl::vaTrue;            // 09: an object block follows
inline constexpr uint8_t kTagSet = vcl::vaSet;                // 0B: set members follow
inline constexpr uint8_t kTagLString = vcl::vaLString;        // 0C: long string
inline constexpr uint8_t kTagNil = vcl::vaNil;                // 0D: no object
inline constexpr uint8_t kTagCollection = vcl::vaCollection;  // 0E: a collection list follows

[[noreturn]] void RaiseShortRead();
[[noreturn]] void RaiseBadValue();  // EReadError with the invalid-property-value text
// From inside a catch handler: a failure met inside a property walk surfaces as ENodrelError
// with the invalid-property-value text; any other passes unchanged.
[[noreturn]] void RethrowFromWalk(bool inWalk);

class TPrefaulter;

// Writes obj's object block into sink as a buffer handing on (TOutBuffer::HandOnTo) makes it.
void WriteObjectToSink(vcl::TObject* obj, TStreamFormSink& sink, size_t window);

// A growable byte buffer (malloc/realloc so that large buffers grow without copying when the
// allocator can extend them in place).
//
// Once it has grown large, the fresh pages of each growth are faulted in by helper threads a
// little ahead of the writer (see filer_bytes.cpp): the system's page faults, not the writing,
// are most of the time of a first large save. Until the growth ends, End() then stops short
// of the capacity, at what the writer may fill before Reserve tells the helper to move on.
class TOutBuffer {
 public:
  TOutBuffer() = default;
  TOutBuffer(const TOutBuffer&) = delete;
  TOutBuffer& operator=(const TOutBuffer&) = delete;
  ~TOutBuffer();

  // After the block was handed on (its new owner frees it), carries on, empty, in another
  // block of malloc/realloc (or none), whose pages past its first resident bytes may be fresh.
  void ReplaceBlock(uint8_t* data, size_t capacity, size_t resident) noexcept {
    EndGrowth();
    data_ = data;
    size_ = 0;
    cap_ = data != nullptr ? capacity : 0;
    end_ = std::min(cap_, resident);
  }
  // Stops faulting in pages ahead (the growth is over, or the block is about to be handed on).
  void EndGrowth() noexcept {
    if (prefault_ != nullptr) StopPrefault();
  }

  size_t Capacity() const noexcept { return cap_; }
  uint8_t* Data() noexcept { return data_; }
  const uint8_t* Data() const noexcept { return data_; }
  size_t Size() const noexcept { return size_; }
  void Clear() noexcept { size_ = 0; }
  // Free space after the data (see Reserve) and claiming n bytes of it once filled.
  uint8_t* Tail() noexcept { return data_ + size_; }
  void Advance(size_t n) noexcept { size_ += n; }
  // The end of the space Reserve made available (at most the capacity), and setting Size from
  // a cursor between Tail() and End(): a hot loop keeps its cursor in a local, which byte
  // stores cannot alias.
  uint8_t* End() noexcept { return data_ + end_; }
  void SetTail(uint8_t* p) noexcept { size_ = static_cast<size_t>(p - data_); }

  // Afterwards End() - Tail() >= extra.
  void Reserve(size_t extra) {
    if (end_ - size_ < extra) Grow(extra);
  }
  // Room for extra bytes at the end; the caller writes them and advances Size.
  uint8_t* Grab(size_t extra) {
    if (end_ - size_ < extra) Grow(extra);
    if (data_ == nullptr) __builtin_unreachable();  // Grow allocated or threw
    return data_ + size_;
  }
  void Put(const void* bytes, size_t n) {
    if (n == 0) return;
    std::memcpy(Grab(n), bytes, n);
    size_ += n;
  }
  void PutByte(uint8_t b) {
    *Grab(1) = b;
    ++size_;
  }
  void PutU16(uint16_t v) {
    vcl::StoreLE(Grab(2), v);
    size_ += 2;
  }
  void PutU32(uint32_t v) {
    vcl::StoreLE(Grab(4), v);
    size_ += 4;
  }
  void PatchU32(size_t at, uint32_t v) noexcept {
    if (at < base_) [[unlikely]]
      return PatchHandedOn(at, v);
    vcl::StoreLE(data_ + at, v);
  }
  // A string value: 00, or 06 and a length byte, or 0C and a 4-byte length; then the bytes.
  void PutString(std::string_view s) {
    const size_t n = s.size();
    if (n == 0) return PutByte(kTagNull);
    uint8_t* p = Grab(n + 5);
    if (n <= 255) {
      *p++ = kTagString;
      *p++ = static_cast<uint8_t>(n);
    } else {
      *p++ = kTagLString;
      vcl::StoreLE(p, static_cast<uint32_t>(n));
      p += 4;
    }
    std::memcpy(p, s.data(), n);
    size_ = static_cast<size_t>(p - data_) + n;
  }

  // What a writer may still reach behind the tail after a hand-on (see above): a set value's
  // members (at most 32 names of up to 255 bytes) after its record's end offset, with room.
  static constexpr size_t kKeepBehind = size_t{64} << 10;
  static constexpr size_t kSmallestWindow = 2 * kKeepBehind;
  // From now on, once the block holds window bytes (at least kSmallestWindow), its finished
  // part goes to sink. Only for a buffer that has no block yet. A failure of the sink is held
  // (nothing more is handed on) and raised by HandOnRest, so that the writer's walk never sees
  // it as a bad value.
  void HandOnTo(TStreamFormSink* sink, size_t window) noexcept;
  // Hands the rest on; raises the sink's first failure, if there was one.
  void HandOnRest();

 private:
  void Grow(size_t extra);
  void GrowHandingOn(size_t extra);
  bool StartPrefault(size_t from) noexcept;
  void PrefaultFrom(size_t from, size_t extra) noexcept;
  void StopPrefault() noexcept;
  void PatchHandedOn(size_t at, uint32_t v) noexcept;
  void HandOn(const uint8_t* bytes, size_t n) noexcept;
  uint8_t* Block() const noexcept { return data_ + base_; }
  // data_ for a block whose first byte stands at offset base_.
  void SetBlock(uint8_t* block) noexcept {
    data_ = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(block) - base_);
  }

  uint8_t* data_ = nullptr;  // where offset 0 is (before the block once base_ > 0)
  size_t size_ = 0;
  size_t cap_ = 0;
  size_t end_ = 0;   // <= cap_; below it while prefault_ runs, or where fresh pages begin
  size_t base_ = 0;  // the offset of the block's first byte: what was handed on before it
  TPrefaulter* prefault_ = nullptr;
  TStreamFormSink* sink_ = nullptr;
  size_t window_ = 0;
  std::exception_ptr sinkFailure_;
};

// A buffer lent for one operation: the thread keeps one (up to kKeepBytes of capacity) between
// operations, so that saving the same tree again does not fault in fresh pages every time.
class TScratchBuffer {
 public:
  static constexpr size_t kKeepBytes = size_t{256} << 20;
  // Frees the buffer the calling thread keeps (nothing when none is kept).
  static void ReleaseKept() noexcept;
  TScratchBuffer();
  ~TScratchBuffer();
  TScratchBuffer(const TScratchBuffer&) = delete;
  TScratchBuffer& operator=(const TScratchBuffer&) = delete;
  TOutBuffer& operator*() noexcept { return *buffer_; }
  TOutBuffer* operator->() noexcept { return buffer_; }

 private:
  TOutBuffer* buffer_;
};

// Reads a byte range front to back. Limit() is the end of the block being read; entering a
// nested block narrows it (PushLimit) and leaving restores it, so nothing is copied per level
// and no read can pass the end of the enclosing block.
class TSpanReader {
 public:
  TSpanReader(const uint8_t* data, size_t size) noexcept : data_(data), limit_(size) {}

  size_t Pos() const noexcept { return pos_; }
  void SetPos(size_t pos) noexcept { pos_ = pos; }
  size_t Limit() const noexcept { return limit_; }
  size_t Remaining() const noexcept { return limit_ - pos_; }

  // Narrows the limit to the next n bytes; returns the previous limit.
  size_t PushLimit(size_t n) {
    if (n > Remaining()) RaiseShortRead();
    const size_t old = limit_;
    limit_ = pos_ + n;
    return old;
  }
  // Moves to the end of the current block and restores the enclosing limit.
  void PopLimit(size_t old) noexcept {
    pos_ = limit_;
    limit_ = old;
  }

  uint8_t Byte() {
    if (pos_ >= limit_) RaiseShortRead();
    return data_[pos_++];
  }
  uint8_t Peek() const {
    if (pos_ >= limit_) RaiseShortRead();
    return data_[pos_];
  }
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) RaiseShortRead();
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint16_t U16() { return vcl::LoadLE<uint16_t>(Take(2)); }
  int32_t Long() { return vcl::LoadLE<int32_t>(Take(4)); }

  // A string value (tags 00, 06, 0C); any other tag raises EReadError after consuming it. The
  // view points into the input.
  std::string_view String() {
    const uint8_t tag = Byte();
    size_t n;
    if (tag == kTagNull) {
      return {};
    } else if (tag == kTagString) {
      n = Byte();
    } else if (tag == kTagLString) {
      const int32_t len = Long();
      if (len < 0) RaiseShortRead();
      n = static_cast<size_t>(len);
    } else {
      RaiseBadValue();
    }
    return {reinterpret_cast<const char*>(Take(n)), n};
  }

  // True when the next bytes (within the limit) are exactly these. Inline word compares: the
  // reader asks this once per property record, of short names.
  bool StartsWith(std::string_view bytes) const noexcept {
    const size_t n = bytes.size();
    if (n > Remaining()) return false;
    return SameBytes(data_ + pos_, bytes.data(), n);
  }
  // Moves past n bytes known to be there (after StartsWith).
  void Skip(size_t n) noexcept { pos_ += n; }

  // The raw cursor for a hot loop that keeps it in a local (stores through the objects it
  // fills could otherwise alias pos_): Here() to Stop() is what may be read.
  const uint8_t* Here() const noexcept { return data_ + pos_; }
  const uint8_t* Stop() const noexcept { return data_ + limit_; }
  void MoveTo(const uint8_t* p) noexcept { pos_ = static_cast<size_t>(p - data_); }

  // Whether n bytes at a equal those at b, for short n.
  static bool SameBytes(const uint8_t* a, const char* b, size_t n) noexcept {
    if (n >= 8) {
      for (size_t i = 0; i + 8 < n; i += 8)
        if (Word<uint64_t>(a + i) != Word<uint64_t>(b + i)) return false;
      return Word<uint64_t>(a + n - 8) == Word<uint64_t>(b + n - 8);
    }
    if (n >= 4)
      return Word<uint32_t>(a) == Word<uint32_t>(b) &&
             Word<uint32_t>(a + n - 4) == Word<uint32_t>(b + n - 4);
    for (size_t i = 0; i < n; ++i)
      if (a[i] != static_cast<uint8_t>(b[i])) return false;
    return true;
  }

  // The name of a named property record that starts here, or empty (nothing consumed).
  std::string_view PeekName() const {
    if (Peek() != kTagString) return {};
    if (Remaining() < 2) RaiseShortRead();
    const size_t n = data_[pos_ + 1];
    if (Remaining() - 2 < n) RaiseShortRead();
    return {reinterpret_cast<const char*>(data_ + pos_ + 2), n};
  }

 private:
  template <class W>
  static W Word(const void* p) noexcept {
    W w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  const uint8_t* data_;
  size_t pos_ = 0;
  size_t limit_;
};

// The 10 bytes of the x87 extended format; on x87 targets long double already is that format.
inline constexpr bool kLongDoubleIsX87 =
    std::numeric_limits<long double>::digits == 64 && LDBL_MAX_EXP == 16384;

inline void EncodeExtended(long double v, uint8_t out[10]) noexcept {
  if constexpr (kLongDoubleIsX87) {
    std::memcpy(out, &v, 10);
  } else {
    const vcl::TExtended80 e = vcl::DoubleToExtended(static_cast<double>(v));
    std::memcpy(out, e.data(), 10);
  }
}

inline long double DecodeExtended(const uint8_t in[10]) noexcept {
  if constexpr (kLongDoubleIsX87) {
    long double v;
    std::memset(&v, 0, sizeof v);
    std::memcpy(&v, in, 10);
    return v;
  } else {
    vcl::TExtended80 e;
    std::memcpy(e.data(), in, 10);
    return vcl::ExtendedToDouble(e);
  }
}

// The double an extended value rounds to. Values that came from a double (a normal one, or
// zero) convert exactly by moving bits; the rest go through the full conversion.
inline double DecodeExtendedToDouble(const uint8_t in[10]) noexcept {
  const auto mantissa = vcl::LoadLE<uint64_t>(in);
  const uint32_t signExp = vcl::LoadLE<uint16_t>(in + 8);
  const uint64_t sign = static_cast<uint64_t>(signExp >> 15) << 63;
  const int exponent = static_cast<int>(signExp & 0x7FFF) - 16383 + 1023;
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  uint64_t bits;
  if (exponent > 0 && exponent < 2047 && (mantissa & kIntegerBit) != 0 && (mantissa & 0x7FF) == 0)
    bits = sign | static_cast<uint64_t>(exponent) << 52 |
           ((mantissa >> 11) & ((uint64_t{1} << 52) - 1));
  else if ((signExp & 0x7FFF) == 0 && mantissa == 0)
    bits = sign;
  else
    return static_cast<double>(DecodeExtended(in));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace nodrel::detail
