#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "vcl/extended.h"
#include "vcl/hex.h"

namespace {

using vcl::TExtended80;

std::string Hex(const TExtended80& e) { return vcl::BinToHex(e.data(), e.size()); }

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

TExtended80 Ext(uint16_t signExp, uint64_t significand) {
  TExtended80 e{};
  for (int i = 0; i < 8; ++i)
    e[static_cast<size_t>(i)] = static_cast<uint8_t>(significand >> (8 * i));
  e[8] = static_cast<uint8_t>(signExp);
  e[9] = static_cast<uint8_t>(signExp >> 8);
  return e;
}

TEST(Extended, KnownEncodings) {
  struct Case {
    double value;
    const char* hex;
  };
  const Case cases[] = {
      {1.0, "0000000000000080FF3F"},
      {-2.0, "000000000000008000C0"},
      {0.0, "00000000000000000000"},
      {-0.0, "00000000000000000080"},
      {1.5, "00000000000000C0FF3F"},
      {std::numeric_limits<double>::infinity(), "0000000000000080FF7F"},
      {-std::numeric_limits<double>::infinity(), "0000000000000080FFFF"},
      // Smallest denormal 2^-1074: normalised, exponent 16383 - 1074.
      {std::numeric_limits<double>::denorm_min(), "0000000000000080CD3B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(vcl::DoubleToExtended(c.value)), c.hex) << c.value;
}

TEST(Extended, EveryKindOfDoubleRoundTripsBitForBit) {
  const double values[] = {
      0.0,
      -0.0,
      1.0,
      -1.0,
      1.5,
      M_PI,
      -M_E,
      0.1,
      1e300,
      -1e-300,
      DBL_MIN,
      -DBL_MIN,
      DBL_MAX,
      -DBL_MAX,
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}),  // largest denormal
      std::bit_cast<double>(uint64_t{0x0000000100000001}),
      std::nextafter(1.0, 2.0),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::bit_cast<double>(uint64_t{0x7FF8000000000000}),  // default quiet NaN
      std::bit_cast<double>(uint64_t{0xFFF800000000ABCD}),  // negative quiet NaN with payload
      std::bit_cast<double>(uint64_t{0x7FF0000000000001}),  // signalling NaN, low payload bit
      std::bit_cast<double>(uint64_t{0x7FF7FFFFFFFFFFFF}),  // signalling NaN, full payload
  };
  for (double v : values) {
    const TExtended80 e = vcl::DoubleToExtended(v);
    EXPECT_EQ(Bits(vcl::ExtendedToDouble(e)), Bits(v)) << std::hex << Bits(v) << " " << Hex(e);
  }
}

TEST(Extended, NarrowingRoundsToNearestEven) {
  constexpr uint16_t kOne = 0x3FFF;
  constexpr uint64_t kInt = uint64_t{1} << 63;
  struct Case {
    TExtended80 ext;
    uint64_t expected;
  };
  const Case cases[] = {
      {Ext(kOne, kInt | 0x3FF), Bits(1.0)},         // below half: down
      {Ext(kOne, kInt | 0x400), Bits(1.0)},         // tie, even stays
      {Ext(kOne, kInt | 0xC00), Bits(1.0) + 2},     // tie, odd rounds up
      {Ext(kOne, kInt | 0x401), Bits(1.0) + 1},     // above half: up
      {Ext(kOne, ~uint64_t{0}), Bits(2.0)},         // carry into the exponent
      {Ext(0x43FE, ~uint64_t{0}), Bits(HUGE_VAL)},  // rounds past DBL_MAX
      {Ext(0x43FF, kInt), Bits(HUGE_VAL)},          // 2^1024 overflows
      {Ext(0xC3FF, kInt), Bits(-HUGE_VAL)},
      {Ext(0x3BCD, kInt), Bits(std::numeric_limits<double>::denorm_min())},
      {Ext(0x3BCC, kInt), Bits(0.0)},  // 2^-1075: tie to zero
      {Ext(0x3BCC, kInt | 1), 1},      // just above: min denormal
      {Ext(0xBBCC, kInt | 1), Bits(-std::numeric_limits<double>::denorm_min())},
      {Ext(0x3BCB, ~uint64_t{0}), Bits(0.0)},      // below half the minimum
      {Ext(0x3C00, ~uint64_t{0}), Bits(DBL_MIN)},  // denormal rounds up to normal
      {Ext(0x0000, kInt), Bits(0.0)},              // pseudo-denormal, tiny
      {Ext(0x8001, 0x1234), Bits(-0.0)},           // unnormal, tiny
      {Ext(kOne + 1, kInt >> 1), Bits(1.0)},       // unnormal read by its value
      {Ext(kOne, 0), Bits(0.0)},                   // unnormal zero
      {Ext(0x7FFF, 0), Bits(std::numeric_limits<double>::quiet_NaN())},  // pseudo-infinity
      {Ext(0x7FFF, kInt | 0x7FF), 0x7FF8000000000000},  // payload only below double's: quiet NaN
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bits(vcl::ExtendedToDouble(c.ext)), c.expected) << Hex(c.ext);
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// g++'s long double on x86-64 is the x87 format: the hardware is an independent reference.
TExtended80 FromLongDouble(long double v) {
  TExtended80 e{};
  std::memcpy(e.data(), &v, e.size());
  return e;
}
long double ToLongDouble(const TExtended80& e) {
  long double v = 0;
  std::memcpy(&v, e.data(), e.size());
  return v;
}

TEST(Extended, MatchesTheX87) {
  const double values[] = {1.0, -0.0, M_PI, 1e-310, DBL_MAX, DBL_MIN, -HUGE_VAL, 123456.789};
  for (double v : values) {
    EXPECT_EQ(Hex(vcl::DoubleToExtended(v)), Hex(FromLongDouble(static_cast<long double>(v))));
  }
  // Random extended values across and beyond the double range, narrowed by the FPU.
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<unsigned> exponent(0x3FFF - 1100, 0x3FFF + 1100);
  for (int i = 0; i < 200000; ++i) {
    uint64_t m = rng() | (uint64_t{1} << 63);
    if (i % 4 == 0) m = (m & ~uint64_t{0x7FF}) | 0x400;  // exact ties
    if (i % 8 == 1) m &= ~uint64_t{0} << (rng() % 64);   // short significands
    const auto se = static_cast<uint16_t>(exponent(rng) | ((rng() & 1) << 15));
    const TExtended80 e = Ext(se, m);
    const double expected = static_cast<double>(ToLongDouble(e));
    ASSERT_EQ(Bits(vcl::ExtendedToDouble(e)), Bits(expected)) << Hex(e);
  }
}
#endif

}  // namespace
