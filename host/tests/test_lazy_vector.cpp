// TLazyVector: the host lists' one-block vector, against std::vector under the same mix of
// insertions at every position, removals, reservations and swaps (strings, so that a missed
// move or destruction shows under the sanitizers).
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "vcl/detail/lazy_vector.h"

namespace {

using vcl::detail::TLazyVector;

void ExpectSame(const TLazyVector<std::string>& v, const std::vector<std::string>& ref) {
  ASSERT_EQ(v.size(), ref.size());
  EXPECT_EQ(v.empty(), ref.empty());
  for (size_t i = 0; i < ref.size(); ++i) EXPECT_EQ(v[i], ref[i]) << i;
  EXPECT_EQ(static_cast<size_t>(v.end() - v.begin()), ref.size());
}

TEST(LazyVector, MatchesAVectorUnderMixedChanges) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    TLazyVector<std::string> v;
    std::vector<std::string> ref;
    TLazyVector<std::string> other;
    std::vector<std::string> otherRef;
    for (int step = 0; step < 300; ++step) {
      // Long strings live on the heap: moving them wrongly would lose or share a block.
      const std::string value = std::to_string(step) + std::string(rng() % 2 ? 30 : 0, '.');
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
          const size_t at = rng() % (ref.size() + 1);
          v.Insert(at, value);
          ref.insert(ref.begin() + static_cast<std::ptrdiff_t>(at), value);
          break;
        }
        case 3:
          v.PushBack(value);
          ref.push_back(value);
          break;
        case 4:
          if (!ref.empty()) {
            const size_t at = rng() % ref.size();
            v.Erase(at);
            ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
        case 5:
          v.Reserve(ref.size() + rng() % 8);
          break;
        case 6:
          v.Swap(other);
          ref.swap(otherRef);
          break;
        default:
          if (rng() % 10 == 0) {
            v.Release();
            ref.clear();
          }
          break;
      }
      ExpectSame(v, ref);
    }
    ExpectSame(other, otherRef);
  }
}

}  // namespace
