// TNodrel: construction, destruction, children, parent and owner.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <typeinfo>

#include "node_memory.h"
#include "nodrel/node.h"
#include "nodrel/watch.h"
#include "vcl/registry.h"

namespace nodrel {

namespace {

constexpr const char* kUnableSetCollection = "Unable Set Collection";
constexpr const char* kNotANodeClass = "Class %s is not a tree node class";
constexpr const char* kHasParent = "The node already belongs to a parent";
constexpr const char* kNotAChild = "The node is not a child of this node";
constexpr const char* kNoNode = "No node given";
constexpr const char* kIntoOwnSubtree = "A node cannot be moved below itself";

// Teardown cannot fail: a report or an override that raises while a node dies is dropped, so
// that the rest of the subtree is still destroyed and unlinked.
template <class F>
void Quietly(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

VCL_PUBLISHED(TNodrel)

TNodrel::TNodrel(TNodrel* parent) {
  if (parent == nullptr) return;
  try {
    parent->InsertChild(this);
  } catch (...) {
    // Taken out again as a dying node would leave its parent; then the members go with the
    // failed construction. Memory running out is reported as itself.
    if (parent_ != nullptr) Quietly([this] { parent_->RemoveItem(this); });
    try {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      throw ENodrelError(kUnableSetCollection);
    }
  }
}

TNodrel::~TNodrel() { TearDown(); }

// Destroys `top` and its subtree, children before their parent and in index order, running on
// every node the steps of its destruction: UpdateCount 1, the batch of its Clear, Link nil. The
// parent of `top` is clearing, so no node unlinks itself; each parent drops its list instead.
class TNodrelTeardown {
 public:
  static void DestroyTree(TNodrel* top) noexcept {
    Begin(top);
    TNodrel* cur = top;
    for (;;) {
      TNodrel::TKids* kids = cur->clearing_ ? cur->kids_.get() : nullptr;  // leaves: none
      if (kids != nullptr && kids->cursor < kids->items.size()) {
        TNodrel* child = kids->items[kids->cursor++];
        PrefetchAhead(child);
        Begin(child);
        if (child->clearing_) {
          cur = child;
        } else {
          Finish(child);
          delete child;
        }
        continue;
      }
      TNodrel* parent = cur->parent_;
      const bool done = cur == top;
      Finish(cur);
      delete cur;
      if (done) return;
      cur = parent;
    }
  }

 private:
  // Node memory hands out a tree's nodes in the order they were made, which for a tree built
  // or loaded in order is nearly the order they die in: the memory a few nodes further on is
  // fetched while this one dies (a hint; an address outside the tree costs nothing).
  static void PrefetchAhead(const TNodrel* n) noexcept {
    const char* ahead = reinterpret_cast<const char*>(n) + kPrefetchDistance;
    __builtin_prefetch(ahead, 1);
    __builtin_prefetch(ahead + 64, 1);
  }
  static constexpr std::size_t kPrefetchDistance = 1024;
  // Before a node's children die: it stops reporting and its children's positions stay fixed.
  static void Begin(TNodrel* n) noexcept {
    if (n->watched_) detail::NotifyNodeDestroyed(n);
    n->tornDown_ = true;
    n->updateCount_ = 1;
    if (!n->GetChildren()) return;
    Quietly([n] { n->BeginUpdate(); });
    n->clearing_ = true;
    n->kids_->cursor = 0;
    n->RenumberAll();  // positions stay fixed from here on: GetIndex never renumbers into the dead
  }
  // After its children died: a clearing node empties its list and reports once. The node itself
  // stays in its dying parent's list, which the parent empties in turn.
  static void Finish(TNodrel* n) noexcept {
    if (n->clearing_) {
      n->kids_->items.clear();
      n->firstChild_ = nullptr;
      n->kids_->indexValid = 0;
      n->clearing_ = false;
      Quietly([n] { n->EndUpdate(); });
    }
    n->link_ = nullptr;
  }
};

void TNodrel::TearDownOnce() noexcept {
  if (watched_) detail::NotifyNodeDestroyed(this);
  tornDown_ = true;
  updateCount_ = 1;
  Quietly([this] { Clear(); });
  if (GetChildren()) DestroyChildren();  // Clear failed before it destroyed anything
  link_ = nullptr;
  if (parent_ != nullptr && !parent_->clearing_) {
    Quietly([this] { parent_->RemoveItem(this); });
    parent_ = nullptr;
  }
}

void TNodrel::Clear() {
  if (!GetChildren()) return;
  BeginUpdate();
  DestroyChildren();
  EndUpdate();
}

void TNodrel::DestroyChildren() noexcept {
  clearing_ = true;
  // The list is emptied before the children die, so that whatever runs meanwhile never meets
  // a destroyed child through it; the dying children still see this node as their clearing
  // parent and leave it alone. Their pointers stay in the block, which a child added meanwhile
  // does not share (GrowKids gives the list a new one).
  TKids* const block = kids_.get();
  block->dying = static_cast<uint32_t>(block->items.size());
  for (TNodrel* child : block->items) child->nextSibling_ = nullptr;  // out of the list
  block->items.clear();
  firstChild_ = nullptr;
  block->indexValid = 0;
  TNodrel* const* dying = block->items.Items();
  for (uint32_t i = 0; i < block->dying; ++i) TNodrelTeardown::DestroyTree(dying[i]);
  if (kids_.get() == block)
    block->dying = 0;
  else
    ReleaseBlock(block);
  clearing_ = false;
}

// The size of one entry of a child list (a pointer to a child).
constexpr std::size_t kChildSize = sizeof(TNodrel*);  // NOLINT(bugprone-sizeof-expression)

void detail::TChildList::erase(TNodrel** at) noexcept {
  std::memmove(at, at + 1, static_cast<std::size_t>(end() - at - 1) * kChildSize);
  --count_;
}

TNodrel::TKids& TNodrel::GrowKids(std::size_t capacity) {
  // The child pointers start right after the bookkeeping, at pointer alignment.
  static_assert(offsetof(TKids, items) + sizeof(TChildList) == sizeof(TKids) &&
                sizeof(TKids) % alignof(TNodrel*) == 0);
  if (capacity > (std::numeric_limits<uint32_t>::max)() / kChildSize)
    throw std::bad_array_new_length();
  TKids* const old = kids_.get();
  auto* kids = new (AllocateBlock(sizeof(TKids) + capacity * kChildSize)) TKids;
  kids->items.capacity_ = static_cast<uint32_t>(capacity);
  if (old == nullptr) {
    kids_.reset(kids);
    return *kids;
  }
  kids->nextId = old->nextId;
  if (old->dying != 0) {
    (void)kids_.release();  // the clearing DestroyChildren frees the old block
    kids_.reset(kids);
    return *kids;
  }
  kids->indexValid = old->indexValid;
  kids->cursor = old->cursor;
  kids->items.count_ = old->items.count_;
  std::memcpy(kids->items.Items(), old->items.Items(), old->items.size() * kChildSize);
  kids_.reset(kids);
  return *kids;
}

TNodrel* TNodrel::Add(const std::string& caption, const std::string& className) {
  vcl::TClass cls = nullptr;
  try {
    cls = vcl::FindClass(className);
  } catch (const vcl::EClassNotFound&) {
    throw ENodrelError(vcl::Format(vcl::res::SClassNotFound, vcl::QuoteInput(className)));
  }
  return AddOfClass(caption, cls);
}

TNodrel* TNodrel::AddClass(const std::string& caption, vcl::TClass cls) {
  if (cls == nullptr) throw ENodrelError(vcl::Format(kNotANodeClass, std::string("nil")));
  return AddOfClass(caption, cls);
}

TNodrel* TNodrel::AddOfClass(const std::string& caption, vcl::TClass cls) {
  // Class metadata never changes, so a class that passed the checks needs none again: trees
  // are built from a handful of classes, often alternating.
  thread_local vcl::TClass checked[4] = {};
  thread_local unsigned nextSlot = 0;
  if (cls != checked[0] && cls != checked[1] && cls != checked[2] && cls != checked[3]) {
    if (!cls->InheritsFrom(StaticClass()) || !cls->CanCreate() ||
        cls->CreateArgType() != typeid(TCreateArg))
      throw ENodrelError(vcl::Format(kNotANodeClass, cls->ClassName()));
    checked[nextSlot++ % 4] = cls;
  }
  // Checked above as CreateOwnedInstance would check it.
  TNodrel* const parent = this;
  auto* node = static_cast<TNodrel*>(cls->CreateChecked(&parent));
  if (!caption.empty() || !node->caption_.empty()) node->SetCaption(caption);
  if (handler_) node->AssignHandler(handler_);
  return node;
}

void TNodrel::InsertItem(TNodrel* item) {
  if (item == nullptr) throw ENodrelError(kNoNode);
  if (item->parent_ != nullptr) throw ENodrelError(kHasParent);
  // A parentless node can only be this node's ancestor by being its top root, and an ancestor
  // has children: leaves skip the walk up.
  if (item == this || (item->GetChildren() && [&] {
        const TNodrel* top = this;
        while (top->parent_ != nullptr) top = top->parent_;
        return top == item;
      }()))
    throw ENodrelError(kIntoOwnSubtree);
  InsertChild(item);
}

void TNodrel::ReserveChildren(int count) {
  if (count <= 0) return;
  const auto want = static_cast<size_t>(count);
  if (kids_ == nullptr || kids_->dying != 0 || kids_->items.capacity() < want) GrowKids(want);
}

void TNodrel::InsertChild(TNodrel* item) {
  TKids* block = kids_.get();
  if (block == nullptr || block->dying != 0)
    block = &GrowKids(4);
  else if (block->items.size() == block->items.capacity())
    block = &GrowKids(block->items.capacity() * 2);
  TKids& kids = *block;
  const auto pos = static_cast<int32_t>(kids.items.size());
  kids.items.push_back(item);
  if (pos == 0)
    firstChild_ = item;
  else
    kids.items[static_cast<size_t>(pos) - 1]->nextSibling_ = item;
  item->nextSibling_ = nullptr;  // the owner gives way to the parent
  item->index_ = pos;
  if (kids.indexValid == pos) kids.indexValid = pos + 1;
  item->parent_ = this;
  item->id_ = kids.nextId;
  // The counter wraps from the largest to the smallest 32-bit value, as 32-bit arithmetic
  // does, instead of overflowing.
  kids.nextId = static_cast<int32_t>(static_cast<uint32_t>(kids.nextId) + 1U);
  Changed(false);
}

void TNodrel::RequireChild(const TNodrel* item) const {
  if (item == nullptr) throw ENodrelError(kNoNode);
  if (item->parent_ != this) throw ENodrelError(kNotAChild);
}

void TNodrel::RemoveItem(TNodrel* item) {
  RequireChild(item);
  const int pos = item->GetIndex();
  if (pos >= 0) {  // -1 only for a child of a clearing node, whose list is already gone
    kids_->items.erase(kids_->items.begin() + pos);
    if (pos == 0)
      SyncFirstChild();
    else
      RelinkChildren(static_cast<size_t>(pos) - 1, static_cast<size_t>(pos) - 1);
    item->nextSibling_ = nullptr;
    IndexFrom(pos);
  }
  // Parent goes nil after the report, also when the report fails: the node is out either way,
  // and keeps this node as its owner.
  struct Unlink {
    TNodrel* node;
    TNodrel* parent;
    ~Unlink() {
      node->parent_ = nullptr;
      node->owner_ = parent;
    }
  } unlink{item, this};
  item->Changed(true);
}

void TNodrel::DeleteItem(TNodrel* item) {
  RequireChild(item);
  BeginUpdate();
  std::exception_ptr failure;
  try {
    RemoveItem(item);
    item->Clear();
  } catch (...) {
    failure = std::current_exception();
  }
  delete item;  // detached whatever happened above
  EndUpdate();
  if (failure) std::rethrow_exception(failure);
}

void TNodrel::SetItem(int index, TNodrel* value) {
  TNodrel* item = GetItem(index);
  if (item == nullptr) throw vcl::EListError(vcl::Format(vcl::res::SListIndexError, index));
  item->Assign(value);
}

TNodrel* TNodrel::FindItemID(int32_t id) const noexcept {
  if (kids_ == nullptr) return nullptr;
  for (TNodrel* item : kids_->items)
    if (item->id_ == id) return item;
  return nullptr;
}

void TNodrel::SetNodrel(TNodrel* parent) {
  if (parent == parent_) return;
  if (parent != nullptr) {
    if (parent == this) throw ENodrelError(kIntoOwnSubtree);
    if (GetChildren())
      for (const TNodrel* n = parent; n != nullptr; n = n->parent_)
        if (n == this) throw ENodrelError(kIntoOwnSubtree);
  }
  if (parent_ != nullptr && !parent_->clearing_) parent_->RemoveItem(this);
  if (parent != nullptr) parent->InsertChild(this);
}

vcl::TPersistent* TNodrel::GetOwner() const { return parent_ != nullptr ? parent_ : owner_; }

void TNodrel::SetOwner(vcl::TPersistent* owner) noexcept {
  if (parent_ == nullptr) owner_ = owner;  // with a parent the field is the sibling link
}

}  // namespace nodrel
