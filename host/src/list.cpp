/*
 * Keeps an array of untyped pointers, which it does not free, and offers the same array behind a
 * mutex. Indexes are checked before items are touched, and a bad one raises EListError. The
 * guarded form locks for the length of one call, or hands out the inner list between LockList and
 * UnlockList, which must be paired.
 */
#include "vcl/list.h"

#include <algorithm>

#include "move_item.h"
#include "vcl/sysutils.h"
#include "vcl/typinfo.h"

namespace vcl {

VCL_PUBLISHED(TList)
VCL_PUBLISHED(TThreadList)

namespace {
[[noreturn]] void IndexError(int index) { throw EListError(Format(res::SListIndexError, index)); }
[[noreturn]] void CountError(int count) { throw EListError(Format(res::SListCountError, count)); }
}  // namespace

void TList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

void TList::SetCount(int count) {
  if (count < 0) CountError(count);
  // Growing fills the new slots with null; shrinking drops the items at the tail.
  items_.resize(static_cast<size_t>(count), nullptr);
}

void TList::SetCapacity(int capacity) {
  if (capacity < Count()) CountError(capacity);
  if (capacity > Capacity()) {
    items_.reserve(static_cast<size_t>(capacity));
  } else {
    // reserve does not shrink a vector, so the items move to a new one. If its allocation throws,
    // items_ is still untouched.
    std::vector<void*> shrunk;
    shrunk.reserve(static_cast<size_t>(capacity));
    shrunk.assign(items_.begin(), items_.end());
    items_.swap(shrunk);
  }
}

int TList::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  // An index equal to Count() is valid here and appends.
  if (index < 0 || index > Count()) IndexError(index);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

int TList::Remove(void* item) {
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

int TList::IndexOf(const void* item) const noexcept {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Move(int curIndex, int newIndex) {
  // Equal indexes return before the checks, so Move(9, 9) does nothing even on an empty list.
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  detail::MoveItem(items_, curIndex, newIndex);
}

void TList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
}

// Swapping with an empty vector gives the storage back, which clear() would not do.
void TList::Clear() noexcept { std::vector<void*>().swap(items_); }

void* TList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TList::Put(int index, void* item) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)] = item;
}

void TList::Pack() { std::erase(items_, nullptr); }

// The pointer may be used until UnlockList; after that other threads can change the list.
TList* TThreadList::LockList() {
  mutex_.lock();
  return &list_;
}

void TThreadList::UnlockList() { mutex_.unlock(); }

void TThreadList::Add(void* item) {
  std::lock_guard lock(mutex_);
  // An item already present is not added again, so Remove, which takes out the first match, leaves
  // none behind.
  if (list_.IndexOf(item) < 0) list_.Add(item);
}

void TThreadList::Remove(void* item) {
  std::lock_guard lock(mutex_);
  list_.Remove(item);
}

void TThreadList::Clear() {
  std::lock_guard lock(mutex_);
  list_.Clear();
}

}  // namespace vcl
