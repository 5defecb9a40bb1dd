// TLevels: an index of one tree's nodes by depth and of its leaves, rebuilt on every report.
#pragma once

#include <memory>

#include "nodrel/node.h"
#include "vcl/persistent.h"

namespace nodrel {

// The index installs its rebuild as the change handler of every node of the tree it indexes
// and gives the tree its former handler back when it lets go of it: on destruction, and when
// SetNodrel switches to another tree or to none. Copies of the handler that stay behind (on
// nodes moved out of the tree meanwhile) fall silent once the index has let go, so no node
// ever calls an index that is gone. The indexed tree must outlive the index, or be let go
// first with SetNodrel(nullptr).
class TLevels : public vcl::TPersistent {
  VCL_CLASS(TLevels, vcl::TPersistent)
 public:
  // Indexes tree (see SetNodrel), or starts empty.
  explicit TLevels(TNodrel* tree = nullptr);
  ~TLevels() override;

  // Indexes tree instead (hooking it), or with nullptr empties the index.
  void SetNodrel(TNodrel* tree);
  // Rebuilds the index; the argument (the reported node) is not used.
  virtual void Changed(TNodrel* item);

  // The group of link items of that depth, or nullptr outside 0..GetDepth()-1.
  TNodrel* GetLevel(int depth) const noexcept { return levels_->GetItem(depth); }
  int GetDepth() const noexcept { return levels_->GetCount(); }  // the number of depth groups
  // A root whose children are the link items of the leaves, in depth-first order.
  TNodrel* Leaves() const noexcept { return leaves_.get(); }
  // A root whose children are the depth groups.
  TNodrel* Levels() const noexcept { return levels_.get(); }
  TNodrel* Tree() const noexcept { return tree_; }  // the indexed tree, or nullptr
  // The handler the hooked tree's top node had before the index hooked it.
  const TNodrelOnChange& SavedOnChange() const noexcept { return savedOnChange_; }

 private:
  struct THookTarget {
    TLevels* index;
  };

  void Hook(TNodrel* tree);
  void Unhook();
  void Rebuild();

  TNodrelOnChange savedOnChange_;
  TNodrel* tree_ = nullptr;
  std::unique_ptr<TNodrel> leaves_;
  std::unique_ptr<TNodrel> levels_;
  TNodrel* hooked_ = nullptr;            // the tree that carries the hook
  std::shared_ptr<THookTarget> target_;  // shared with every copy of the installed handler
};

}  // namespace nodrel
