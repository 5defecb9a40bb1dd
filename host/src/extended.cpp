// Double <-> x87 extended by integer arithmetic only, so the result does not depend on what
// long double is on the build machine (64-bit on ARM and MSVC, 80-bit on x86 g++).
#include "vcl/extended.h"

#include <bit>

#include "vcl/endian.h"

namespace vcl {

namespace {
constexpr int kExtBias = 16383;
constexpr int kDblBias = 1023;
constexpr uint64_t kIntBit = uint64_t{1} << 63;
constexpr uint64_t kFracMask52 = (uint64_t{1} << 52) - 1;
constexpr uint64_t kDblQuiet = uint64_t{1} << 51;
constexpr uint64_t kDblInf = uint64_t{0x7FF} << 52;

// Shifts m right by shift (1..63) and rounds to nearest, ties to even.
uint64_t ShiftRound(uint64_t m, int shift) noexcept {
  const uint64_t kept = m >> shift;
  const uint64_t rest = m & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  return kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
}
}  // namespace

TExtended80 PackExtended(bool negative, unsigned exponent, uint64_t significand) noexcept {
  TExtended80 out{};
  StoreLE(out.data(), significand);
  StoreLE(out.data() + 8, static_cast<uint16_t>((negative ? 0x8000u : 0u) | (exponent & 0x7FFFu)));
  return out;
}

TExtended80 DoubleToExtended(double value) noexcept {
  const auto bits = std::bit_cast<uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & kFracMask52;

  if (exponent == 0x7FF)  // infinity or NaN: payload and quiet bit move up by 11 bits
    return PackExtended(negative, 0x7FFF, kIntBit | (fraction << 11));
  if (exponent == 0) {
    if (fraction == 0) return PackExtended(negative, 0, 0);
    // A double denormal is a normal number in extended: normalise it.
    const int lead = std::countl_zero(fraction);
    return PackExtended(negative, static_cast<unsigned>(kExtBias - kDblBias + 12 - lead),
                        fraction << lead);
  }
  return PackExtended(negative, static_cast<unsigned>(exponent - kDblBias + kExtBias),
                      kIntBit | (fraction << 11));
}

double ExtendedToDouble(const TExtended80& bytes) noexcept {
  uint64_t m = LoadLE<uint64_t>(bytes.data());
  const unsigned se = LoadLE<uint16_t>(bytes.data() + 8);
  const uint64_t sign = uint64_t{se >> 15} << 63;
  const int exponent = static_cast<int>(se & 0x7FFF);

  if (exponent == 0x7FFF) {
    const uint64_t fraction = m & ~kIntBit;
    // Pseudo-infinities and pseudo-NaNs (integer bit clear) are invalid operands on the x87,
    // which turns them into NaN; so do we.
    if ((m & kIntBit) == 0)
      return std::bit_cast<double>(sign | kDblInf | kDblQuiet | (fraction >> 11));
    if (fraction == 0) return std::bit_cast<double>(sign | kDblInf);
    uint64_t payload = fraction >> 11;      // the low 11 payload bits do not fit
    if (payload == 0) payload = kDblQuiet;  // still a NaN, not infinity
    return std::bit_cast<double>(sign | kDblInf | payload);
  }
  if (m == 0) return std::bit_cast<double>(sign);

  // Value is m * 2^(e - bias - 63), where denormals and pseudo-denormals (exponent 0) use
  // e = 1; unnormals (integer bit clear, exponent > 0) are read by the same rule, for their value.
  const int lead = std::countl_zero(m);
  m <<= lead;
  const int e2 = (exponent == 0 ? 1 : exponent) - kExtBias - lead;  // exponent of the top bit

  if (e2 > kDblBias) return std::bit_cast<double>(sign | kDblInf);
  if (e2 >= 1 - kDblBias) {
    // Normal: 53 significant bits. Adding the rounded significand (hidden bit included) to the
    // exponent field minus one lets a carry out of the significand bump the exponent.
    const uint64_t sig = ShiftRound(m, 11);
    const uint64_t out = (static_cast<uint64_t>(e2 + kDblBias - 1) << 52) + sig;
    return std::bit_cast<double>(sign | (out >= kDblInf ? kDblInf : out));
  }
  // Denormal result: f * 2^-1074 with f = m * 2^(e2 - 63 + 1074). A carry into bit 52 yields
  // DBL_MIN's encoding on its own.
  const int shift = 63 - (e2 + 1074);  // >= 12 here
  if (shift > 64) return std::bit_cast<double>(sign);
  if (shift == 64) return std::bit_cast<double>(sign | (m > kIntBit ? 1 : 0));
  return std::bit_cast<double>(sign | ShiftRound(m, shift));
}

}  // namespace vcl
