// TLevels: the level index and the hook it keeps on its tree.
#include "nodrel/levels.h"

#include "vcl/registry.h"

namespace nodrel {

VCL_PUBLISHED(TLevels)

TLevels::TLevels(TNodrel* tree)
    : leaves_(std::make_unique<TNodrel>()), levels_(std::make_unique<TNodrel>()) {
  if (tree != nullptr) SetNodrel(tree);
}

TLevels::~TLevels() {
  try {
    Unhook();
  } catch (...) {
    // Copying the saved handler failed: the target is already cut, the tree only falls silent.
  }
  tree_ = nullptr;
}

void TLevels::SetNodrel(TNodrel* tree) {
  if (tree == nullptr) {
    Unhook();
    levels_->Clear();
    leaves_->Clear();
    tree_ = nullptr;
    return;
  }
  if (tree == hooked_) {  // the same tree: only rebuild
    tree_ = tree;
    Rebuild();
    return;
  }
  Unhook();
  tree_ = tree;
  Rebuild();
  Hook(tree);
}

void TLevels::Hook(TNodrel* tree) {
  savedOnChange_ = tree->onChange();
  target_ = std::make_shared<THookTarget>(THookTarget{this});
  tree->SetonChange([target = target_](TNodrel* item) {
    if (target->index != nullptr) target->index->Changed(item);
  });
  hooked_ = tree;
}

void TLevels::Unhook() {
  if (target_) target_->index = nullptr;  // silences every copy left anywhere
  target_.reset();
  TNodrel* tree = hooked_;
  if (tree == nullptr) return;
  hooked_ = nullptr;
  const TNodrelOnChange saved = std::move(savedOnChange_);
  savedOnChange_ = TNodrelOnChange();
  tree->SetonChange(saved);
}

void TLevels::Changed(TNodrel* /*item*/) { Rebuild(); }

void TLevels::Rebuild() {
  struct Batch {
    TNodrel* a;
    TNodrel* b;
    Batch(TNodrel* x, TNodrel* y) : a(x), b(y) {
      a->BeginUpdate();
      b->BeginUpdate();
    }
    ~Batch() {
      a->EndUpdate();  // roots without parents: nothing to report, nothing to fail
      b->EndUpdate();
    }
  } batch(levels_.get(), leaves_.get());
  levels_->Clear();
  leaves_->Clear();
  if (tree_ == nullptr) return;

  // Groups and links are plain nodes made as Add makes them; the class is looked up once.
  vcl::TClass cls = vcl::GetClass("TNodrel");
  if (cls == nullptr) cls = TNodrel::StaticClass();
  const std::string noCaption;

  TNodrel* n = tree_->GetFirstChild();
  int depth = 0;
  while (n != nullptr) {
    while (levels_->GetCount() < depth + 1) levels_->AddOfClass(noCaption, cls);
    levels_->kids_->items[static_cast<size_t>(depth)]->AddOfClass(noCaption, cls)->SetLink(n);
    if (n->GetChildren()) {
      n = n->GetFirstChild();
      ++depth;
      continue;
    }
    leaves_->AddOfClass(noCaption, cls)->SetLink(n);
    for (;;) {  // up to the next node in depth-first order that lies below the tree
      if (TNodrel* sibling = n->GetNextSibling()) {
        n = sibling;
        break;
      }
      n = n->GetParent();
      --depth;
      if (n == tree_) return;
    }
  }
}

}  // namespace nodrel
