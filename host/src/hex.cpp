#include "vcl/hex.h"

#include <cstdint>

namespace vcl {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void BinToHex(const void* buffer, size_t count, std::string& out) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  out.reserve(out.size() + 2 * count);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
}

std::string BinToHex(const void* buffer, size_t count) {
  std::string out;
  BinToHex(buffer, count, out);
  return out;
}

size_t HexToBin(std::string_view text, void* buffer, size_t bufSize) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t n = 0;
  while (n < bufSize && 2 * n + 1 < text.size()) {
    const int hi = HexValue(text[2 * n]);
    const int lo = HexValue(text[2 * n + 1]);
    if (hi < 0 || lo < 0) break;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return n;
}

}  // namespace vcl
