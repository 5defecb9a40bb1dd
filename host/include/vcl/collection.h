// TCollection: an owned, ordered list of items of one item class.
#pragma once

#include <string>
#include <vector>

#include "vcl/detail/lazy_vector.h"
#include "vcl/persistent.h"

namespace vcl {

class TCollection;

// An item of a collection. Its virtual constructor takes the collection, which then owns it.
class TCollectionItem : public TPersistent {
  VCL_CLASS(TCollectionItem, TPersistent)
 public:
  using TCreateArg = TCollection*;  // the virtual constructor's argument: the collection

  // Joins collection (when not nullptr) at its end.
  explicit TCollectionItem(TCollection* collection);
  // Leaves its collection.
  ~TCollectionItem() override;

  TCollection* GetCollection() const noexcept { return collection_; }  // nullptr when in none
  // Moves the item to the end of another collection (nullptr: to none; the caller owns it then).
  virtual void SetCollection(TCollection* collection);
  int GetIndex() const;  // -1 without a collection
  // Moves the item within its collection; EListError outside 0..Count-1.
  virtual void SetIndex(int index);
  // Unique within the collection for the collection's lifetime, in order of joining.
  int ID() const noexcept { return id_; }
  virtual std::string GetDisplayName() const;  // the class name unless overridden
  // What the object inspector shows for the item; here the name is ignored and the collection
  // told of a change.
  virtual void SetDisplayName(const std::string& name);

  TPersistent* GetOwner() const override;    // the collection
  std::string GetNamePath() const override;  // "<collection's path>[<index>]"

 protected:
  // Tells the collection this item changed (allItems: the change affects every item).
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

// Owns its items, all of ItemClass, in order; items join by construction (Add, Insert) and leave
// by destruction or SetCollection. Changes reach Update, once per outermost BeginUpdate /
// EndUpdate pair.
class TCollection : public TPersistent {
  VCL_CLASS(TCollection, TPersistent)
 public:
  // itemClass must be TCollectionItem or a descendant (else EConvertError).
  explicit TCollection(TClass itemClass);
  // Destroys the items.
  ~TCollection() override;

  // A new item of the item class, built by its virtual constructor, at the end.
  TCollectionItem* Add();
  // A new item at index (0..Count).
  TCollectionItem* Insert(int index);
  int Count() const noexcept { return static_cast<int>(items_.size()); }  // items
  TCollectionItem* GetItem(int index) const;  // EListError outside 0..Count-1
  // Assigns value to the item at index.
  void SetItem(int index, TCollectionItem* value);
  TCollectionItem* operator[](int index) const { return GetItem(index); }  // GetItem
  TCollectionItem* FindItemID(int id) const noexcept;  // the item with that ID, or nullptr
  void Delete(int index);                              // destroys the item
  void Clear();                                        // destroys every item

  // Nested updates: Update(nullptr) runs once when the outermost EndUpdate ends them (an
  // EndUpdate without BeginUpdate does nothing). UpdateCount is the nesting depth.
  //@{
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const noexcept { return updateCount_; }
  //@}

  TClass ItemClass() const noexcept { return itemClass_; }  // the class Add and Insert build

  // From another collection: clears this one, then adds one item per source item and assigns
  // the source item to it.
  void Assign(TPersistent* source) override;
  // "<owner's path>.<property>" when an owner publishes this collection, else the class name.
  std::string GetNamePath() const override;

 protected:
  // A change of item (nullptr: of the whole collection), outside updates.
  virtual void Update(TCollectionItem* item);
  void Changed();  // Update(nullptr), unless inside an update

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TClass itemClass_;
  detail::TLazyVector<TCollectionItem*> items_;  // made with the first item
  int nextId_ = 0;
  int updateCount_ = 0;
};

// A collection that names an owner, for name paths and the object inspector.
class TOwnedCollection : public TCollection {
  VCL_CLASS(TOwnedCollection, TCollection)
 public:
  // owner is not owned; itemClass as for TCollection.
  TOwnedCollection(TPersistent* owner, TClass itemClass) : TCollection(itemClass), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }  // owner

 private:
  TPersistent* owner_;
};

}  // namespace vcl
