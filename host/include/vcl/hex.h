// Hexadecimal conversion of byte buffers.
//
// The table-driven kernels are inline so that callers on hot paths (the tree text form, the
// component text) compile them into their own loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vcl/detail/hex_tables.h"

namespace vcl {

// The value of one hex digit of either case, -1 for any other character.
constexpr int HexDigitValue(char c) noexcept {
  return detail::kHexValues.value[static_cast<unsigned char>(c)];
}

// Writes the two upper-case digits of b, high nibble first, to out[0] and out[1].
inline void PutHexPair(char* out, uint8_t b) noexcept {
  std::memcpy(out, detail::kHexPairs.pair[b], 2);
}

// Writes 2 * count digits for the bytes at in; returns the end of what it wrote.
inline char* EncodeHex(const uint8_t* in, size_t count, char* out) noexcept {
  for (size_t i = 0; i < count; ++i, out += 2) PutHexPair(out, in[i]);
  return out;
}

// Decodes the run of digit pairs that starts at p, up to end, into dst (room for
// (end - p) / 2 bytes). Stops before the first pair that is not two digits or before a single
// digit left at the end; returns where it stopped. The bytes written are (result - p) / 2.
inline const char* DecodeHexRun(const char* p, const char* end, uint8_t* dst) noexcept {
  while (end - p >= 2) {
    const int hi = HexDigitValue(p[0]);
    const int lo = HexDigitValue(p[1]);
    if ((hi | lo) < 0) break;
    *dst++ = static_cast<uint8_t>(hi << 4 | lo);
    p += 2;
  }
  return p;
}

// Appends two upper-case hex digits per byte, high nibble first.
void BinToHex(const void* buffer, size_t count, std::string& out);
// The same as a new string.
std::string BinToHex(const void* buffer, size_t count);

// Converts consecutive digit pairs (either case) from text into at most bufSize bytes; stops at
// the first pair that is not two hex digits. Returns the number of bytes converted.
size_t HexToBin(std::string_view text, void* buffer, size_t bufSize);

}  // namespace vcl
