/*
 * Shows a tree of items in a tree view and rebuilds the whole view after a change made here
 * instead of patching it. shown_ maps the items on view to their nodes and removed_ keeps the
 * branches taken out; both hold plain pointers, so the items are watched and NodeDestroyed drops
 * those that die elsewhere. CreateNodrelEdit sets the tree before it calls RefreshDeptsTree, which
 * reads it. Button presses end in AddItem or Button1Click, which change the tree, rebuild the view
 * and then notify the designer.
 */
#include <memory>

#include "nodrel/classlist.h"
#include "nodreled/nodreled.h"

namespace nodreled {

// The layout finds controls and handlers by these strings, so renaming a member means keeping the
// string or changing the layout with it.
VCL_PUBLISHED(TNodrelEdit, vcl::Field("DeptsTree", &TNodrelEdit::DeptsTree),
              vcl::Field("DeptList", &TNodrelEdit::DeptList),
              vcl::Field("Panel1", &TNodrelEdit::Panel1), vcl::Field("Add", &TNodrelEdit::Add),
              vcl::Field("Button2", &TNodrelEdit::Button2),
              vcl::Field("Button1", &TNodrelEdit::Button1),
              vcl::Field("Header1", &TNodrelEdit::Header1),
              vcl::Field("Closebtn", &TNodrelEdit::Closebtn),
              vcl::Method("AddClick", &TNodrelEdit::AddClick),
              vcl::Method("Button2Click", &TNodrelEdit::Button2Click),
              vcl::Method("Button1Click", &TNodrelEdit::Button1Click),
              vcl::Method("DeptListDblClick", &TNodrelEdit::DeptListDblClick),
              vcl::Method("DeptsTreeChange", &TNodrelEdit::DeptsTreeChange),
              vcl::Method("ClosebtnClick", &TNodrelEdit::ClosebtnClick),
              vcl::Method("Header1Sized", &TNodrelEdit::Header1Sized))

TNodrelEdit* NodrelEdit = nullptr;

using nodrel::TNodrel;

TNodrelEdit::TNodrelEdit(vcl::TComponent* owner) : vcl::TForm(owner) {
  vcl::InitInheritedComponent(this, vcl::TForm::StaticClass());
}

TNodrelEdit::~TNodrelEdit() {
  Destroying();  // no handler runs while the controls go
  // Must come before ReleaseRemoved: a watched branch deleted there would call NodeDestroyed,
  // which erases from removed_ while the loop is walking it.
  nodrel::UnwatchAll(this);
  ReleaseRemoved();
}

void TNodrelEdit::ReleaseRemoved() noexcept {
  for (TNodrel* branch : removed_) {
    if (branch->GetCollection() != nullptr) continue;  // put back into a tree: not ours now
    if (FormDesigner) {
      try {
        auto* selected = dynamic_cast<TNodrel*>(FormDesigner->GetSelection());
        // Climbs from the designer's selection towards the root. With Cafe selected inside the
        // removed Groceries, the second step meets the branch and the selection is cleared before
        // the delete.
        for (; selected != nullptr && selected != branch; selected = selected->GetCollection()) {
        }
        if (selected == branch) FormDesigner->SelectComponent(nullptr);
      } catch (...) {  // a designer failing here cannot stop the window from going
      }
    }
    delete branch;
  }
  removed_.clear();
}

// Swaps the watch only; the view keeps its old nodes until RefreshDeptsTree runs.
void TNodrelEdit::SetEditedCollection(TNodrel* tree) {
  if (EditedCollection != nullptr) nodrel::UnwatchNode(EditedCollection, this);
  EditedCollection = tree;
  nodrel::WatchNode(tree, this);
}

// One item can play several parts, so a removed branch is dropped from removed_ first and the
// checks for the tree and for a shown item still follow.
void TNodrelEdit::NodeDestroyed(TNodrel* node) noexcept {
  std::erase(removed_, node);
  if (node == EditedCollection) {
    // The tree is going: forget it and everything shown of it, and close.
    EditedCollection = nullptr;
    for (auto& [item, shown] : shown_) {
      if (item != node) nodrel::UnwatchNode(item, this);
      // Cleared before the view is emptied, so that a change event fired by Clear, or a node left
      // by a failed Clear, yields no item through ItemOf.
      shown->SetData(nullptr);
    }
    shown_.clear();
    try {
      DeptsTree->GetItems()->Clear();
      Close();
    } catch (...) {  // the view is empty of items either way: nothing left to follow
    }
    return;
  }
  auto it = shown_.find(node);
  if (it == shown_.end()) return;
  // The node itself stays on view until the next rebuild; with null data, presses on it find no
  // item.
  it->second->SetData(nullptr);
  shown_.erase(it);
}

TNodrel* TNodrelEdit::ItemOf(const vcl::TTreeNode* node) const {
  return node != nullptr ? static_cast<TNodrel*>(node->GetData()) : nullptr;
}

void TNodrelEdit::RefreshDeptsTree() {
  // Ends the watch on items that have left the tree since the last rebuild, such as the children
  // of a deleted branch.
  for (auto& [item, shown] : shown_) nodrel::UnwatchNode(item, this);
  shown_.clear();
  // Shown items may have been the removed branches or the tree itself, watched for their own
  // sake too.
  for (TNodrel* branch : removed_) nodrel::WatchNode(branch, this);
  nodrel::WatchNode(EditedCollection, this);
  vcl::TTreeNodes* nodes = DeptsTree->GetItems();
  nodes->Clear();
  if (EditedCollection == nullptr) return;
  // Depth first without recursion: trees may be deeper than the stack.
  struct TFrame {
    TNodrel* item;
    vcl::TTreeNode* node;
    int next;
  };
  // The null node marks the tree itself, which is not shown: its items become top-level nodes.
  std::vector<TFrame> stack{{EditedCollection, nullptr, 0}};
  while (!stack.empty()) {
    TFrame& top = stack.back();
    // Each frame remembers its next child. For Groceries > Bakery, Cafe, index 0 gives Bakery, 1
    // gives Cafe, and 2 gives null, which pops the frame and resumes its parent.
    TNodrel* child = top.item->GetItem(top.next++);
    if (child == nullptr) {
      stack.pop_back();
      continue;
    }
    vcl::TTreeNode* parentNode = top.node;
    vcl::TTreeNode* node = parentNode == nullptr
                               ? nodes->AddObject(nullptr, child->ClassName(), child)
                               : nodes->AddChildObject(parentNode, child->ClassName(), child);
    shown_[child] = node;
    nodrel::WatchNode(child, this);
    // May reallocate the stack and leave top dangling, so nothing may use top after this.
    stack.push_back({child, node, 0});
  }
}

void TNodrelEdit::AddItem(bool asChild) {
  const int32_t line = DeptList->GetItemIndex();
  if (line != -1 && EditedCollection != nullptr) {
    // With nothing selected, both kinds of add append to the tree itself.
    TNodrel* receiver = EditedCollection;
    if (vcl::TTreeNode* selected = DeptsTree->GetSelection()) {
      TNodrel* item = ItemOf(selected);
      // A node whose item was destroyed meanwhile receives nothing.
      receiver = item == nullptr ? nullptr : asChild ? item : item->GetCollection();
    }
    if (receiver != nullptr) {
      // The class name serves as the new item's caption as well.
      const std::string className = DeptList->GetItems()->Get(line);
      receiver->BeginUpdate();
      try {
        receiver->Add(className, className);
      } catch (...) {
        // Closes the batch on failure too; the rethrow then skips both the rebuild and Modified.
        receiver->EndUpdate();
        throw;
      }
      receiver->EndUpdate();
      RefreshDeptsTree();
    }
  }
  if (FormDesigner) FormDesigner->Modified();
}

void TNodrelEdit::AddClick(vcl::TObject*) { AddItem(false); }

void TNodrelEdit::Button2Click(vcl::TObject*) { AddItem(true); }

void TNodrelEdit::Button1Click(vcl::TObject*) {
  if (TNodrel* item = ItemOf(DeptsTree->GetSelection())) {
    // Makes room first, so that push_back cannot throw once the item is out of the tree and has no
    // other owner.
    removed_.reserve(removed_.size() + 1);
    item->SetNodrel(nullptr);
    removed_.push_back(item);
    nodrel::WatchNode(item, this);
    RefreshDeptsTree();
  }
  if (FormDesigner) FormDesigner->Modified();
}

void TNodrelEdit::DeptListDblClick(vcl::TObject* Sender) { AddClick(Sender); }

void TNodrelEdit::DeptsTreeChange(vcl::TObject*, vcl::TTreeNode* Node) {
  // A change without a node (the view being emptied, say) selects nothing in the designer.
  if (Node == nullptr || Node != DeptsTree->GetSelection() || !FormDesigner) return;
  if (TNodrel* item = ItemOf(Node)) FormDesigner->SelectComponent(item);
}

void TNodrelEdit::ClosebtnClick(vcl::TObject*) { Close(); }

void TNodrelEdit::Header1Sized(vcl::TObject*, int32_t ASection, int32_t AWidth) {
  if (ASection == 0) DeptsTree->SetWidth(AWidth);
}

TNodrelEdit* CreateNodrelEdit(TNodrel* tree, vcl::IFormDesignerRef designer) {
  if (tree == nullptr) throw nodrel::ENodrelError("No tree to edit");
  auto form = std::make_unique<TNodrelEdit>(&vcl::Application());
  form->SetText("Editing TNodrel");
  form->SetEditedCollection(tree);
  form->FormDesigner = std::move(designer);
  // The class list stays locked while it is copied, so both the normal and the failing path below
  // must unlock it.
  vcl::TList* classes = nodrel::LockNodrelClassList();
  try {
    for (int i = 0; i < classes->Count(); ++i)
      form->DeptList->GetItems()->Add(nodrel::ClassAt(*classes, i)->ClassName());
  } catch (...) {
    nodrel::UnLockNodrelClassList();
    throw;
  }
  nodrel::UnLockNodrelClassList();
  form->RefreshDeptsTree();
  return form.release();
}

void EditNodrel(TNodrel* tree, vcl::IFormDesignerRef designer) {
  // Read before std::move empties designer.
  const bool modeless = designer != nullptr;
  TNodrelEdit* form = CreateNodrelEdit(tree, std::move(designer));
  if (modeless) {
    form->Show();
    return;
  }
  try {
    form->ShowModal();
  } catch (...) {
    delete form;
    throw;
  }
  // Unless the application destroyed its forms meanwhile, the window goes now.
  vcl::TApplication& app = vcl::Application();
  // Compares addresses without reading through form, which may already be gone.
  for (int i = 0; i < app.ComponentCount(); ++i)
    if (app.GetComponent(i) == form) {
      delete form;
      break;
    }
}

}  // namespace nodreled
