/*
 * Converts between bytes and hexadecimal text. Encoding appends two digits a byte to the caller's
 * string; decoding is bounded by bufSize, ignores an odd last digit and returns the byte count of
 * the run that was decoded.
 */
#include "vcl/hex.h"

#include <algorithm>

namespace vcl {

void BinToHex(const void* buffer, size_t count, std::string& out) {
  const size_t at = out.size();
  out.resize(at + 2 * count);
  EncodeHex(static_cast<const uint8_t*>(buffer), count, out.data() + at);
}

std::string BinToHex(const void* buffer, size_t count) {
  std::string out;
  BinToHex(buffer, count, out);
  return out;
}

size_t HexToBin(std::string_view text, void* buffer, size_t bufSize) {
  const size_t digits = 2 * std::min(bufSize, text.size() / 2);
  const char* begin = text.data();
  return static_cast<size_t>(DecodeHexRun(begin, begin + digits, static_cast<uint8_t*>(buffer)) -
                             begin) /
         2;
}

}  // namespace vcl
