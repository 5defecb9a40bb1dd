// The 80-bit x87 extended-precision format, converted without relying on long double.
#pragma once

#include <array>
#include <cstdint>

namespace vcl {

using TExtended80 = std::array<uint8_t, 10>;  // 8 bytes significand, then sign+exponent (LE)

// The bytes of a sign, a biased exponent (15 bits) and a significand with its integer bit.
TExtended80 PackExtended(bool negative, unsigned exponent, uint64_t significand) noexcept;

// Exact for every double: zeros of both signs, denormals, infinities and NaN payloads.
TExtended80 DoubleToExtended(double value) noexcept;

// Rounds to nearest-even where the extended value has more precision or range than a double.
double ExtendedToDouble(const TExtended80& bytes) noexcept;

}  // namespace vcl
