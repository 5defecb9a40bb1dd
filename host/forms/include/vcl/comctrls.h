// Tree views: TTreeView with its nodes (TTreeNodes, TTreeNode).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/controls.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace vcl {

class TTreeNodes;
class TTreeView;

// One line of a tree view: text, a data reference of the application's, children.
class TTreeNode {
 public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  // The label.
  //@{
  std::string GetText() const;
  void SetText(const std::string& text);
  //@}
  // The application's reference (not owned; nullptr at first).
  //@{
  void* GetData() const noexcept { return data_; }
  void SetData(void* data) noexcept { data_ = data; }
  //@}
  TTreeNode* GetParent() const;         // nullptr for a top-level node
  int Count() const;                    // children
  TTreeNode* GetItem(int index) const;  // nullptr outside 0..Count-1
  int GetIndex() const;                 // among its siblings
  int Level() const;                    // 0 for a top-level node
  // Whether the children show.
  //@{
  bool GetExpanded() const;
  void SetExpanded(bool expanded);
  //@}
  bool GetSelected() const;  // the view's selection is this node
  // Starts editing the label in place.
  void EditText();
  TTreeNodes* Owner() const noexcept { return owner_; }     // the nodes this one belongs to
  QTreeWidgetItem* Item() const noexcept { return item_; }  // the Qt item showing the node

 private:
  friend class TTreeNodes;
  TTreeNode(TTreeNodes* owner, QTreeWidgetItem* item) : owner_(owner), item_(item) {}
  TTreeNodes* owner_;
  QTreeWidgetItem* item_;
  void* data_ = nullptr;
};

// The nodes of a tree view, which owns them.
class TTreeNodes : public TPersistent {
  VCL_CLASS(TTreeNodes, TPersistent)
 public:
  explicit TTreeNodes(TTreeView* owner);  // made by owner, for owner
  ~TTreeNodes() override;

  // Removes every node; the selection goes with them.
  void Clear();
  // A new last sibling of sibling (a top-level node when sibling is nullptr).
  TTreeNode* Add(TTreeNode* sibling, const std::string& text);
  TTreeNode* AddObject(TTreeNode* sibling, const std::string& text, void* data);  // with data
  // A new last child of parent (a top-level node when parent is nullptr).
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  TTreeNode* AddChildObject(TTreeNode* parent, const std::string& text, void* data);  // with data
  // Removes node with its descendants.
  void Delete(TTreeNode* node);
  // Every node, depth first.
  int Count() const;
  TTreeNode* GetItem(int index) const;                  // EListError outside 0..Count-1
  TTreeNode* GetFirstNode() const;                      // the first top-level node, or nullptr
  TTreeView* Owner() const noexcept { return owner_; }  // the view
  // The node of a Qt item of this view, or nullptr.
  TTreeNode* NodeOf(const QTreeWidgetItem* item) const;

 private:
  friend class TTreeNode;
  TTreeNode* Make(QTreeWidgetItem* parentItem, const std::string& text, void* data);
  void Forget(QTreeWidgetItem* item);
  TTreeView* owner_;
  std::vector<std::unique_ptr<TTreeNode>> nodes_;
};

// The selected node changed; Node is the new selection, or nullptr when nothing is selected.
VCL_EVENT(TTVChangedEvent, void(TObject* Sender, TTreeNode* Node));

// A tree of labelled nodes, one of them selected at most.
class TTreeView : public TWinControl {
  VCL_CLASS(TTreeView, TWinControl)
 public:
  explicit TTreeView(TComponent* owner);  // empty, owned by owner (may be nullptr)
  ~TTreeView() override;

  TTreeNodes* GetItems() const noexcept { return items_.get(); }  // the nodes, owned by the view
  // The selected node, or nullptr.
  TTreeNode* GetSelection() const;
  TTreeNode* GetSelected() const { return GetSelection(); }  // the same as GetSelection
  void SetSelected(TTreeNode* node);                         // nullptr selects nothing
  // Keeps the selection highlighted while the view does not have the focus when false.
  //@{
  bool GetHideSelection() const noexcept { return hideSelection_; }
  void SetHideSelection(bool hide);
  //@}
  // How far a level is indented, in pixels (19 at first; negative is taken as 0).
  //@{
  int32_t GetIndent() const noexcept { return indent_; }
  void SetIndent(int32_t indent);
  //@}
  // Lines joining the nodes, expand buttons beside nodes with children, and both for the
  // top-level nodes too; all true at first.
  //@{
  bool GetShowLines() const noexcept { return showLines_; }
  void SetShowLines(bool show);
  bool GetShowButtons() const noexcept { return showButtons_; }
  void SetShowButtons(bool show);
  bool GetShowRoot() const noexcept { return showRoot_; }
  void SetShowRoot(bool show);
  //@}
  // False lets the user edit labels in place (a click on the selected node, or F2).
  //@{
  bool GetReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool readOnly);
  //@}
  TTVChangedEvent OnChange;  // the selection changed

  void ChangeScale(int num, int den) override;  // the indent scales too
  QTreeWidget* View() const;                    // the Qt widget (Widget as a tree widget)

 protected:
  void FontChanged() override;  // the hidden selection's text follows the font's colour

 private:
  class TView;
  friend class TTreeNodes;
  void SelectionChanged();
  void ApplyPalette();

  std::unique_ptr<TTreeNodes> items_;
  bool hideSelection_ = true;
  int32_t indent_ = 19;
  bool showLines_ = true;
  bool showButtons_ = true;
  bool showRoot_ = true;
  bool readOnly_ = false;
  bool clearing_ = false;
};

}  // namespace vcl
