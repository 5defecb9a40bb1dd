// Moving one element of a vector to another position, the others shifting by one: shared by the
// host's lists. The caller has checked both indexes.
#pragma once

#include <algorithm>
#include <vector>

namespace vcl::detail {

template <class T>
void MoveItem(std::vector<T>& items, int curIndex, int newIndex) {
  const auto cur = items.begin() + curIndex;
  const auto dst = items.begin() + newIndex;
  if (curIndex < newIndex)
    std::rotate(cur, cur + 1, dst + 1);
  else
    std::rotate(dst, cur, cur + 1);
}

}  // namespace vcl::detail
