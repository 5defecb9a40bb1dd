// Exact decimal <-> binary conversion: the limits of each format, ties, digits beyond any
// precision, and agreement with the C library's correctly rounded conversions.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "vcl/decimal.h"
#include "vcl/hex.h"

namespace {

using namespace vcl;

TExtended80 Ext(uint16_t signExp, uint64_t significand) {
  return PackExtended((signExp & 0x8000) != 0, signExp & 0x7FFFu, significand);
}

std::string Hex(const TExtended80& e) { return BinToHex(e.data(), e.size()); }

TEST(Decimal, ExtendedLimitsTiesAndLongDigits) {
  struct Case {
    const char* text;
    TExtended80 value;
  };
  const Case cases[] = {
      {"3.36210314311209350626E-4932", Ext(0x0001, 0x8000000000000000)},  // smallest normal
      {"3.36210314311209351E-4932", Ext(0x0001, 0x800000000000000A)},     // 18 digits of it
      {"3.6451995318824746E-4951", Ext(0x0000, 1)},                       // smallest denormal
      {"-3.6451995318824746E-4951", Ext(0x8000, 1)},
      {"1.8225997659412374E-4951", Ext(0x0000, 1)},               // just above half of it
      {"1.8225997659412373E-4951", Ext(0x0000, 0)},               // just below: zero
      {"1.18973149535723176502E+4932", Ext(0x7FFE, UINT64_MAX)},  // largest
      {"1.5", Ext(0x3FFF, 0xC000000000000000)},
      {"-0.0", Ext(0x8000, 0)},
      {"0e999999999999", Ext(0x0000, 0)},
      {"1e-999999999999", Ext(0x0000, 0)},
      // 2^64 + 1 lies halfway: to even, then a far digit tips it up.
      {"18446744073709551617", Ext(0x403F, 0x8000000000000000)},
      {"18446744073709551617.000000000000000000000000000001", Ext(0x403F, 0x8000000000000001)},
      {"18446744073709551619", Ext(0x403F, 0x8000000000000002)},
      {"000012.5e-1", Ext(0x3FFF, 0xA000000000000000)},
      {"5.", Ext(0x4001, 0xA000000000000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TExtended80 got{};
    ASSERT_TRUE(DecimalToExtended(c.text, got));
    EXPECT_EQ(Hex(got), Hex(c.value));
  }
  // A digit past the twelve thousandth decides a tie.
  const std::string longTie = "18446744073709551617." + std::string(13000, '0') + "1";
  TExtended80 got{};
  ASSERT_TRUE(DecimalToExtended(longTie, got));
  EXPECT_EQ(Hex(got), Hex(Ext(0x403F, 0x8000000000000001)));

  for (const char* bad : {"1.18973149535723177E+4932", "1e5000", "", "-", ".", "1e", "1x", "+1"})
    EXPECT_FALSE(DecimalToExtended(bad, got)) << bad;
}

TEST(Decimal, NarrowFormatsAndScaledIntegers) {
  double d = 0;
  ASSERT_TRUE(DecimalToDouble("9007199254740993", d));  // halfway: to even
  EXPECT_EQ(d, 9007199254740992.0);
  ASSERT_TRUE(DecimalToDouble("9007199254740993.0000000000000000000001", d));
  EXPECT_EQ(d, 9007199254740994.0);
  ASSERT_TRUE(DecimalToDouble("4.9406564584124654E-324", d));
  EXPECT_EQ(d, std::numeric_limits<double>::denorm_min());
  EXPECT_FALSE(DecimalToDouble("1.7976931348623159E+308", d));  // rounds past the largest
  float f = 0;
  ASSERT_TRUE(DecimalToSingle("3.4028235E+38", f));
  EXPECT_EQ(f, std::numeric_limits<float>::max());
  ASSERT_TRUE(DecimalToSingle("1.4E-45", f));
  EXPECT_EQ(f, std::numeric_limits<float>::denorm_min());
  EXPECT_FALSE(DecimalToSingle("3.5E+38", f));

  struct Scaled {
    const char* text;
    bool ok;
    int64_t value;
  };
  const Scaled scaled[] = {
      {"12.34", true, 123400},
      {"0.00005", true, 0},  // ties to even
      {"0.00015", true, 2},
      {"-0.00025", true, -2},
      {"0.000050000000001", true, 1},
      {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.5807", true, INT64_MAX},
      {"922337203685477.5808", false, 0},
      {"1e300", false, 0},
      {"-9e-100000000", true, 0},
      {"0.0", true, 0},
  };
  for (const Scaled& c : scaled) {
    SCOPED_TRACE(c.text);
    int64_t v = -1;
    EXPECT_EQ(DecimalToScaled(c.text, 4, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// Random decimal texts across each format's whole range, against the C library (correctly
// rounded on the platforms we build on), and random values through our own digits and back.
TEST(Decimal, AgreesWithTheCLibraryAndRoundTripsDigits) {
  std::mt19937_64 rng(20261224);
  auto randomText = [&rng](int maxExponent) {
    std::string text = (rng() & 1) != 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 25);
    for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + rng() % 10);
    const int exponents = 2 * maxExponent + 1;
    const auto span = static_cast<uint64_t>(exponents);
    return text + "e" + std::to_string(static_cast<int64_t>(rng() % span) - maxExponent);
  };
  for (int i = 0; i < 2000; ++i) {
    const std::string d = randomText(340);
    double ours = 0;
    const double theirs = std::strtod(d.c_str(), nullptr);
    if (std::isinf(theirs)) {
      EXPECT_FALSE(DecimalToDouble(d, ours)) << d;
    } else {
      ASSERT_TRUE(DecimalToDouble(d, ours)) << d;
      EXPECT_EQ(std::bit_cast<uint64_t>(ours), std::bit_cast<uint64_t>(theirs)) << d;
    }
    const std::string s = randomText(50);
    float oursF = 0;
    const float theirsF = std::strtof(s.c_str(), nullptr);
    if (!std::isinf(theirsF) && DecimalToSingle(s, oursF)) {
      EXPECT_EQ(std::bit_cast<uint32_t>(oursF), std::bit_cast<uint32_t>(theirsF)) << s;
    } else {
      EXPECT_TRUE(std::isinf(theirsF)) << s;
    }
  }
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    for (int i = 0; i < 2000; ++i) {
      const std::string x = randomText(4960);
      const long double theirs = std::strtold(x.c_str(), nullptr);
      TExtended80 ours{};
      if (std::isinf(theirs)) {
        EXPECT_FALSE(DecimalToExtended(x, ours)) << x;
        continue;
      }
      ASSERT_TRUE(DecimalToExtended(x, ours)) << x;
      TExtended80 expected{};
      std::memcpy(expected.data(), &theirs, 10);
      EXPECT_EQ(Hex(ours), Hex(expected)) << x;
    }
  }
  // 21 digits always bring a canonical value back; digits and exponent agree with the value.
  for (int i = 0; i < 2000; ++i) {
    const auto exponent = static_cast<uint16_t>(rng() % 0x7FFF);
    uint64_t m = rng();
    m = exponent == 0 ? (m & ~(uint64_t{1} << 63)) | 1 : m | (uint64_t{1} << 63);
    const TExtended80 v = Ext(static_cast<uint16_t>(exponent | ((rng() & 1) << 15)), m);
    const TDecimalDigits d = ExtendedToDecimal(v, 21);
    ASSERT_EQ(d.digits.size(), 21u);
    const std::string text = std::string(d.negative ? "-" : "") + d.digits.substr(0, 1) + "." +
                             d.digits.substr(1) + "e" + std::to_string(d.exponent);
    TExtended80 back{};
    ASSERT_TRUE(DecimalToExtended(text, back)) << text;
    EXPECT_EQ(Hex(back), Hex(v)) << text;
  }
}

TEST(Decimal, DigitsRoundToEvenAndCarry) {
  // 2^64 + 2^12 = 18446744073709555712 at 4 digits; 2^64 - 1 at 19, a tie that goes to even.
  EXPECT_EQ(ExtendedToDecimal(Ext(0x403F, 0x8000000000000800), 4).digits, "1845");
  const TDecimalDigits tie = ExtendedToDecimal(Ext(0x403E, 0xFFFFFFFFFFFFFFFF), 19);
  EXPECT_EQ(tie.digits, "1844674407370955162");  // 18446744073709551615 rounds up
  EXPECT_EQ(tie.exponent, 19);
  const TDecimalDigits nines = ExtendedToDecimal(Ext(0x4002, 0x9FFFFFFFFFFFFFFF), 5);
  EXPECT_EQ(nines.digits, "10000");  // 9.99999... rounds to 10.000
  EXPECT_EQ(nines.exponent, 1);
  EXPECT_EQ(DecimalExponent(Ext(0x4002, 0x9FFFFFFFFFFFFFFF)), 0);
  // 25 = 2.5e1 at one digit: a tie, to the even 2.
  EXPECT_EQ(ExtendedToDecimal(Ext(0x4003, 0xC800000000000000), 1).digits, "2");
  // An unnormal and a pseudo-denormal are normalised to the values they hold.
  EXPECT_EQ(Hex(CanonicalExtended(Ext(0x4000, 0x4000000000000000))),
            Hex(Ext(0x3FFF, 0x8000000000000000)));
  EXPECT_EQ(Hex(CanonicalExtended(Ext(0x0000, 0x8000000000000000))),
            Hex(Ext(0x0001, 0x8000000000000000)));
  EXPECT_EQ(Hex(CanonicalExtended(Ext(0x0002, 0x0000000000000001))), Hex(Ext(0x0000, 2)));
}

}  // namespace
