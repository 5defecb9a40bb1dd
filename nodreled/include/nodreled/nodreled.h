// Unit nodreled: the tree editor window.
//
// TNodrelEdit shows one tree in a tree view beside the list of registered item classes (the item
// class list as it was when the window opened); "Add", "Add as Child" and "Delete" change the
// tree, and a designer, when there is one, hears of every press and of every selection.
#pragma once

#include <unordered_map>
#include <vector>

#include "nodrel/node.h"
#include "nodrel/watch.h"
#include "vcl/comctrls.h"
#include "vcl/designintf.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

namespace nodreled {

// The tree editor window (class list, tree view and buttons); its controls are the components
// of its stored layout, owned by the window.
class TNodrelEdit : public vcl::TForm, private nodrel::TNodeWatcher {
  VCL_CLASS(TNodrelEdit, vcl::TForm)
 public:
  // Builds the window from its stored layout TNODRELEDIT.
  explicit TNodrelEdit(vcl::TComponent* owner);
  // Releases the designer and frees the branches removed with "Delete" that nobody took over
  // (asking the designer to select nothing first when its selection lies in one).
  ~TNodrelEdit() override;

  vcl::TTreeView* DeptsTree = nullptr;  // the tree's items, by class name
  vcl::TListBox* DeptList = nullptr;    // the item classes that can be added
  vcl::TPanel* Panel1 = nullptr;        // holds the buttons
  vcl::TButton* Add = nullptr;          // "Add"
  vcl::TButton* Button2 = nullptr;      // "Add as Child"
  vcl::TButton* Button1 = nullptr;      // "Delete"
  vcl::THeader* Header1 = nullptr;      // the columns' titles; its first section sizes DeptsTree
  vcl::TButton* Closebtn = nullptr;     // "Close"
  // The tree being edited (not owned); nullptr once it was destroyed while the window was open.
  nodrel::TNodrel* EditedCollection = nullptr;
  vcl::IFormDesignerRef FormDesigner;  // told of every change and selection; may be empty

  // Rebuilds DeptsTree from EditedCollection: a node per item below it, showing the item's
  // class name, with the item as its data.
  void RefreshDeptsTree();
  // Sets the tree (watched, so that its destruction empties the window and closes it).
  void SetEditedCollection(nodrel::TNodrel* tree);
  // Branches removed with "Delete" and kept until the window goes.
  const std::vector<nodrel::TNodrel*>& RemovedBranches() const noexcept { return removed_; }

  // ---- Handlers, bound by name through the layout ----
  // "Add": an item of the class selected in DeptList beside the selected item (at the end of the
  // tree without a selection); nothing without a class. Then tells the designer Modified.
  void AddClick(vcl::TObject* Sender);
  // "Add as Child": the same, as the last child of the selected item.
  void Button2Click(vcl::TObject* Sender);
  // "Delete": takes the selected item's branch out of the tree into RemovedBranches, then tells
  // the designer Modified.
  void Button1Click(vcl::TObject* Sender);
  void DeptListDblClick(vcl::TObject* Sender);  // as AddClick
  // Selects the node's item in the designer, when there is one.
  void DeptsTreeChange(vcl::TObject* Sender, vcl::TTreeNode* Node);
  void ClosebtnClick(vcl::TObject* Sender);  // closes the window
  // The first section's new width becomes DeptsTree's width.
  void Header1Sized(vcl::TObject* Sender, int32_t ASection, int32_t AWidth);

 private:
  void AddItem(bool asChild);
  nodrel::TNodrel* ItemOf(const vcl::TTreeNode* node) const;
  void NodeDestroyed(nodrel::TNodrel* node) noexcept override;
  void ReleaseRemoved() noexcept;

  std::vector<nodrel::TNodrel*> removed_;
  std::unordered_map<nodrel::TNodrel*, vcl::TTreeNode*> shown_;
};

// Never assigned: the windows belong to the application object.
extern TNodrelEdit* NodrelEdit;

// Opens a new editor window on tree. With a designer it is shown modeless, stays and EditNodrel
// returns at once; without one it is modal and destroyed before EditNodrel returns. Raises
// ENodrelError without a tree.
void EditNodrel(nodrel::TNodrel* tree, vcl::IFormDesignerRef designer);
// The window EditNodrel shows, ready (caption, classes, tree view) but not shown, owned by the
// application object. Nothing is left when it fails.
TNodrelEdit* CreateNodrelEdit(nodrel::TNodrel* tree, vcl::IFormDesignerRef designer);

}  // namespace nodreled
