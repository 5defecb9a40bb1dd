// Decimal text <-> binary floating point, exactly. A decimal number D x 10^E becomes an integer
// quotient with enough bits for the format plus a sticky bit for the remainder, then is rounded
// once; a binary value m x 2^L becomes a decimal integer with a few more digits than are ever
// asked for plus a sticky flag, then is rounded once.
#include "vcl/decimal.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "bigint.h"
#include "vcl/endian.h"

namespace vcl {

namespace {

using detail::DivMod;
using detail::TBigInt;

// ---- Decimal to binary -------------------------------------------------------------------------

// Midway points between neighbouring extended values have fewer than 11,600 significant
// digits, so keeping this many and a sticky digit for any nonzero rest rounds exactly.
constexpr size_t kMaxDigits = 12000;
constexpr int64_t kExponentCap = 100000000;  // saturation; far beyond any format's range

struct TDecimalNumber {
  bool negative = false;
  TBigInt digits;         // D; zero for a zero value
  int64_t exponent = 0;   // E: the value is D x 10^E
  int64_t magnitude = 0;  // floor(log10(value)) when nonzero
};

bool ParseDecimal(std::string_view text, TDecimalNumber& out) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    out.negative = true;
    ++i;
  }
  std::string kept;
  bool sticky = false, point = false, any = false;
  int64_t fraction = 0;  // digits after the point
  int64_t dropped = 0;   // digits beyond kMaxDigits, each a factor of ten
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    if (point) ++fraction;
    if (kept.empty() && c == '0') continue;  // a leading zero
    if (kept.size() < kMaxDigits) {
      kept += c;
    } else {
      sticky = sticky || c != '0';
      ++dropped;
    }
  }
  if (!any) return false;
  int64_t exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
    const size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      exp = std::min(exp * 10 + (text[i] - '0'), kExponentCap);
    if (i == start) return false;
    if (negExp) exp = -exp;
  }
  if (i != text.size()) return false;
  if (kept.empty()) return true;  // zero
  if (sticky) {
    kept += '1';
    --dropped;
  }
  for (size_t d = 0; d < kept.size(); d += 9) {
    const size_t n = std::min<size_t>(9, kept.size() - d);
    uint32_t chunk = 0, scale = 1;
    for (size_t j = 0; j < n; ++j) {
      chunk = chunk * 10 + static_cast<uint32_t>(kept[d + j] - '0');
      scale *= 10;
    }
    out.digits.MulAdd(scale, chunk);
  }
  out.exponent = exp - fraction + dropped;
  out.magnitude = static_cast<int64_t>(kept.size()) - 1 + out.exponent;
  return true;
}

struct TBinaryFormat {
  int precision;  // significant bits, the integer bit included
  int lsbMin;     // exponent of the least significant bit of the denormals
  int topMax;     // exponent of the most significant bit of the largest finite value
};
constexpr TBinaryFormat kExtendedFormat{64, -16445, 16383};
constexpr TBinaryFormat kDoubleFormat{53, -1074, 1023};
constexpr TBinaryFormat kSingleFormat{24, -149, 127};

enum class TRounded { Zero, Finite, Overflow };

// The number rounded to format: significand m and the exponent of its least significant bit.
TRounded RoundToFormat(const TDecimalNumber& n, const TBinaryFormat& f, uint64_t& m, int& lsb) {
  if (n.digits.IsZero()) return TRounded::Zero;
  // Beyond these every format overflows or underflows; the exact work below stays bounded.
  if (n.magnitude > 4940) return TRounded::Overflow;
  if (n.magnitude < -4960) return TRounded::Zero;

  TBigInt q;
  int64_t b = 0;  // the value is (q + sticky) x 2^b
  bool sticky = false;
  if (n.exponent >= 0) {
    q = n.digits;
    q.MulPow10(n.exponent);
  } else {
    TBigInt s = TBigInt::Pow10(-n.exponent);
    // Enough quotient bits for the significand, a rounding bit and a spare.
    const int64_t k =
        f.precision + 3 -
        (static_cast<int64_t>(n.digits.BitLength()) - static_cast<int64_t>(s.BitLength()));
    TBigInt a = n.digits;
    if (k > 0)
      a.ShiftLeft(static_cast<size_t>(k));
    else
      s.ShiftLeft(static_cast<size_t>(-k));
    q = DivMod(a, s);
    sticky = !a.IsZero();
    b = -k;
  }
  const int64_t top = static_cast<int64_t>(q.BitLength()) - 1 + b;
  int64_t low = std::max<int64_t>(top - (f.precision - 1), f.lsbMin);
  const int64_t shift = low - b;
  if (shift <= 0) {
    m = q.Low64() << -shift;  // exact: q has at most precision bits here
  } else {
    const auto sh = static_cast<size_t>(shift);
    const bool half = q.Bit(sh - 1);
    const bool rest = sticky || q.AnyBitBelow(sh - 1);
    TBigInt kept = q;
    kept.ShiftRight(sh);
    m = kept.Low64();
    if (half && (rest || (m & 1) != 0)) {
      const uint64_t full = f.precision == 64 ? UINT64_MAX : (uint64_t{1} << f.precision) - 1;
      if (m == full) {  // the carry adds a bit: one more in the exponent instead
        m = uint64_t{1} << (f.precision - 1);
        ++low;
      } else {
        ++m;
      }
    }
  }
  if (m == 0) return TRounded::Zero;
  if (low + (63 - std::countl_zero(m)) > f.topMax) return TRounded::Overflow;
  lsb = static_cast<int>(low);
  return TRounded::Finite;
}

// An IEEE value of f's layout with an implicit integer bit: sign, exponent field, fraction.
uint64_t PackIeee(const TBinaryFormat& f, int bias, bool negative, uint64_t m, int lsb) {
  const int fractionBits = f.precision - 1;
  uint64_t exponent = 0;
  if ((m >> fractionBits) != 0) {
    const int biased = lsb + fractionBits + bias;  // normal
    exponent = static_cast<uint64_t>(biased);
  }
  const uint64_t fraction = m & ((uint64_t{1} << fractionBits) - 1);
  const int width = f.precision == 24 ? 32 : 64;
  return (negative ? uint64_t{1} << (width - 1) : 0) | (exponent << fractionBits) | fraction;
}

bool DecimalToIeee(std::string_view text, const TBinaryFormat& f, int bias, uint64_t& bits) {
  TDecimalNumber n;
  if (!ParseDecimal(text, n)) return false;
  uint64_t m = 0;
  int lsb = 0;
  const TRounded r = RoundToFormat(n, f, m, lsb);
  if (r == TRounded::Overflow) return false;
  bits = PackIeee(f, bias, n.negative, r == TRounded::Zero ? 0 : m, lsb);
  return true;
}

// ---- Binary to decimal -------------------------------------------------------------------------

struct TParts {
  bool negative;
  uint64_t m;
  int lsb;  // value = m x 2^lsb
};

TParts Decompose(const TExtended80& v) noexcept {
  const auto m = LoadLE<uint64_t>(v.data());
  const unsigned se = LoadLE<uint16_t>(v.data() + 8);
  const int exponent = static_cast<int>(se & 0x7FFF);
  // Denormals (exponent 0) scale as exponent 1 does, without the integer bit's meaning.
  return {(se & 0x8000u) != 0, m, (exponent == 0 ? 1 : exponent) - 16383 - 63};
}

struct TExactDigits {
  std::string digits;   // leading digits of the exact value, truncated
  int exponent = 0;     // of the first digit
  bool sticky = false;  // nonzero digits beyond those
};

// At least `wanted` leading digits and a few more, so that rounding to `wanted` sees them.
TExactDigits LeadingDigits(const TParts& p, int wanted) {
  TExactDigits out;
  if (p.m == 0) {
    out.digits = "0";
    return out;
  }
  // Scaled by 10^k so that wanted + 5 digits or one more come before the point. A power of two
  // below the point is a shift, a power of ten a division.
  const int top = 63 - std::countl_zero(p.m) + p.lsb;
  const int k = wanted + 5 - static_cast<int>(std::floor(top * 0.30102999566398120));
  TBigInt n(p.m);
  if (k >= 0) {
    n.MulPow10(k);
    if (p.lsb >= 0) {
      n.ShiftLeft(static_cast<size_t>(p.lsb));
    } else {
      out.sticky = n.AnyBitBelow(static_cast<size_t>(-p.lsb));
      n.ShiftRight(static_cast<size_t>(-p.lsb));
    }
  } else {
    TBigInt divisor = TBigInt::Pow10(-k);
    if (p.lsb >= 0)
      n.ShiftLeft(static_cast<size_t>(p.lsb));
    else
      divisor.ShiftLeft(static_cast<size_t>(-p.lsb));
    TBigInt rest = std::move(n);
    n = DivMod(rest, divisor);
    out.sticky = !rest.IsZero();
  }
  out.digits = n.ToDecimal();
  out.exponent = static_cast<int>(out.digits.size()) - 1 - k;
  return out;
}

}  // namespace

bool DecimalToExtended(std::string_view text, TExtended80& out) {
  TDecimalNumber n;
  if (!ParseDecimal(text, n)) return false;
  uint64_t m = 0;
  int lsb = 0;
  switch (RoundToFormat(n, kExtendedFormat, m, lsb)) {
    case TRounded::Overflow:
      return false;
    case TRounded::Zero:
      out = PackExtended(n.negative, 0, 0);
      return true;
    case TRounded::Finite:
      break;
  }
  const bool normal = (m >> 63) != 0;
  out = PackExtended(n.negative, normal ? static_cast<unsigned>(lsb + 63 + 16383) : 0u, m);
  return true;
}

bool DecimalToDouble(std::string_view text, double& out) {
  uint64_t bits = 0;
  if (!DecimalToIeee(text, kDoubleFormat, 1023, bits)) return false;
  out = std::bit_cast<double>(bits);
  return true;
}

bool DecimalToSingle(std::string_view text, float& out) {
  uint64_t bits = 0;
  if (!DecimalToIeee(text, kSingleFormat, 127, bits)) return false;
  out = std::bit_cast<float>(static_cast<uint32_t>(bits));
  return true;
}

bool DecimalToScaled(std::string_view text, int decimals, int64_t& out) {
  TDecimalNumber n;
  if (!ParseDecimal(text, n)) return false;
  if (n.digits.IsZero()) {
    out = 0;
    return true;
  }
  if (n.magnitude + decimals > 19) return false;
  if (n.magnitude + decimals < -1) {  // below 0.1 once scaled: rounds to zero
    out = 0;
    return true;
  }
  const int64_t exp = n.exponent + decimals;
  TBigInt q = n.digits;
  if (exp >= 0) {
    q.MulPow10(exp);
  } else {
    const TBigInt s = TBigInt::Pow10(-exp);
    TBigInt rem = n.digits;
    q = DivMod(rem, s);
    rem.ShiftLeft(1);
    const int c = TBigInt::Compare(rem, s);
    if (c > 0 || (c == 0 && q.Bit(0))) {
      q.MulAdd(1, 1);
    }
  }
  if (q.BitLength() > 64) return false;
  const uint64_t mag = q.Low64();
  const uint64_t limit = n.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (mag > limit) return false;
  out = n.negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return true;
}

TDecimalDigits ExtendedToDecimal(const TExtended80& value, int significant) {
  const TParts parts = Decompose(value);
  TExactDigits exact = LeadingDigits(parts, std::max(significant, 1));
  TDecimalDigits out;
  out.negative = parts.negative;
  if (parts.m == 0) {
    out.digits = "0";
    return out;
  }
  const auto n = static_cast<size_t>(std::max(significant, 1));
  std::string& s = exact.digits;
  int exponent = exact.exponent;
  if (s.size() > n) {
    const char next = s[n];
    const bool rest = exact.sticky || std::any_of(s.begin() + static_cast<std::ptrdiff_t>(n) + 1,
                                                  s.end(), [](char c) { return c != '0'; });
    const bool up = next > '5' || (next == '5' && (rest || (s[n - 1] - '0') % 2 == 1));
    s.resize(n);
    if (up) {
      size_t i = n;
      while (i > 0 && s[i - 1] == '9') s[--i] = '0';
      if (i == 0) {
        s.insert(s.begin(), '1');
        s.pop_back();
        ++exponent;
      } else {
        ++s[i - 1];
      }
    }
  }
  s.resize(n, '0');
  out.digits = std::move(s);
  out.exponent = exponent;
  return out;
}

int DecimalExponent(const TExtended80& value) {
  return LeadingDigits(Decompose(value), 1).exponent;
}

bool IsFiniteExtended(const TExtended80& value) noexcept {
  return (value[9] & 0x7F) != 0x7F || value[8] != 0xFF;
}

TExtended80 CanonicalExtended(const TExtended80& value) noexcept {
  if (!IsFiniteExtended(value)) return value;
  const TParts p = Decompose(value);
  if (p.m == 0) return PackExtended(p.negative, 0, 0);
  const int lead = std::countl_zero(p.m);
  const int biased = 63 - lead + p.lsb + 16383;  // of the top bit, once normalised
  if (biased >= 1) return PackExtended(p.negative, static_cast<unsigned>(biased), p.m << lead);
  return PackExtended(p.negative, 0, p.m << (p.lsb + 16445));  // stays a denormal
}

}  // namespace vcl
