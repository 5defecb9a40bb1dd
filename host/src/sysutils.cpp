/*
 * Provides string comparison by bytes, escaping for messages and a small formatter. The
 * comparisons that give an order return exactly -1, 0 or 1, and those that ignore case fold only
 * ASCII letters, so the result does not depend on the locale.
 */
#include "vcl/sysutils.h"

#include <algorithm>

#include "vcl/hex.h"

namespace vcl {

std::string IntToStr(int64_t value) { return std::to_string(value); }

int CompareStr(std::string_view a, std::string_view b) noexcept {
  // std::char_traits<char>::compare orders as memcmp does: bytes as unsigned.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
}  // namespace

// Folding to upper case puts an underscore (0x5F) after the letters. When one text is a prefix of
// the other the shorter sorts first: ab against ABC gives -1.
int CompareText(std::string_view a, std::string_view b) noexcept {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = AsciiUpper(static_cast<unsigned char>(a[i]));
    const unsigned char cb = AsciiUpper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string EscapeForMessage(std::string_view text, size_t limit) {
  std::string out;
  auto append = [&out](std::string_view part) {
    for (const char ch : part) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F) {
        out += "\\x";
        BinToHex(&c, 1, out);
      } else {
        out += static_cast<char>(c);
      }
    }
  };
  if (text.size() > limit) {
    // A limit of 100 keeps 40 characters from each end, and one of 20 or less keeps none. Escapes
    // can still lengthen the result.
    const size_t keep = limit > 20 ? (limit - 20) / 2 : 0;
    append(text.substr(0, keep));
    out += " ... ";
    append(text.substr(text.size() - keep));
  } else {
    append(text);
  }
  return out;
}

namespace detail {
std::string FormatImpl(std::string_view format, const std::string* args, size_t count) {
  std::string out;
  out.reserve(format.size() + 16);
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const char conversion = format[++i];
    if (conversion == '%') {
      out += '%';
    } else if (conversion == 's' || conversion == 'S' || conversion == 'd') {
      // Arguments are used in order and are already text, so %s and %d act alike; a missing one
      // yields nothing. Widths are not parsed: %5d comes out as it stands.
      if (next < count) out += args[next++];
    } else {
      out += '%';
      out += conversion;
    }
  }
  return out;
}
}  // namespace detail

}  // namespace vcl
