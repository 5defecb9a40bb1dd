// TNodrel: order among siblings, neighbours, depth-first walks and paths.
#include <algorithm>

#include "nodrel/node.h"

namespace nodrel {

namespace {

// The text is the node's address in decimal, so it identifies a node only while that node exists
// and means nothing in another run.
std::string Identity(const TNodrel* node) {
  return vcl::IntToStr(static_cast<int64_t>(reinterpret_cast<intptr_t>(node)));
}

[[noreturn]] void ListIndexError(int index) {
  throw vcl::EListError(vcl::Format(vcl::res::SListIndexError, index));
}

}  // namespace

// Starts at the watermark, since entries below it are already exact: with indexValid 2 and five
// children, only positions 2, 3 and 4 are written.
void TNodrel::RenumberAll() const noexcept {
  if (kids_ == nullptr) return;
  const TChildList& items = kids_->items;
  const auto count = static_cast<int32_t>(items.size());
  for (int32_t i = kids_->indexValid; i < count; ++i) items[static_cast<size_t>(i)]->index_ = i;
  kids_->indexValid = count;
}

int TNodrel::GetIndex() const {
  const TNodrel* parent = parent_;
  if (parent == nullptr) return -1;
  TKids& kids = *parent->kids_;
  const TChildList& items = kids.items;
  const auto count = static_cast<int32_t>(items.size());
  // A cached index may be stale, so it counts only if that slot really holds this node.
  if (index_ >= 0 && index_ < count && items[static_cast<size_t>(index_)] == this) return index_;
  // Below the watermark every cached index is exact, so this node stands above it.
  for (int32_t i = kids.indexValid; i < count; ++i) {
    TNodrel* item = items[static_cast<size_t>(i)];
    item->index_ = i;
    if (item == this) {
      // The scan has just rewritten every index up to i, so the watermark may rise past it and
      // later lookups start further on.
      kids.indexValid = i + 1;
      return i;
    }
  }
  kids.indexValid = count;
  // Not in the list: only a child of a clearing node, whose list has already been emptied.
  return -1;
}

void TNodrel::SetIndex(int index) {
  const int current = GetIndex();
  // -1 also covers a node without a parent, so parent_ is not null below.
  if (current == -1 || index == current) return;
  parent_->Move(current, index);
}

// Add appends the node first, so the old child count is a valid index too: the node is already
// there and SetIndex does nothing.
TNodrel* TNodrel::Insert(int index, const std::string& className) {
  TNodrel* node = Add(std::string(), className);
  node->SetIndex(index);
  return node;
}

void TNodrel::Move(int curIndex, int newIndex) {
  const int count = GetCount();
  if (curIndex < 0 || curIndex >= count) ListIndexError(curIndex);
  if (newIndex < 0 || newIndex >= count) ListIndexError(newIndex);
  TChildList& items = kids_->items;
  auto first = items.begin();
  // newIndex is the final position. With A B C D, Move(0, 2) rotates the first three entries left
  // and gives B C A D; Move(2, 0) rotates them right and gives C A B D.
  if (curIndex < newIndex)
    std::rotate(first + curIndex, first + curIndex + 1, first + newIndex + 1);
  else if (newIndex < curIndex)
    std::rotate(first + newIndex, first + curIndex, first + curIndex + 1);
  IndexFrom(std::min(curIndex, newIndex));
  const auto lo = static_cast<size_t>(std::min(curIndex, newIndex));
  // Starts one entry early because the node before the moved range must point to its new
  // successor: Move(3, 1) relinks 0 to 3.
  RelinkChildren(lo == 0 ? 0 : lo - 1, static_cast<size_t>(std::max(curIndex, newIndex)));
  SyncFirstChild();
  items[static_cast<size_t>(newIndex)]->Changed(true);
}

void TNodrel::Exchange(int index1, int index2) {
  const int count = GetCount();
  // Unlike Move, a bad index is ignored here without an exception.
  if (index1 < 0 || index2 < 0 || index1 >= count || index2 >= count) return;
  TNodrel*& a = kids_->items[static_cast<size_t>(index1)];
  TNodrel*& b = kids_->items[static_cast<size_t>(index2)];
  // a and b refer to list slots, not nodes: after the swap a is the node now at index1.
  std::swap(a, b);
  a->index_ = index1;  // both exact again: the watermark can stay
  b->index_ = index2;
  RelinkSwapped(static_cast<size_t>(index1), static_cast<size_t>(index2));
  SyncFirstChild();
  a->Changed(true);
}

int TNodrel::GetLevel() const noexcept {
  int level = 0;
  for (const TNodrel* n = parent_; n != nullptr; n = n->parent_) ++level;
  return level;
}

// Counts the steps back to the top root, which has index 0. For a root with children A and B,
// where A has one child, B gives 3.
int TNodrel::GetAbsoluteIndex() const {
  int index = -1;
  for (const TNodrel* n = this; n != nullptr; n = n->GetPrev()) ++index;
  return index;
}

TNodrel* TNodrel::GetFirstChild() const noexcept { return firstChild_; }

TNodrel* TNodrel::GetLastChild() const noexcept {
  return GetChildren() ? kids_->items.back() : nullptr;
}

TNodrel* TNodrel::getPrevSibling() const {
  if (parent_ == nullptr) return nullptr;
  const TChildList& siblings = parent_->kids_->items;
  const int32_t index = IndexIn(siblings);
  return index <= 0 ? nullptr : siblings[static_cast<size_t>(index - 1)];
}

// Needs a parent. The loop ends at the top root without reading its nextSibling_, because in a
// parentless node that field holds the owner.
TNodrel* TNodrel::NextOutside() const noexcept {
  for (const TNodrel* n = parent_; n->parent_ != nullptr; n = n->parent_)
    if (n->nextSibling_ != nullptr) return n->nextSibling_;
  return nullptr;
}

// Both bounds are inclusive; last is cut to the final child, whose link becomes null.
void TNodrel::RelinkChildren(std::size_t first, std::size_t last) noexcept {
  TChildList& items = kids_->items;
  const std::size_t count = items.size();
  if (count == 0 || first >= count) return;
  last = std::min(last, count - 1);
  for (std::size_t i = first; i <= last; ++i)
    items[i]->nextSibling_ = i + 1 < count ? items[i + 1] : nullptr;
}

// In depth-first order the predecessor is the deepest last descendant of the previous sibling, or
// the parent if there is no such sibling.
TNodrel* TNodrel::GetPrev() const {
  TNodrel* n = getPrevSibling();
  if (n == nullptr) return parent_;
  while (n->GetChildren()) n = n->kids_->items.back();
  return n;
}

std::string TNodrel::GetPath() const {
  std::vector<const TNodrel*> chain;
  size_t length = 0;
  for (const TNodrel* n = this; n != nullptr; n = n->parent_) {
    chain.push_back(n);
    length += n->caption_.size() + 1;
  }
  std::string path;
  path.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '.';
    path += (*it)->caption_;
  }
  return path;
}

// GetPath() == path, compared from the node upwards without building the path.
bool TNodrel::PathEquals(const std::string& path) const {
  // end is the length still unmatched. For node b below root a, "a.b" goes from 3 to 2, then to 1
  // at the dot, then to 0 at the root.
  size_t end = path.size();
  for (const TNodrel* n = this;; n = n->parent_) {
    const std::string& caption = n->caption_;
    // The length test comes first, as the unsigned subtraction would wrap otherwise. Captions are
    // compared whole, so one containing dots still matches.
    if (end < caption.size() || path.compare(end - caption.size(), caption.size(), caption) != 0)
      return false;
    end -= caption.size();
    if (n->parent_ == nullptr) return end == 0;
    if (end == 0 || path[end - 1] != '.') return false;
    --end;
  }
}

// The top root adds nothing, so its own path is empty; the second child of its first child gives
// "0.1".
std::string TNodrel::GetIndexPath() const {
  std::vector<const TNodrel*> chain;  // the nodes below the top root
  for (const TNodrel* n = this; n->parent_ != nullptr; n = n->parent_) chain.push_back(n);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '.';
    path += vcl::IntToStr((*it)->GetIndex());
  }
  return path;
}

std::string TNodrel::GetIDPath() const {
  if (parent_ == nullptr) return std::string();
  std::vector<const TNodrel*> chain;  // down to and including the top root
  for (const TNodrel* n = this; n != nullptr; n = n->parent_) chain.push_back(n);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '.';
    path += Identity(*it);
  }
  return path;
}

// The path runs from the top root, not from this node. Where several nodes share it, the first one
// in the walk is returned.
TNodrel* TNodrel::GetItemOnPath(const std::string& path) const {
  for (TNodrel* n = GetFirstChild(); n != nullptr; n = n->GetNext())
    if (n->PathEquals(path)) return n;
  return nullptr;
}

// Paths are compared as text, so "00" does not find the node at "0".
TNodrel* TNodrel::GetItemOnIndexPath(const std::string& path) const {
  for (TNodrel* n = GetFirstChild(); n != nullptr; n = n->GetNext())
    if (n->GetIndexPath() == path) return n;
  return nullptr;
}

std::string TNodrel::GetDisplayName() const { return ClassName(); }

}  // namespace nodrel
