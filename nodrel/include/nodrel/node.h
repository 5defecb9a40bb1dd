// TNodrel: a tree node that is at once an item and the ordered, owning list of its children.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vcl/persistent.h"
#include "vcl/sysutils.h"
#include "vcl/typinfo.h"

namespace nodrel {

class TNodrel;

// The package's exception class.
VCL_EXCEPTION(ENodrelError, vcl::Exception);

// Change handler: receives the reported node; empty means unassigned.
VCL_EVENT(TNodrelOnChange, void(TNodrel* item));

}  // namespace nodrel

#include "nodrel/detail/node_storage.h"  // IWYU pragma: export

namespace nodrel {

// Sort comparison: negative, zero or positive as the first node sorts before, with or after.
using TNodrelCompare = int (*)(TNodrel* a, TNodrel* b);

class TNodrel : public vcl::TPersistent {
  VCL_CLASS(TNodrel, vcl::TPersistent)
 public:
  using TCreateArg = TNodrel*;  // the parent: item classes take it and pass it on

  // With a parent the node appends itself as the parent's last child; when that fails the
  // node is taken out again and ENodrelError "Unable Set Collection" is raised.
  explicit TNodrel(TNodrel* parent = nullptr);
  // Destroys the subtree and detaches the node from its parent.
  ~TNodrel() override;

  // ---- State read by applications
  const std::string& Caption() const noexcept { return caption_; }
  int32_t ID() const noexcept { return id_; }
  TNodrel* Link() const noexcept { return link_; }
  void SetLink(TNodrel* link) noexcept { link_ = link; }
  int32_t UpdateCount() const noexcept { return updateCount_; }
  // The ID the next inserted child receives. It only grows, and after 2147483647 wraps to
  // -2147483648, so the children's IDs are pairwise different until 2^32 insertions into one
  // node.
  int32_t NextID() const noexcept { return kids_ ? kids_->nextId : 0; }
  bool Clearing() const noexcept { return clearing_; }
  const TNodrelOnChange& onChange() const noexcept {
    return handler_ ? handler_.Function() : UnassignedHandler();
  }

  // ---- Children
  TNodrel* Add(const std::string& caption, const std::string& className);
  // Add by class reference, for callers that looked the class up already (the stream reader
  // does so once per run of siblings of one class). ENodrelError for nullptr or a class that
  // is not a node class.
  TNodrel* AddClass(const std::string& caption, vcl::TClass cls);
  void InsertItem(TNodrel* item);
  // Room for count children in all without reallocating (a hint; nothing else changes).
  void ReserveChildren(int count);
  void RemoveItem(TNodrel* item);
  void DeleteItem(TNodrel* item);
  void Clear();
  TNodrel* GetItem(int index) const noexcept {  // nullptr outside 0..Count-1 (inline: walks)
    if (index < 0 || index >= GetCount()) return nullptr;
    return kids_->items[static_cast<size_t>(index)];
  }
  void SetItem(int index, TNodrel* value);  // Assign into the child; EListError on bad index
  int GetCount() const noexcept { return kids_ ? static_cast<int>(kids_->items.size()) : 0; }
  bool GetChildren() const noexcept { return firstChild_ != nullptr; }
  // A hint for walks over many nodes: starts loading this node's child list, which sits in
  // memory apart from the node.
  void PrefetchChildList() const noexcept {
    if (kids_) __builtin_prefetch(kids_.get());
  }
  TNodrel* FindItemID(int32_t id) const noexcept;
  void SetCaption(const std::string& caption) { caption_ = caption; }

  // ---- Parent and owner
  void SetNodrel(TNodrel* parent);
  TNodrel* GetCollection() const noexcept { return parent_; }
  TNodrel* GetParent() const noexcept { return parent_; }
  vcl::TPersistent* GetOwner() const override;
  void SetOwner(vcl::TPersistent* owner) noexcept;

  // ---- Order among siblings and position
  int GetIndex() const;
  virtual void SetIndex(int index);
  TNodrel* Insert(int index, const std::string& className);
  void Move(int curIndex, int newIndex);
  void Exchange(int index1, int index2);
  int GetLevel() const noexcept;
  int GetAbsoluteIndex() const;

  // ---- Neighbours and depth-first walks over the top root's tree (nullptr at the ends)
  TNodrel* GetFirstChild() const noexcept;
  TNodrel* GetLastChild() const noexcept;
  TNodrel* GetNextSibling() const;
  TNodrel* getPrevSibling() const;
  // The steps to a first child or to a next sibling inline (a walk takes one per node).
  TNodrel* GetNext() const {
    if (firstChild_ != nullptr) {
      __builtin_prefetch(kids_.get());  // the next step, to a sibling, reads the list
      return firstChild_;
    }
    if (parent_ == nullptr) return nullptr;
    const TChildList& siblings = parent_->kids_->items;
    const auto next = static_cast<std::size_t>(index_) + 1;
    if (index_ >= 0 && next < siblings.size() && siblings[next - 1] == this) {
      PrefetchAhead(siblings, next);
      return siblings[next];
    }
    return NextOutside();
  }
  TNodrel* GetPrev() const;

  // ---- Paths
  std::string GetPath() const;
  std::string GetIndexPath() const;
  std::string GetIDPath() const;
  TNodrel* GetItemOnPath(const std::string& path) const;
  TNodrel* GetItemOnIndexPath(const std::string& path) const;
  virtual std::string GetDisplayName() const;

  // ---- Change reporting
  virtual void BeginUpdate();
  virtual void EndUpdate();
  virtual void Changed(bool membership);
  virtual void Update(TNodrel* item);
  void SetonChange(const TNodrelOnChange& handler);

  // ---- Sorting (reports nothing)
  virtual void Sort(TNodrelCompare compare, bool recurse);
  void CustomSort(TNodrelCompare compare, bool recurse);
  void AlphaSort(bool recurse);

  // The name of the owner's published property that holds this node, or empty.
  std::string GetPropName();

  // Deep copy of a tree through the stream format (children recreated by class name).
  void Assign(vcl::TPersistent* source) override;

  // `delete node` tears the subtree down while every node still has its full class, so the
  // reports and overrides of the teardown run as they would on a live node, and no recursion
  // follows the depth of the tree. Derived destructors run last, on a detached, childless node.
  // Item classes must not declare their own allocation functions.
  static void operator delete(TNodrel* node, std::destroying_delete_t) noexcept;
  // Nodes come from a heap of their own: slabs of one block size each, so that the nodes of a
  // tree sit close together. Slabs emptied by destroyed nodes are kept for the next nodes, up
  // to RetainedNodeMemory bytes in all (0 keeps none); the rest go back to the system.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t align);
  // What a new-expression calls when the constructor throws (a delete-expression always takes
  // the destroying form above).
  static void operator delete(void* memory) noexcept;
  static void operator delete(void* memory, std::align_val_t align) noexcept;
  static constexpr std::size_t kDefaultRetainedNodeMemory = std::size_t{256} << 20;
  static void SetRetainedNodeMemory(std::size_t bytes) noexcept;
  static std::size_t RetainedNodeMemory() noexcept;
  // Gives back to the system the pages of every kept empty slab (the limit stays), after the
  // calling thread's batches: each thread takes and frees node memory a few blocks of a size
  // at a time, and holds at most 32 blocks of each size out of their slabs until it exits or
  // calls this.
  static void ReleaseKeptNodeMemory() noexcept;

 private:
  friend class TNodrelTeardown;
  friend class TNodrelSorter;
  friend class TNodeWatchList;
  friend class TLevels;

  using THandlerRef = detail::THandlerRef;
  using TChildList = detail::TChildList;
  using TKids = detail::TKids;
  using TFreeKids = detail::TFreeKids;

  // Child lists come from the node heap as well, beside the nodes.
  static void* AllocateBlock(std::size_t size);
  static void ReleaseBlock(void* memory) noexcept;

  static const TNodrelOnChange& UnassignedHandler() noexcept;
  // Moves the child list into a block with room for at least `capacity` children (a new,
  // empty one when the current block is being cleared); returns the node's list.
  TKids& GrowKids(std::size_t capacity);
  void InsertChild(TNodrel* item);  // InsertItem without the precondition checks
  TNodrel* AddOfClass(const std::string& caption, vcl::TClass cls);
  void RequireChild(const TNodrel* item) const;
  void AssignHandler(const THandlerRef& handler);
  void TearDown() noexcept;
  void DestroyChildren() noexcept;  // the list emptied first, then each child's subtree
  void IndexFrom(int32_t pos) const noexcept {
    if (pos < kids_->indexValid) kids_->indexValid = pos;
  }
  void RenumberAll() const noexcept;
  void SyncFirstChild() noexcept {
    firstChild_ = kids_ != nullptr && !kids_->items.empty() ? kids_->items.front() : nullptr;
  }
  // GetIndex for a node with a parent, the common case inline: the walks call it every step.
  int32_t IndexIn(const TChildList& siblings) const {
    const auto i = static_cast<size_t>(index_);
    if (i < siblings.size() && siblings[i] == this) return index_;
    return GetIndex();
  }
  bool PathEquals(const std::string& path) const;
  // A walk is bound by memory latency: starts loading a later sibling while the caller works
  // on this one, and the child list of the sibling after it, which lies apart from the nodes
  // and which a depth-first walk reaches only after the whole subtree of this one.
  static void PrefetchAhead(const TChildList& siblings, std::size_t next) noexcept {
    constexpr std::size_t kAhead = 8;
    if (next + kAhead < siblings.size()) __builtin_prefetch(siblings[next + kAhead]);
    if (next + 1 < siblings.size()) __builtin_prefetch(siblings[next + 1]->kids_.get());
  }
  TNodrel* NextOutside() const;  // GetNext past the last sibling, or off a stale index

  // Kept small and with the fields of a walk step first: a walk is bound by memory.
  TNodrel* parent_ = nullptr;
  std::unique_ptr<TKids, TFreeKids> kids_;
  // The list's first entry (nullptr for none), kept beside the list on every change: a walk
  // steps down without loading the list, which lies apart from the nodes.
  TNodrel* firstChild_ = nullptr;
  mutable int32_t index_ = -1;  // position cache, see TKids::indexValid
  int32_t updateCount_ = 0;
  int32_t id_ = 0;
  bool clearing_ = false;
  bool tornDown_ = false;
  bool watched_ = false;  // a TNodeWatcher is told when this node dies (watch.h)
  vcl::TPersistent* owner_ = nullptr;
  TNodrel* link_ = nullptr;
  std::string caption_;
  THandlerRef handler_;
  std::unique_ptr<std::string> propName_;  // made when a name is found
};

}  // namespace nodrel
