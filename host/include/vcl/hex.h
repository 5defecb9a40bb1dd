// Hexadecimal conversion of byte buffers.
//
// The kernels are inline so that callers on hot paths (the tree text form, the component text)
// compile them into their own loops. Where SSE2 is there (every x86-64), long runs go 16 bytes
// at a time; the tables handle the rest and give the same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vcl/detail/hex_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vcl {

// The value of one hex digit of either case, -1 for any other character.
constexpr int HexDigitValue(char c) noexcept {
  return detail::kHexValues.value[static_cast<unsigned char>(c)];
}

// Writes the two upper-case digits of b, high nibble first, to out[0] and out[1].
inline void PutHexPair(char* out, uint8_t b) noexcept {
  std::memcpy(out, detail::kHexPairs.pair[b], 2);
}

#if defined(__SSE2__)
namespace detail {
// The digits of the nibbles in n (each 0..15): '0' + n, and 7 more for the letters.
inline __m128i HexDigitsOf(__m128i n) noexcept {
  const __m128i letters = _mm_cmpgt_epi8(n, _mm_set1_epi8(9));
  return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')),
                      _mm_and_si128(letters, _mm_set1_epi8(7)));
}

// The values of 16 digits of either case, and a mask of 0xFF where a byte is a digit.
inline __m128i HexValuesOf(__m128i c, __m128i& valid) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  // Setting bit 5 folds 'A'-'F' onto 'a'-'f' and maps no other byte there.
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_subs_epu8(digit, _mm_set1_epi8(9)), zero);
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_subs_epu8(letter, _mm_set1_epi8(5)), zero);
  valid = _mm_or_si128(isDigit, isLetter);
  return _mm_or_si128(_mm_and_si128(isDigit, digit),
                      _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// The 8 bytes of 16 digit values, high nibble first (little-endian lanes: the first of each
// pair is the low byte of its 16-bit lane).
inline __m128i HexPairsOf(__m128i v) noexcept {
  const __m128i high = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 4);
  return _mm_or_si128(high, _mm_srli_epi16(v, 8));
}
}  // namespace detail
#endif

// Writes 2 * count digits for the bytes at in; returns the end of what it wrote.
inline char* EncodeHex(const uint8_t* in, size_t count, char* out) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x0F);
  for (; count - i >= 16; i += 16, out += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
    const __m128i lo = _mm_and_si128(v, low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     detail::HexDigitsOf(_mm_unpacklo_epi8(hi, lo)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     detail::HexDigitsOf(_mm_unpackhi_epi8(hi, lo)));
  }
#endif
  for (; i < count; ++i, out += 2) PutHexPair(out, in[i]);
  return out;
}

// Decodes the run of digit pairs that starts at p, up to end, into dst (room for
// (end - p) / 2 bytes). Stops before the first pair that is not two digits or before a single
// digit left at the end; returns where it stopped. The bytes written are (result - p) / 2.
inline const char* DecodeHexRun(const char* p, const char* end, uint8_t* dst) noexcept {
#if defined(__SSE2__)
  while (end - p >= 32) {
    __m128i valid1, valid2;
    const __m128i v1 =
        detail::HexValuesOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), valid1);
    const __m128i v2 =
        detail::HexValuesOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), valid2);
    if (_mm_movemask_epi8(_mm_and_si128(valid1, valid2)) != 0xFFFF) break;  // the tables find it
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_packus_epi16(detail::HexPairsOf(v1), detail::HexPairsOf(v2)));
    dst += 16;
    p += 32;
  }
#endif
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
