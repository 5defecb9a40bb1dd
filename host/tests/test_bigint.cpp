// The big integer behind the exact decimal conversions: long division checked by its defining
// identity (x - r = q * d with r < d) on random numbers and on limb patterns that force the
// quotient estimate's corrections; powers of ten from the table against products of small ones.
#include <gtest/gtest.h>

#include <random>

#include "../src/bigint.h"

namespace {

using vcl::detail::DivMod;
using vcl::detail::TBigInt;

// A number of `limbs` 32-bit limbs, each an edge pattern or random.
TBigInt Random(std::mt19937_64& rng, size_t limbs) {
  static constexpr uint32_t kPatterns[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
  TBigInt n;
  for (size_t i = 0; i < limbs; ++i) {
    const auto pick = static_cast<size_t>(rng() % 8);
    const uint32_t limb = pick < 6 ? kPatterns[pick] : static_cast<uint32_t>(rng() >> 32);
    n.ShiftLeft(32);
    n.MulAdd(1, limb);
  }
  return n;
}

bool Equal(const TBigInt& a, const TBigInt& b) { return TBigInt::Compare(a, b) == 0; }

TEST(BigInt, DivisionMeetsItsIdentity) {
  std::mt19937_64 rng(1224);
  for (int i = 0; i < 20000; ++i) {
    const TBigInt d = Random(rng, 1 + rng() % 12);
    if (d.IsZero()) continue;
    const TBigInt x = Random(rng, 1 + rng() % 18);
    TBigInt r = x;
    const TBigInt q = DivMod(r, d);
    ASSERT_LT(TBigInt::Compare(r, d), 0) << x.ToDecimal() << " / " << d.ToDecimal();
    TBigInt rest = x;
    rest.Sub(r);
    ASSERT_TRUE(Equal(TBigInt::Mul(q, d), rest)) << x.ToDecimal() << " / " << d.ToDecimal();
  }
}

TEST(BigInt, PowersOfTenFromTheTable) {
  std::mt19937_64 rng(5);
  const TBigInt m = Random(rng, 2);
  for (const int64_t k : {0, 1, 9, 63, 64, 65, 640, 5119, 5120, 5121, 5184, 12345}) {
    TBigInt expected(1);
    for (int64_t left = k; left > 0; left -= 64)
      expected.MulSmallPow10(static_cast<int>(std::min<int64_t>(left, 64)));
    EXPECT_TRUE(Equal(TBigInt::Pow10(k), expected)) << k;
    TBigInt scaled = m;
    scaled.MulPow10(k);
    EXPECT_TRUE(Equal(scaled, TBigInt::Mul(m, expected))) << k;
  }
  EXPECT_EQ(TBigInt::Pow10(30).ToDecimal(), "1" + std::string(30, '0'));
}

}  // namespace
