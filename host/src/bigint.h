// The unsigned big integer of the exact decimal conversions: only what they need. Numbers have a
// few hundred limbs (a few thousand for texts with very many digits); powers of ten come from a
// table and division is long division by limbs, so one conversion costs a few thousand limb
// operations rather than a pass per digit.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl::detail {

// Unsigned big integer, little-endian 32-bit limbs, no leading zero limb.
class TBigInt {
 public:
  TBigInt() = default;
  explicit TBigInt(uint64_t v) {
    for (; v != 0; v >>= 32) limbs_.push_back(static_cast<uint32_t>(v));
  }

  bool IsZero() const noexcept { return limbs_.empty(); }
  size_t BitLength() const noexcept {
    return limbs_.empty() ? 0
                          : 32 * (limbs_.size() - 1) +
                                static_cast<size_t>(32 - std::countl_zero(limbs_.back()));
  }
  bool Bit(size_t i) const noexcept {
    const size_t w = i / 32;
    return w < limbs_.size() && ((limbs_[w] >> (i % 32)) & 1) != 0;
  }
  // True when any of the lowest count bits is set.
  bool AnyBitBelow(size_t count) const noexcept {
    const size_t whole = std::min(count / 32, limbs_.size());
    for (size_t i = 0; i < whole; ++i)
      if (limbs_[i] != 0) return true;
    const size_t part = count % 32;
    return part != 0 && whole < limbs_.size() && (limbs_[whole] & ((1u << part) - 1)) != 0;
  }
  uint64_t Low64() const noexcept {
    uint64_t v = 0;
    for (size_t i = 0; i < std::min<size_t>(2, limbs_.size()); ++i)
      v |= uint64_t{limbs_[i]} << (32 * i);
    return v;
  }

  void MulAdd(uint32_t mul, uint32_t add) {
    uint64_t carry = add;
    for (uint32_t& limb : limbs_) {
      const uint64_t t = uint64_t{limb} * mul + carry;
      limb = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  }
  // *this x 10^k, k >= 0.
  void MulPow10(int64_t k);
  // 10^k, k >= 0.
  static TBigInt Pow10(int64_t k);
  static TBigInt Mul(const TBigInt& a, const TBigInt& b);
  void ShiftLeft(size_t bits) {
    if (limbs_.empty() || bits == 0) return;
    const size_t words = bits / 32, rest = bits % 32;
    if (rest != 0) {
      uint32_t carry = 0;
      for (uint32_t& limb : limbs_) {
        const uint32_t next = limb >> (32 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), words, 0);
  }
  void ShiftRight(size_t bits) {
    const size_t words = bits / 32, rest = bits % 32;
    if (words >= limbs_.size()) {
      limbs_.clear();
      return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(words));
    if (rest != 0) {
      for (size_t i = 0; i < limbs_.size(); ++i) {
        const uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - rest) : 0;
        limbs_[i] = (limbs_[i] >> rest) | high;
      }
    }
    Trim();
  }
  void SetBit(size_t i) {
    if (limbs_.size() <= i / 32) limbs_.resize(i / 32 + 1, 0);
    limbs_[i / 32] |= 1u << (i % 32);
  }
  // Divides by d in place; answers the remainder.
  uint32_t DivSmall(uint32_t d) {
    uint64_t rem = 0;
    for (size_t i = limbs_.size(); i-- > 0;) {
      const uint64_t cur = (rem << 32) | limbs_[i];
      limbs_[i] = static_cast<uint32_t>(cur / d);
      rem = cur % d;
    }
    Trim();
    return static_cast<uint32_t>(rem);
  }
  // *this -= b, where *this >= b.
  void Sub(const TBigInt& b) {
    int64_t borrow = 0;
    for (size_t i = 0; i < limbs_.size(); ++i) {
      int64_t t = int64_t{limbs_[i]} - borrow - (i < b.limbs_.size() ? int64_t{b.limbs_[i]} : 0);
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += int64_t{1} << 32;
      limbs_[i] = static_cast<uint32_t>(t);
    }
    Trim();
  }
  static int Compare(const TBigInt& a, const TBigInt& b) noexcept {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  std::string ToDecimal() const {
    TBigInt n = *this;
    std::vector<uint32_t> chunks;  // base 10^9, least significant first
    while (!n.IsZero()) chunks.push_back(n.DivSmall(1000000000));
    if (chunks.empty()) return "0";
    std::string out = std::to_string(chunks.back());
    for (size_t i = chunks.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(chunks[i]);
      out.append(9 - part.size(), '0');
      out += part;
    }
    return out;
  }

  // *this x 10^k for 0 <= k <= 64, limb product by limb product.
  void MulSmallPow10(int k);

 private:
  friend TBigInt DivMod(TBigInt& a, const TBigInt& s);
  void Trim() noexcept {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

// Quotient of a / s, s nonzero; a is left holding the remainder.
TBigInt DivMod(TBigInt& a, const TBigInt& s);

}  // namespace vcl::detail
