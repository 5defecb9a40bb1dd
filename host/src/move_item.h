// Moving one element of a list's items to another position, the others shifting by one: shared
// by the host's lists (a vector, or anything else whose begin() is a random-access iterator).
// The caller has checked both indexes.
#pragma once

#include <algorithm>

namespace vcl::detail {

template <class Items>
void MoveItem(Items& items, int curIndex, int newIndex) {
  const auto cur = items.begin() + curIndex;
  const auto dst = items.begin() + newIndex;
  if (curIndex < newIndex)
    std::rotate(cur, cur + 1, dst + 1);
  else
    std::rotate(dst, cur, cur + 1);
}

}  // namespace vcl::detail
