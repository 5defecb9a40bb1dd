// Exact conversion between decimal text and the binary floating-point formats of component
// streams (single, double, x87 extended), by big-integer arithmetic: no rounding through a
// wider or narrower host type, so the results do not depend on what long double is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vcl/extended.h"

namespace vcl {

// A decimal number [-]digits[.[digits]][(e|E)[+|-]digits] to the nearest value of the format,
// ties to even, gradual underflow to denormals and zero (keeping the sign). False when the text
// is not such a number or its magnitude rounds beyond the format's largest finite value. Any
// number of digits is taken into account. out is set only on success.
//@{
bool DecimalToExtended(std::string_view text, TExtended80& out);
bool DecimalToDouble(std::string_view text, double& out);
bool DecimalToSingle(std::string_view text, float& out);
//@}
// The number times 10^decimals, rounded to an integer (ties to even); false beyond Int64.
bool DecimalToScaled(std::string_view text, int decimals, int64_t& out);

// A finite extended value in decimal: value = d1.d2d3... x 10^exponent.
struct TDecimalDigits {
  std::string digits;     // no leading zero; "0" for zero
  int exponent = 0;       // the power of ten of the first digit
  bool negative = false;  // the sign, also of a zero
};

// The value rounded to `significant` digits (1 or more; ties to even), exactly. Unnormals and
// pseudo-denormals are taken for their value. Infinities and NaNs are not finite: see
// IsFiniteExtended.
TDecimalDigits ExtendedToDecimal(const TExtended80& value, int significant);
// floor(log10(|value|)) of a finite nonzero value, exactly (before any rounding of digits).
int DecimalExponent(const TExtended80& value);
// False for the infinities and NaNs (every exponent bit set), true for every other encoding.
bool IsFiniteExtended(const TExtended80& value) noexcept;
// The one encoding of the value the hardware itself produces: unnormals and pseudo-denormals
// normalised, so equal values compare equal byte by byte. Infinities and NaNs stay as they are.
TExtended80 CanonicalExtended(const TExtended80& value) noexcept;

}  // namespace vcl
