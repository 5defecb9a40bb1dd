/*
 * Implements an ordered collection that owns its items, and the items' side of that link. Items
 * enter and leave through InsertItem and RemoveItem, which keep the list and the item's back
 * pointer in step, whether the item or the collection starts the change. Changes end in Update,
 * which is held back while updateCount_ is above zero.
 */
#include "vcl/collection.h"

#include <algorithm>

#include "vcl/sysutils.h"
#include "vcl/typinfo.h"

namespace vcl {

VCL_PUBLISHED(TCollectionItem)
VCL_PUBLISHED(TCollection)
VCL_PUBLISHED(TOwnedCollection)

namespace {
[[noreturn]] void IndexError(int index) { throw EListError(Format(res::SListIndexError, index)); }
}  // namespace

// ---- TCollectionItem ------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_ != nullptr) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_ != nullptr) collection_->RemoveItem(this);
  if (collection != nullptr) collection->InsertItem(this);
}

// Searched for on every call, so the cost grows with the collection; -1 means the item is in no
// collection.
int TCollectionItem::GetIndex() const {
  if (collection_ == nullptr) return -1;
  const auto& items = collection_->items_;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  const int cur = GetIndex();
  if (cur < 0 || cur == index) return;
  auto& items = collection_->items_;
  if (index < 0 || index >= static_cast<int>(items.size())) IndexError(index);
  // Rotating just the range between both places keeps the order of the other items: in A B C D,
  // moving index 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
  const auto from = items.begin() + cur;
  const auto to = items.begin() + index;
  if (cur < index)
    std::rotate(from, from + 1, to + 1);
  else
    std::rotate(to, from, from + 1);
  Changed(true);
}

std::string TCollectionItem::GetDisplayName() const { return ClassName(); }

void TCollectionItem::SetDisplayName(const std::string& /*name*/) { Changed(false); }

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

std::string TCollectionItem::GetNamePath() const {
  if (collection_ == nullptr) return ClassName();
  return Format("%s[%d]", collection_->GetNamePath(), GetIndex());
}

void TCollectionItem::Changed(bool allItems) {
  if (collection_ != nullptr && collection_->updateCount_ == 0)
    collection_->Update(allItems ? nullptr : this);
}

// ---- TCollection ----------------------------------------------------------------------------

TCollection::TCollection(TClass itemClass) : itemClass_(itemClass) {
  if (itemClass == nullptr || !itemClass->InheritsFrom(TCollectionItem::StaticClass()))
    RaiseNotA(itemClass, TCollectionItem::StaticClass());
}

TCollection::~TCollection() {
  // No Update from here: a descendant's override is already gone.
  updateCount_ = 1;
  Clear();
}

TCollectionItem* TCollection::Add() {
  // The item's constructor inserts it; if it throws, its destructor takes it out again.
  return CreateOwnedInstance<TCollectionItem>(itemClass_, this);
}

// An index equal to Count() appends. Otherwise the item is added last and then moved, so outside
// an update block Update runs twice.
TCollectionItem* TCollection::Insert(int index) {
  if (index < 0 || index > Count()) IndexError(index);
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

TCollectionItem* TCollection::GetItem(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<size_t>(index)];
}

void TCollection::SetItem(int index, TCollectionItem* value) { GetItem(index)->Assign(value); }

TCollectionItem* TCollection::FindItemID(int id) const noexcept {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::Delete(int index) { delete GetItem(index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  // Each delete shrinks items_ through the item's destructor, which calls RemoveItem; the loop
  // ends only because of that.
  try {
    while (!items_.empty()) delete items_.back();
    items_.Release();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++updateCount_; }

// Only the outermost call of nested pairs notifies; a call without a matching BeginUpdate is
// ignored.
void TCollection::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Changed();
}

void TCollection::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (other == nullptr) return inherited::Assign(source);
  // Clear would delete the very items about to be copied.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    // Copies are of this collection's item class and get new ids. If one fails, those already made
    // stay and the update block is still closed.
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// With an owner path of Form1 and a property Items holding this collection, the result is
// Form1.Items, and its third item answers Form1.Items[2].
std::string TCollection::GetNamePath() const {
  const TPersistent* owner = GetOwner();
  if (owner == nullptr) return ClassName();
  const std::string ownerPath = owner->GetNamePath();
  if (ownerPath.empty()) return ClassName();
  // Peeked, not read: reading a property that makes its object on demand would make it.
  for (PPropInfo prop : GetPropList(owner))
    if (prop->PropType->Kind == tkClass && prop->Access->PeekObject(owner) == this)
      return ownerPath + "." + prop->Name;
  return ClassName();
}

void TCollection::Update(TCollectionItem* /*item*/) {}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

// The item must already be out of any other collection, as SetCollection ensures. Ids come from a
// rising counter, so moving an item keeps its id, while leaving and re-entering gives a new one.
void TCollection::InsertItem(TCollectionItem* item) {
  items_.PushBack(item);
  item->collection_ = this;
  item->id_ = nextId_++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i] == item) items_.Erase(i);
  item->collection_ = nullptr;
  Changed();
}

}  // namespace vcl
