// TNodrel: a tree node that is at once an item and the ordered, owning list of its children.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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

// A tree node: an item with a caption, an ID and a link, and at once the ordered list of its
// children, which it owns. Item classes derive from it, take the parent as their one
// constructor argument (TCreateArg) and are registered so that Add finds them by name.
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
  // Free text; GetPath joins the captions of a node's line of ancestors.
  const std::string& Caption() const noexcept { return caption_; }
  // The parent's NextID when the node was last inserted into a parent; 0 until then.
  int32_t ID() const noexcept { return id_; }
  // Another node for the application's use: not owned and never followed here; reset to
  // nullptr as the node is destroyed.
  //@{
  TNodrel* Link() const noexcept { return link_; }
  void SetLink(TNodrel* link) noexcept { link_ = link; }
  //@}
  // Open BeginUpdate batches; while above 0 the children's changes are not reported to this
  // node. 1 from the start of the node's destruction.
  int32_t UpdateCount() const noexcept { return updateCount_; }
  // The ID the next inserted child receives. It only grows, and after 2147483647 wraps to
  // -2147483648, so the children's IDs are pairwise different until 2^32 insertions into one
  // node.
  int32_t NextID() const noexcept { return kids_ ? kids_->nextId : 0; }
  // True while Clear or the destruction destroys the children (they leave the list alone).
  bool Clearing() const noexcept { return clearing_; }
  // The change handler (see SetonChange); an empty function when unassigned.
  const TNodrelOnChange& onChange() const noexcept {
    return handler_ ? handler_.Function() : UnassignedHandler();
  }

  // ---- Children
  // Creates a child of the class registered as className, with that caption and this node's
  // handler, and appends it; returns it, owned by this node. ENodrelError when no class has
  // that name or it is not a node class.
  TNodrel* Add(const std::string& caption, const std::string& className);
  // Add by class reference, for callers that looked the class up already (the stream reader
  // does so once per run of siblings of one class). ENodrelError for nullptr or a class that
  // is not a node class.
  TNodrel* AddClass(const std::string& caption, vcl::TClass cls);
  // Appends a parentless node as the last child and takes ownership; it gets the next ID and
  // keeps its own handler. ENodrelError for nullptr, a node with a parent, and this node or its
  // top root.
  void InsertItem(TNodrel* item);
  // Room for count children in all without reallocating (a hint; nothing else changes).
  void ReserveChildren(int count);
  // Takes a child out of the list without destroying it; the caller owns it then. Its parent
  // is nullptr afterwards even when the report of the change raises. ENodrelError for nullptr
  // or a node that is not a child.
  void RemoveItem(TNodrel* item);
  // Takes a child out and destroys it with its subtree, inside one batch of this node. Errors
  // as RemoveItem; a report that raises is raised again once the child is gone.
  void DeleteItem(TNodrel* item);
  // Destroys every child with its subtree inside one batch: one report at the end, none for a
  // childless node.
  void Clear();
  TNodrel* GetItem(int index) const noexcept {  // nullptr outside 0..Count-1 (inline: walks)
    if (index < 0 || index >= GetCount()) return nullptr;
    return kids_->items[static_cast<size_t>(index)];
  }
  void SetItem(int index, TNodrel* value);  // Assign into the child; EListError on bad index
  // The number of children.
  int GetCount() const noexcept { return kids_ ? static_cast<int>(kids_->items.size()) : 0; }
  // Whether there is at least one child.
  bool GetChildren() const noexcept { return firstChild_ != nullptr; }
  // A hint for walks over many nodes: starts loading this node's child list, which sits in
  // memory apart from the node.
  void PrefetchChildList() const noexcept {
    if (kids_) __builtin_prefetch(kids_.get());
  }
  TNodrel* FindItemID(int32_t id) const noexcept;  // the child with that ID (linear), or nullptr
  void SetCaption(const std::string& caption) { caption_ = caption; }  // reports nothing
  // SetCaption from any bytes (a view of a reader's input, say) without a string made for them.
  void AssignCaption(std::string_view caption) { caption_.assign(caption); }
  // The caption as a data member, for an item class that publishes it: streams then read and
  // write it in place (vcl::Prop("Caption", TNodrel::CaptionMember())). Writing it so reports
  // nothing, as SetCaption.
  static constexpr std::string TNodrel::*CaptionMember() noexcept { return &TNodrel::caption_; }

  // ---- Parent and owner
  // Moves the node with its subtree to the end of parent's children (a new ID from there), or
  // out of its parent for nullptr, the caller then owning it. Nothing when parent is the
  // current one; ENodrelError when it is the node itself or lies in its subtree.
  void SetNodrel(TNodrel* parent);
  // The parent; nullptr for a top root.
  //@{
  TNodrel* GetCollection() const noexcept { return parent_; }
  TNodrel* GetParent() const noexcept { return parent_; }
  //@}
  vcl::TPersistent* GetOwner() const override;
  // The owner GetOwner gives for a top root (not owned); a node with a parent takes the parent
  // instead. A node taken out of a parent keeps that parent as owner until this is called.
  void SetOwner(vcl::TPersistent* owner) noexcept;

  // ---- Order among siblings and position
  // Position among the siblings; -1 for a top root and for a child whose parent is clearing.
  int GetIndex() const;
  // Moves the node to that position among its siblings, as the parent's Move; nothing for a
  // top root or the current position.
  virtual void SetIndex(int index);
  // Adds a child of the class registered as className, with an empty caption, and moves it to
  // index; errors as Add and Move (a child that cannot move stays last).
  TNodrel* Insert(int index, const std::string& className);
  // Moves the child at curIndex to newIndex, shifting the children between; EListError for
  // either outside 0..GetCount()-1. Reports a change of membership.
  void Move(int curIndex, int newIndex);
  // Swaps two children and reports a change of membership; nothing when either index lies
  // outside 0..GetCount()-1.
  void Exchange(int index1, int index2);
  int GetLevel() const noexcept;  // the number of ancestors: 0 for a top root
  // Position in the depth-first order of the top root's tree, the top root being 0; counts
  // back node by node.
  int GetAbsoluteIndex() const;

  // ---- Neighbours and depth-first walks over the top root's tree (nullptr at the ends)
  // The first and the last child.
  //@{
  TNodrel* GetFirstChild() const noexcept;
  TNodrel* GetLastChild() const noexcept;
  //@}
  // The sibling after and the one before; nullptr for a top root.
  //@{
  TNodrel* GetNextSibling() const noexcept { return parent_ != nullptr ? nextSibling_ : nullptr; }
  TNodrel* getPrevSibling() const;
  //@}
  // Every step but the climb out of a last child inline: a walk takes one per node and reads
  // only the node it stands on.
  TNodrel* GetNext() const noexcept {
    if (firstChild_ != nullptr) return firstChild_;
    if (parent_ == nullptr) return nullptr;
    if (nextSibling_ != nullptr) return nextSibling_;
    return NextOutside();
  }
  // The step back: the last node of the previous sibling's subtree, or else the parent.
  TNodrel* GetPrev() const;

  // ---- Paths
  // The captions from the top root down to this node joined by '.'; a top root's is its
  // caption.
  std::string GetPath() const;
  // The positions from the top root's child down to this node joined by '.', as "0.2"; empty
  // for a top root.
  std::string GetIndexPath() const;
  // The nodes from the top root down to this one, each as the decimal number of its address,
  // joined by '.'; empty for a top root. Meaningful only while those nodes live.
  std::string GetIDPath() const;
  // The first node whose GetPath, or GetIndexPath, equals path, or nullptr. The search walks
  // as GetNext from this node's first child (none for a childless node) on to the end of the
  // top root's tree, past this node's subtree.
  //@{
  TNodrel* GetItemOnPath(const std::string& path) const;
  TNodrel* GetItemOnIndexPath(const std::string& path) const;
  //@}
  virtual std::string GetDisplayName() const;  // the class name unless overridden

  // ---- Change reporting
  // Opens a batch: until the matching EndUpdate the children's changes are not reported to
  // this node. Batches nest.
  virtual void BeginUpdate();
  // Closes a batch and reports this node as changed, also while outer batches stay open.
  virtual void EndUpdate();
  // Reports to the parent unless it has none or is in a batch: the parent's Update gets this
  // node, or nullptr for a change of membership or order.
  virtual void Changed(bool membership);
  // Calls the handler with item, or for nullptr with this node's parent; nothing without a
  // handler or (for nullptr) a parent. The handler may replace itself while it runs.
  virtual void Update(TNodrel* item);
  // Gives handler to this node and every node of its subtree, and through Add to children
  // created later.
  void SetonChange(const TNodrelOnChange& handler);

  // ---- Sorting (reports nothing)
  // Orders the children by compare (a quicksort: equal nodes may change places), then with
  // recurse calls Sort on each child that has children, in the new order, without deepening
  // the call stack. ENodrelError for a null compare; a comparison that raises leaves the same
  // children in some order.
  virtual void Sort(TNodrelCompare compare, bool recurse);
  // Sort by compare, or for nullptr by caption (CompareStr: byte order).
  void CustomSort(TNodrelCompare compare, bool recurse);
  void AlphaSort(bool recurse);  // Sort by caption, as CustomSort(nullptr, recurse)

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
  // to RetainedNodeMemory bytes in all (0 keeps none); the rest go back to the system. Once a
  // program fills more than 2 MiB of fresh node memory, a helper thread makes up to 4 MiB of
  // the next fresh memory resident ahead of it, on another core, so that a first build or load
  // meets few page faults; the helper ends 100 ms after fresh memory was last taken (see
  // SetPrefaultNodeMemory).
  static void* operator new(std::size_t size);
  // Over-aligned item classes come from the system allocator instead.
  static void* operator new(std::size_t size, std::align_val_t align);
  // What a new-expression calls when the constructor throws (a delete-expression always takes
  // the destroying form above).
  static void operator delete(void* memory) noexcept;
  static void operator delete(void* memory, std::align_val_t align) noexcept;  // as above
  // Memory for an object that an item class holds for its node and makes apart from it (on
  // first use, say): from the node heap as well, so that it lies beside the tree's nodes, is
  // kept with their memory for reuse and given back with it. Suitably aligned for any object of
  // up to 16-byte alignment; sizes above 1 KiB come from the system allocator.
  // ReleaseHeldMemory takes nullptr or a block of AllocateHeldMemory, on any thread. Node memory
  // is also the host's list block heap (vcl::SetListBlockHeap): a string list an item class
  // holds takes its lines' block from here once told to (SetUseListBlockHeap).
  //@{
  static void* AllocateHeldMemory(std::size_t size);
  static void ReleaseHeldMemory(void* memory) noexcept;
  //@}
  // RetainedNodeMemory at start: 256 MiB.
  static constexpr std::size_t kDefaultRetainedNodeMemory = std::size_t{256} << 20;
  // The limit, for the whole process, on the bytes of empty slabs kept; lowering it gives the
  // pages of kept slabs beyond it back at once.
  //@{
  static void SetRetainedNodeMemory(std::size_t bytes) noexcept;
  static std::size_t RetainedNodeMemory() noexcept;
  //@}
  // Gives back to the system the pages of every kept empty slab (the limit stays) and of the
  // fresh memory made resident ahead, after the calling thread's batches: each thread takes node
  // memory 16 blocks of a size at a time and gives it back up to 256 freed blocks (of any sizes) at
  // a time, so it holds at most 16 blocks of each size and 256 freed ones out of their slabs until
  // it exits or calls this.
  static void ReleaseKeptNodeMemory() noexcept;
  // Whether a helper thread makes fresh node memory resident ahead (true at start). A program
  // that must not have threads started for it turns it off: once a process has started a
  // thread, the C library's malloc takes its locking paths for good.
  //@{
  static void SetPrefaultNodeMemory(bool enabled) noexcept;
  static bool PrefaultNodeMemory() noexcept;
  //@}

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
  // The steps of the destruction, once (the destroying delete and the destructor both ask).
  void TearDown() noexcept {
    if (!tornDown_) TearDownOnce();
  }
  void TearDownOnce() noexcept;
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
  TNodrel* NextOutside() const noexcept;  // GetNext past the last sibling
  // Sets the next-sibling links of the children at positions first..last from the list; both
  // are clamped to it.
  void RelinkChildren(std::size_t first, std::size_t last) noexcept;
  // The links into and out of two positions whose entries were swapped (inline: a sort calls
  // it on every swap).
  void RelinkSwapped(std::size_t a, std::size_t b) noexcept {
    TChildList& items = kids_->items;
    const std::size_t count = items.size();
    for (std::size_t k : {a, b}) {
      if (k > 0) items[k - 1]->nextSibling_ = items[k];
      items[k]->nextSibling_ = k + 1 < count ? items[k + 1] : nullptr;
    }
  }

  // Kept small and with the fields of a walk step first: a walk is bound by memory.
  TNodrel* parent_ = nullptr;
  // The list's first entry (nullptr for none), kept beside the list on every change: a walk
  // steps down without loading the list, which lies apart from the nodes.
  TNodrel* firstChild_ = nullptr;
  // One word for two fields that are never needed at once. While the node has a parent it is
  // nextSibling_: the entry after the node's own in the parent's list, nullptr for the last
  // one and while the node is out of the list (its parent's Clear has taken it out); kept on
  // every change of the list, so that a walk steps to a sibling without loading the list.
  // Without a parent it is owner_, which GetOwner gives; a parent stands for the owner while
  // there is one. Whichever was written last is the one in use.
  union {
    TNodrel* nextSibling_;
    vcl::TPersistent* owner_ = nullptr;
  };
  std::unique_ptr<TKids, TFreeKids> kids_;
  mutable int32_t index_ = -1;  // position cache, see TKids::indexValid
  int32_t updateCount_ = 0;
  int32_t id_ = 0;
  bool clearing_ = false;
  bool tornDown_ = false;
  bool watched_ = false;  // a TNodeWatcher is told when this node dies (watch.h)
  TNodrel* link_ = nullptr;
  std::string caption_;
  THandlerRef handler_;
  std::unique_ptr<std::string> propName_;  // made when a name is found
};

}  // namespace nodrel
