#include "bigint.h"

#include <algorithm>
#include <bit>

namespace vcl::detail {

namespace {

// 10^(64 i) for i up to 80: every power a conversion of a value of the binary formats needs,
// about 86 KB in all. Larger powers (texts with thousands of digits) multiply by the last.
constexpr int64_t kTableStep = 64;
constexpr size_t kTableSize = 81;

const std::vector<TBigInt>& Pow10Table() {
  static const std::vector<TBigInt> table = [] {
    std::vector<TBigInt> t;
    t.reserve(kTableSize);
    t.emplace_back(1);
    while (t.size() < kTableSize) {
      TBigInt next = t.back();
      next.MulSmallPow10(static_cast<int>(kTableStep));
      t.push_back(std::move(next));
    }
    return t;
  }();
  return table;
}

// limbs x 2^shift (shift < 32) in exactly size limbs.
std::vector<uint32_t> Shifted(const std::vector<uint32_t>& limbs, int shift, size_t size) {
  std::vector<uint32_t> out(size, 0);
  for (size_t i = 0; i < limbs.size(); ++i) {
    out[i] |= limbs[i] << shift;
    if (shift != 0 && i + 1 < size) out[i + 1] = limbs[i] >> (32 - shift);
  }
  return out;
}

}  // namespace

void TBigInt::MulSmallPow10(int k) {
  static constexpr uint32_t kPow10[] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
  for (; k >= 9; k -= 9) MulAdd(kPow10[9], 0);
  if (k > 0) MulAdd(kPow10[k], 0);
}

void TBigInt::MulPow10(int64_t k) {
  if (IsZero()) return;
  MulSmallPow10(static_cast<int>(k % kTableStep));
  const std::vector<TBigInt>& table = Pow10Table();
  for (int64_t steps = k / kTableStep; steps > 0;) {
    const auto step = std::min<int64_t>(steps, static_cast<int64_t>(kTableSize) - 1);
    *this = Mul(*this, table[static_cast<size_t>(step)]);
    steps -= step;
  }
}

TBigInt TBigInt::Pow10(int64_t k) {
  const auto steps = std::min<int64_t>(k / kTableStep, static_cast<int64_t>(kTableSize) - 1);
  TBigInt r = Pow10Table()[static_cast<size_t>(steps)];
  r.MulPow10(k - steps * kTableStep);
  return r;
}

TBigInt TBigInt::Mul(const TBigInt& a, const TBigInt& b) {
  TBigInt r;
  if (a.IsZero() || b.IsZero()) return r;
  r.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
  for (size_t i = 0; i < a.limbs_.size(); ++i) {
    const uint64_t ai = a.limbs_[i];
    uint64_t carry = 0;
    for (size_t j = 0; j < b.limbs_.size(); ++j) {
      const uint64_t t = ai * b.limbs_[j] + r.limbs_[i + j] + carry;  // < 2^64
      r.limbs_[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r.limbs_[i + b.limbs_.size()] = static_cast<uint32_t>(carry);
  }
  r.Trim();
  return r;
}

// Long division by limbs (Knuth's algorithm D): the divisor is normalised so that its top bit
// is set, which keeps each estimated quotient limb at most two above the true one.
TBigInt DivMod(TBigInt& a, const TBigInt& s) {
  TBigInt q;
  if (TBigInt::Compare(a, s) < 0) return q;
  const size_t n = s.limbs_.size();
  if (n == 1) {
    q = a;
    a = TBigInt(q.DivSmall(s.limbs_[0]));
    return q;
  }
  const size_t m = a.limbs_.size() - n;
  const int shift = std::countl_zero(s.limbs_.back());
  const std::vector<uint32_t> v = Shifted(s.limbs_, shift, n);
  std::vector<uint32_t> u = Shifted(a.limbs_, shift, a.limbs_.size() + 1);
  const uint64_t vTop = v[n - 1], vNext = v[n - 2];
  constexpr uint64_t kLimb = 0xFFFFFFFF;
  q.limbs_.assign(m + 1, 0);
  for (size_t j = m + 1; j-- > 0;) {
    const uint64_t num = (uint64_t{u[j + n]} << 32) | u[j + n - 1];
    uint64_t qhat = num / vTop, rhat = num % vTop;
    while (qhat > kLimb || qhat * vNext > ((rhat << 32) | u[j + n - 2])) {
      --qhat;
      rhat += vTop;
      if (rhat > kLimb) break;
    }
    uint64_t mulCarry = 0, borrow = 0;  // u[j .. j+n] -= qhat x v
    for (size_t i = 0; i < n; ++i) {
      const uint64_t p = qhat * v[i] + mulCarry;
      mulCarry = p >> 32;
      const uint64_t d = uint64_t{u[i + j]} - (p & kLimb) - borrow;
      u[i + j] = static_cast<uint32_t>(d);
      borrow = d >> 63;
    }
    const uint64_t top = uint64_t{u[j + n]} - mulCarry - borrow;
    u[j + n] = static_cast<uint32_t>(top);
    if ((top >> 63) != 0) {  // one too many: add the divisor back
      --qhat;
      uint64_t carry = 0;
      for (size_t i = 0; i < n; ++i) {
        const uint64_t t = uint64_t{u[i + j]} + v[i] + carry;
        u[i + j] = static_cast<uint32_t>(t);
        carry = t >> 32;
      }
      u[j + n] = static_cast<uint32_t>(u[j + n] + carry);
    }
    q.limbs_[j] = static_cast<uint32_t>(qhat);
  }
  q.Trim();
  a.limbs_.assign(n, 0);
  for (size_t i = 0; i < n; ++i)
    a.limbs_[i] = (u[i] >> shift) | (shift != 0 ? u[i + 1] << (32 - shift) : 0);
  a.Trim();
  return q;
}

}  // namespace vcl::detail
