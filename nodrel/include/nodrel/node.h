// TNodrel: a tree node that is at once an item and the ordered, owning list of its children.
#pragma once

#include <cstdint>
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
  int32_t NextID() const noexcept { return nextId_; }
  bool Clearing() const noexcept { return clearing_; }
  const TNodrelOnChange& onChange() const noexcept { return onChange_; }

  // ---- Children
  TNodrel* Add(const std::string& caption, const std::string& className);
  void InsertItem(TNodrel* item);
  void RemoveItem(TNodrel* item);
  void DeleteItem(TNodrel* item);
  void Clear();
  TNodrel* GetItem(int index) const noexcept;  // nullptr outside 0..Count-1
  void SetItem(int index, TNodrel* value);     // Assign into the child; EListError on bad index
  int GetCount() const noexcept { return static_cast<int>(items_.size()); }
  bool GetChildren() const noexcept { return !items_.empty(); }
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
  TNodrel* GetNext() const;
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

 private:
  std::string propName_;
  TNodrel* parent_ = nullptr;
  vcl::TPersistent* owner_ = nullptr;
  int32_t id_ = 0;
  int32_t reserved_ = 0;  // kept for layout compatibility; unused
  std::string caption_;
  TNodrelOnChange onChange_;
  std::vector<TNodrel*> items_;
  int32_t updateCount_ = 0;
  int32_t nextId_ = 0;
  TNodrel* link_ = nullptr;
  bool clearing_ = false;
  // Position cache: index_ is exact while below the parent's indexValid_ watermark, so that
  // GetIndex and sibling steps cost O(1) amortised even under very wide nodes.
  mutable int32_t index_ = -1;
  mutable int32_t indexValid_ = 0;
};

}  // namespace nodrel
