/*
 * Shows a tree of text nodes in a QTreeWidget and lets a program build and change it through node
 * objects. TTreeNodes owns the nodes and the widget owns the matching items: a node points at its
 * item, and the item carries the node's address in its data, which NodeOf reads back. Additions
 * meet in Make, while Delete and Clear must take away both halves in the right order. A selection
 * change in the widget reaches SelectionChanged, which hands the selected node to OnChange. The
 * inner view reads the tree view's settings when it paints lines and buttons.
 */
#include "vcl/comctrls.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "qt_support.h"

namespace vcl {

VCL_PUBLISHED(TTreeNodes)
VCL_PUBLISHED(
    TTreeView,
    vcl::Prop("HideSelection", &TTreeView::GetHideSelection, &TTreeView::SetHideSelection)
        .Default(1),
    vcl::Prop("Indent", &TTreeView::GetIndent, &TTreeView::SetIndent),
    vcl::Prop("OnChange", &TTreeView::OnChange),
    vcl::Prop("ReadOnly", &TTreeView::GetReadOnly, &TTreeView::SetReadOnly).Default(0),
    vcl::Prop("ShowButtons", &TTreeView::GetShowButtons, &TTreeView::SetShowButtons).Default(1),
    vcl::Prop("ShowLines", &TTreeView::GetShowLines, &TTreeView::SetShowLines).Default(1),
    vcl::Prop("ShowRoot", &TTreeView::GetShowRoot, &TTreeView::SetShowRoot).Default(1))

namespace {
// The data role under which an item keeps the address of its TTreeNode. It lies above
// Qt::UserRole, so it does not collide with Qt's own roles.
constexpr int kNodeRole = Qt::UserRole + 1;
}

// ---- TTreeNode ------------------------------------------------------------------------------

std::string TTreeNode::GetText() const { return qt::FromQt(item_->text(0)); }
void TTreeNode::SetText(const std::string& text) { item_->setText(0, qt::ToQt(text)); }
TTreeNode* TTreeNode::GetParent() const { return owner_->NodeOf(item_->parent()); }
int TTreeNode::Count() const { return item_->childCount(); }
// Looks among the direct children; an index out of range gives nullptr, where TTreeNodes::GetItem
// raises EListError.
TTreeNode* TTreeNode::GetItem(int index) const {
  if (index < 0 || index >= item_->childCount()) return nullptr;
  return owner_->NodeOf(item_->child(index));
}
// The place among the siblings. A top-level item has no parent item, so the widget itself is
// asked.
int TTreeNode::GetIndex() const {
  if (QTreeWidgetItem* parent = item_->parent()) return parent->indexOfChild(item_);
  return item_->treeWidget()->indexOfTopLevelItem(item_);
}
// Counts the ancestors: 0 for a top-level node, 2 for a grandchild of one.
int TTreeNode::Level() const {
  int level = 0;
  for (QTreeWidgetItem* p = item_->parent(); p != nullptr; p = p->parent()) ++level;
  return level;
}
bool TTreeNode::GetExpanded() const { return item_->isExpanded(); }
void TTreeNode::SetExpanded(bool expanded) { item_->setExpanded(expanded); }
bool TTreeNode::GetSelected() const { return item_->isSelected(); }
// Qt refuses to open the editor on an item without ItemIsEditable, so in a read-only tree this has
// no effect.
void TTreeNode::EditText() { item_->treeWidget()->editItem(item_, 0); }

// ---- TTreeNodes -----------------------------------------------------------------------------

TTreeNodes::TTreeNodes(TTreeView* owner) : owner_(owner) {}
TTreeNodes::~TTreeNodes() = default;

// The way back from Qt's items to nodes. A null item gives nullptr, which is how the parent of a
// top-level node comes out as nullptr.
TTreeNode* TTreeNodes::NodeOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  return static_cast<TTreeNode*>(item->data(0, kNodeRole).value<void*>());
}

// Adds a node as the last child of parentItem, or as the last top-level node when that is null.
// Item and node are held by unique_ptrs until both are complete, so an exception on the way leaves
// the tree as it was.
TTreeNode* TTreeNodes::Make(QTreeWidgetItem* parentItem, const std::string& text, void* data) {
  QTreeWidget* view = owner_->View();
  auto item = std::make_unique<QTreeWidgetItem>(QStringList{qt::ToQt(text)});
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!owner_->readOnly_) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  std::unique_ptr<TTreeNode> node(new TTreeNode(this, item.get()));
  node->data_ = data;
  // Set before the item joins the view, so that NodeOf works for the item from the moment it is in
  // the tree.
  item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node.get())));
  // Makes the room now, so that the push_back below cannot throw once the view holds the item;
  // otherwise an item could stay behind pointing at a destroyed node.
  nodes_.reserve(nodes_.size() + 1);
  if (parentItem != nullptr)
    parentItem->addChild(item.get());
  else
    view->addTopLevelItem(item.get());
  (void)item.release();  // the view owns it now
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) {
  return AddObject(sibling, text, nullptr);
}
// The sibling serves only to find the parent: the new node goes to the end of that level, not next
// to the sibling. A null sibling means the top level.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const std::string& text, void* data) {
  return Make(sibling != nullptr ? sibling->item_->parent() : nullptr, text, data);
}
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
  return AddChildObject(parent, text, nullptr);
}
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& text, void* data) {
  return Make(parent != nullptr ? parent->item_ : nullptr, text, data);
}

// Destroys the nodes of an item and of its whole subtree, children first. The items must still
// exist, since they are walked to find the nodes, and they are left for the caller to delete.
void TTreeNodes::Forget(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
  TTreeNode* node = NodeOf(item);
  std::erase_if(nodes_, [node](const std::unique_ptr<TTreeNode>& n) { return n.get() == node; });
}

// Ignores null and nodes that belong to another tree.
void TTreeNodes::Delete(TTreeNode* node) {
  if (node == nullptr || node->owner_ != this) return;
  QTreeWidgetItem* item = node->item_;
  const bool wasSelected = item->isSelected();
  // Clearing the selection runs OnChange, so it happens while the node still exists; after Forget
  // the item's data holds a stale address.
  if (wasSelected) owner_->View()->clearSelection();
  Forget(item);
  delete item;  // with its children
}

void TTreeNodes::Clear() {
  QTreeWidget* view = owner_->View();
  if (view == nullptr) return;
  // Makes GetSelection answer nullptr until the end, so an OnChange set off from here is not given
  // a node that is about to go.
  owner_->clearing_ = true;
  try {
    view->clearSelection();
  } catch (...) {
    owner_->clearing_ = false;
    throw;
  }
  view->clear();
  view->setCurrentItem(nullptr);
  // The nodes go last: as long as the view has items, their data points at these nodes.
  nodes_.clear();
  owner_->clearing_ = false;
}

// Counts the nodes at every depth, whereas TTreeNode::Count takes in direct children alone.
int TTreeNodes::Count() const { return static_cast<int>(nodes_.size()); }

// Indexes the nodes in tree order, each parent before its children, by stepping an iterator from
// the top, so the cost grows with the index. nodes_ cannot be indexed instead, being in order of
// creation: after adding A, B and then A1 under A, index 1 is A1, while nodes_[1] is B.
TTreeNode* TTreeNodes::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(res::SListIndexError, index));
  QTreeWidgetItemIterator it(owner_->View());
  for (int i = 0; i < index; ++i) ++it;
  return NodeOf(*it);
}

TTreeNode* TTreeNodes::GetFirstNode() const {
  QTreeWidget* view = owner_->View();
  return view != nullptr && view->topLevelItemCount() > 0 ? NodeOf(view->topLevelItem(0)) : nullptr;
}

// ---- TTreeView ------------------------------------------------------------------------------

namespace {
// Highlights a selected node's label only, not the rest of its row.
class TLabelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // A filled copy of the option, needed for the text and font to measure; the base class is
    // given the narrowed one.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
    // The style's text margin on either side, and a pixel of slack against eliding.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 2;
    QStyleOptionViewItem label(option);
    // With 40 pixels of text and a style margin of 2, margin is 4 and the label 48 wide; in a row
    // of 30 it stays at 30.
    label.rect.setWidth(
        std::min(option.rect.width(), opt.fontMetrics.horizontalAdvance(opt.text) + 2 * margin));
    QStyledItemDelegate::paint(painter, label, index);
  }
};
}  // namespace

// Draws the classic dotted lines between nodes and the boxed buttons.
class TTreeView::TView : public QTreeWidget {
 public:
  // The delegate is made a child of the view because setItemDelegate does not take ownership.
  explicit TView(TTreeView* tree) : tree_(tree) { setItemDelegate(new TLabelDelegate(this)); }

 protected:
  // Paints the strip left of a row's label, one column of indentation() pixels per level. Each row
  // draws its own piece of the lines, and the pieces join up from row to row.
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override {
    // The row's selection does not reach into the lines.
    painter->fillRect(rect, palette().brush(QPalette::Base));
    const bool top = !index.parent().isValid();
    // Without root decoration the top level has no column of its own, so it gets neither lines nor
    // a button.
    if (top && !rootIsDecorated()) return;
    const int indent = indentation();
    // QRect::right() is the last pixel inside, hence the + 1. With an indent of 20 and a strip
    // from 0 to 39, x is 20 and the centre cx is 30.
    const int x = rect.right() + 1 - indent;  // this node's own column
    const int cx = x + indent / 2;
    const int cy = rect.top() + rect.height() / 2;
    painter->save();
    if (tree_->showLines_) {
      QPen pen(palette().color(QPalette::Mid));
      pen.setStyle(Qt::DotLine);
      painter->setPen(pen);
      const bool hasNext = index.sibling(index.row() + 1, 0).isValid();
      const bool first = top && index.row() == 0;
      // Runs up to the row above, except on the very first top-level row, and down past the centre
      // only if a sibling follows.
      painter->drawLine(cx, first ? cy : rect.top(), cx, hasNext ? rect.bottom() : cy);
      painter->drawLine(cx, cy, x + indent - 2, cy);
      // Walks the ancestors outwards, one column to the left each time. An ancestor with a later
      // sibling needs its line carried through this row to reach that sibling.
      int ax = x - indent;
      for (QModelIndex a = index.parent(); a.isValid(); a = a.parent(), ax -= indent) {
        // An undecorated top level has no column to draw in.
        if (!a.parent().isValid() && !rootIsDecorated()) break;
        if (a.sibling(a.row() + 1, 0).isValid())
          painter->drawLine(ax + indent / 2, rect.top(), ax + indent / 2, rect.bottom());
      }
    }
    if (tree_->showButtons_ && model()->hasChildren(index)) {
      const QRect box(cx - 4, cy - 4, 8, 8);
      painter->setPen(palette().color(QPalette::Dark));
      painter->fillRect(box, palette().color(QPalette::Base));
      painter->drawRect(box);
      painter->setPen(palette().color(QPalette::Text));
      painter->drawLine(cx - 2, cy, cx + 2, cy);
      // The upright stroke turns the minus into a plus while the node is collapsed.
      if (!isExpanded(index)) painter->drawLine(cx, cy - 2, cx, cy + 2);
    }
    painter->restore();
  }

 private:
  TTreeView* tree_;
};

TTreeView::TTreeView(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TTreeNodes>(this)) {
  // SetWidget has to come before the calls that follow it, since they reach the view through
  // Widget(). The signal is connected last, so nothing during set-up runs SelectionChanged.
  auto* view = new TView(this);
  view->setHeaderHidden(true);
  view->setColumnCount(1);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  view->setUniformRowHeights(true);
  view->setExpandsOnDoubleClick(true);
  SetWidget(view);
  SetBounds(0, 0, 121, 97);
  SetIndent(indent_);
  ApplyPalette();
  QObject::connect(view, &QTreeWidget::itemSelectionChanged, view, [this] { SelectionChanged(); });
}

TTreeView::~TTreeView() {
  MarkDestroying();
  if (QTreeWidget* view = View()) {
    // Cuts the signals first, so that emptying the view cannot call into a tree view that is being
    // destroyed. items_ is still alive here and outlasts the items.
    QObject::disconnect(view, nullptr, nullptr, nullptr);
    view->clear();
  }
}

QTreeWidget* TTreeView::View() const { return static_cast<QTreeWidget*>(Widget()); }

TTreeNode* TTreeView::GetSelection() const {
  QTreeWidget* view = View();
  if (view == nullptr || clearing_) return nullptr;
  const QList<QTreeWidgetItem*> selected = view->selectedItems();
  return selected.isEmpty() ? nullptr : items_->NodeOf(selected.front());
}

// Null clears the selection. A node of another tree raises EInvalidOperation before anything
// changes.
void TTreeView::SetSelected(TTreeNode* node) {
  QTreeWidget* view = View();
  if (view == nullptr) return;
  if (node == nullptr) {
    view->clearSelection();
    return;
  }
  if (node->Owner() != items_.get()) throw EInvalidOperation("The node is not in this tree view");
  view->setCurrentItem(node->Item());
  node->Item()->setSelected(true);
}

void TTreeView::SelectionChanged() {
  TTreeNode* node = GetSelection();
  Fire([&] {
    if (OnChange) OnChange(this, node);
  });
}

void TTreeView::FontChanged() {
  TWinControl::FontChanged();
  ApplyPalette();  // the hidden selection's text follows the font's colour
}

void TTreeView::SetHideSelection(bool hide) {
  hideSelection_ = hide;
  ApplyPalette();
}

// Sets the selection colours for when the view is inactive. To hide the selection it takes the
// plain background and text colours, otherwise the active ones. Active colours are only read, so
// it can be run again at any time.
void TTreeView::ApplyPalette() {
  QTreeWidget* view = View();
  if (view == nullptr) return;
  QPalette palette = view->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    const QColor active = palette.color(QPalette::Active, role);
    const QColor inactive =
        hideSelection_
            ? palette.color(QPalette::Active,
                            role == QPalette::Highlight ? QPalette::Base : QPalette::Text)
            : active;
    palette.setColor(QPalette::Inactive, role, inactive);
  }
  view->setPalette(palette);
}

// A negative indent becomes 0; the value is kept even when there is no view.
void TTreeView::SetIndent(int32_t indent) {
  indent_ = std::max(0, indent);
  if (QTreeWidget* view = View()) view->setIndentation(indent_);
}

void TTreeView::SetShowLines(bool show) {
  showLines_ = show;
  if (QTreeWidget* view = View()) view->viewport()->update();
}

void TTreeView::SetShowButtons(bool show) {
  showButtons_ = show;
  if (QTreeWidget* view = View()) view->viewport()->update();
}

void TTreeView::SetShowRoot(bool show) {
  showRoot_ = show;
  if (QTreeWidget* view = View()) view->setRootIsDecorated(show);
}

// Editability is a flag on the items, so existing ones are switched here, and Make gives new ones
// the flag according to readOnly_.
void TTreeView::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  QTreeWidget* view = View();
  if (view == nullptr) return;
  for (QTreeWidgetItemIterator it(view); *it != nullptr; ++it) {
    Qt::ItemFlags flags = (*it)->flags();
    (*it)->setFlags(readOnly ? flags & ~Qt::ItemIsEditable : flags | Qt::ItemIsEditable);
  }
}

// Scales the indent to the nearest pixel: 19 at 120/96 is (2280 + 48) / 96 = 24.
void TTreeView::ChangeScale(int num, int den) {
  TWinControl::ChangeScale(num, den);
  if (den != 0 && num != den)
    SetIndent(static_cast<int32_t>((int64_t{indent_} * num + den / 2) / den));
}

}  // namespace vcl
