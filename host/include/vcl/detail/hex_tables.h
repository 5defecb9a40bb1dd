// The lookup tables of vcl/hex.h's inline kernels.
#pragma once

#include <cstdint>

namespace vcl {

// The upper-case digits, indexed by nibble.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

namespace detail {

// The two digits of every byte value.
struct THexPairs {
  char pair[256][2] = {};
  constexpr THexPairs() {
    for (int b = 0; b < 256; ++b) {
      pair[b][0] = kHexDigits[b >> 4];
      pair[b][1] = kHexDigits[b & 15];
    }
  }
};
inline constexpr THexPairs kHexPairs;

// Digit values (either case), -1 for anything else.
struct THexValues {
  int8_t value[256] = {};
  constexpr THexValues() {
    for (int c = 0; c < 256; ++c)
      value[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                            : -1);
  }
};
inline constexpr THexValues kHexValues;

}  // namespace detail

}  // namespace vcl
