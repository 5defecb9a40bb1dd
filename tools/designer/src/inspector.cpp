/*
 * Shows an object's published properties as tree rows, each backed by a property editor that
 * editors_ holds under the row's pointer. Inspect rebuilds the rows, Expand adds sub-rows on
 * demand, and the delegate opens a TValueEditor whose text goes back through Commit. Commit and
 * Edit raise busy_ while a property editor runs, because its code may ask for another object to be
 * shown. Such a request is parked in the pending fields and carried out by Done, so the running
 * editor is not destroyed under itself.
 */
#include "inspector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "qtstrings.h"
#include "vcl/application.h"
#include "vcl/sysutils.h"

namespace designer {

namespace {

constexpr int kPopulatedRole = Qt::UserRole;  // sub-properties made

// The value an editor shows, or a marker when reading it fails.
std::string ShownValue(vcl::TPropertyEditor* editor) {
  try {
    return editor->GetVisualValue();
  } catch (const std::exception&) {
    return "(unreadable)";
  }
}

// Lists whose values are all there is: enumerations (Booleans among them) and set members.
bool FixedList(vcl::TPropertyEditor* editor) {
  return editor->GetPropType()->Kind == vcl::tkEnumeration ||
         editor->InheritsFrom(vcl::TSetElementProperty::StaticClass());
}

// What editing a value shows: a line or a drop-down list, and a "..." button for a dialog.
class TValueEditor : public QWidget {
 public:
  explicit TValueEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a background of its own, the cell's painted value would show through behind the
    // widgets.
    setAutoFillBackground(true);
  }
  QString Text() const {
    if (Combo != nullptr) return Combo->currentText();
    return Line != nullptr ? Line->text() : QString();
  }
  void SetText(const QString& text) {
    if (Combo != nullptr) {
      // A fixed list can only select one of its entries, so other text leaves the selection alone;
      // an editable one takes that text as well.
      const int at = Combo->findText(text);
      if (at >= 0) Combo->setCurrentIndex(at);
      if (Combo->isEditable()) Combo->setEditText(text);
    } else if (Line != nullptr) {
      Line->setText(text);
    }
  }
  QLineEdit* Line = nullptr;
  QComboBox* Combo = nullptr;
  QToolButton* Ellipsis = nullptr;
};

}  // namespace

// The tree, with its items reachable from model indexes.
class TInspectorTree : public QTreeWidget {
 public:
  using QTreeWidget::indexFromItem;
  using QTreeWidget::itemFromIndex;
  using QTreeWidget::QTreeWidget;
};

namespace {

class TValueDelegate : public QStyledItemDelegate {
 public:
  TValueDelegate(TObjectInspector* inspector, TInspectorTree* tree)
      : QStyledItemDelegate(tree), inspector_(inspector), tree_(tree) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const QTreeWidgetItem* row = tree_->itemFromIndex(index);
    vcl::TPropertyEditor* editor = inspector_->EditorOf(row);
    // Column 1 holds the value; the name in column 0 cannot be edited.
    if (editor == nullptr || index.column() != 1) return nullptr;
    vcl::TPropertyAttributes attributes;
    try {
      attributes = editor->GetAttributes();
    } catch (const std::exception&) {
      return nullptr;
    }
    const bool readOnly = attributes.Contains(vcl::paReadOnly);
    const bool dialog = attributes.Contains(vcl::paDialog);
    // A read-only value with a dialog still gets an editing widget, since its button is the way to
    // the dialog; the line beside it is then read-only.
    if (readOnly && !dialog) return nullptr;
    auto* w = new TValueEditor(parent);
    // A persistent index follows its row and turns invalid when the row is removed, which lets the
    // handlers below notice a rebuilt tree.
    const QPersistentModelIndex at(index);
    // The row is looked up again whenever the editing widget reports: the inspector may have
    // moved on to another object meanwhile.
    auto commit = [this, w = QPointer<TValueEditor>(w), at] {
      const QTreeWidgetItem* r = at.isValid() ? tree_->itemFromIndex(at) : nullptr;
      if (w == nullptr || r == nullptr || inspector_->EditorOf(r) == nullptr) return;
      // Compared as shown: an unchanged value keeps its bytes, whatever their encoding.
      if (w->Text() == ToQt(ShownValue(inspector_->EditorOf(r)))) return;
      inspector_->Commit(r, FromQt(w->Text()), true);
      // Commit may have rebuilt the tree and deleted the widget, so both are tested again. The
      // value is read back because the editor may have refused the text or stored it in another
      // form.
      if (w != nullptr && inspector_->EditorOf(r) != nullptr)
        w->SetText(ToQt(ShownValue(inspector_->EditorOf(r))));
    };
    if (attributes.Contains(vcl::paValueList) && !readOnly) {
      w->Combo = new QComboBox(w);
      // With a fixed list nothing can be typed; otherwise the entries are only suggestions.
      w->Combo->setEditable(!FixedList(editor));
      for (const std::string& v : inspector_->Values(row)) w->Combo->addItem(ToQt(v));
      w->layout()->addWidget(w->Combo);
      w->setFocusProxy(w->Combo);
      QObject::connect(w->Combo, &QComboBox::activated, w, commit);
    } else {
      w->Line = new QLineEdit(w);
      w->Line->setReadOnly(readOnly);
      w->Line->setFrame(false);
      // The limit is kept between 1 and 32767, QLineEdit's own default: 255 passes unchanged, 0
      // becomes 1 and 100000 becomes 32767.
      w->Line->setMaxLength(std::clamp(editor->GetEditLimit(), 1, 32767));
      w->layout()->addWidget(w->Line);
      w->setFocusProxy(w->Line);
      QObject::connect(w->Line, &QLineEdit::editingFinished, w, commit);
    }
    if (dialog) {
      w->Ellipsis = new QToolButton(w);
      w->Ellipsis->setObjectName("ellipsis");
      w->Ellipsis->setText("...");
      // If the button took the focus, the line would report editingFinished and commit its text
      // before the click arrives.
      w->Ellipsis->setFocusPolicy(Qt::NoFocus);
      w->layout()->addWidget(w->Ellipsis);
      QObject::connect(w->Ellipsis, &QToolButton::clicked, w, [this, at] {
        if (const QTreeWidgetItem* r = at.isValid() ? tree_->itemFromIndex(at) : nullptr)
          inspector_->Edit(r, true);
      });
    }
    return w;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* w = dynamic_cast<TValueEditor*>(editor)) w->SetText(index.data().toString());
  }

  // The view commits when the current row changes: only a changed text goes to the editor.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* w = dynamic_cast<TValueEditor*>(editor);
    const QTreeWidgetItem* row = tree_->itemFromIndex(index);
    if (w == nullptr || row == nullptr || (w->Line != nullptr && w->Line->isReadOnly())) return;
    // After a commit from the widget's own signal, RefreshValues has already updated the cell, so
    // the two texts agree and the value is not set twice.
    if (w->Text() != index.data().toString()) inspector_->Commit(row, FromQt(w->Text()), true);
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex&) const override {
    editor->setGeometry(option.rect);
  }

 private:
  TObjectInspector* inspector_;
  TInspectorTree* tree_;
};

}  // namespace

TObjectInspector::TObjectInspector(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(this)), tree_(new TInspectorTree(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  caption_->setObjectName("inspectorCaption");
  caption_->setMargin(3);
  layout->addWidget(caption_);
  layout->addWidget(tree_);
  tree_->setObjectName("inspectorTree");
  tree_->setColumnCount(2);
  tree_->setHeaderLabels({"Property", "Value"});
  tree_->setAlternatingRowColors(true);
  tree_->setRootIsDecorated(true);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                         QAbstractItemView::EditKeyPressed);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  tree_->header()->resizeSection(0, 140);
  tree_->header()->setStretchLastSection(true);
  tree_->setItemDelegate(new TValueDelegate(this, tree_));
  QObject::connect(tree_, &QTreeWidget::itemExpanded, this,
                   [this](QTreeWidgetItem* item) { Expand(item); });
  // The current row's value is open for editing, as in an inspector.
  QObject::connect(tree_, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                     if (current != nullptr && (current->flags() & Qt::ItemIsEditable))
                       tree_->editItem(current, 1);
                   });
}

TObjectInspector::~TObjectInspector() { Clear(); }

QTreeWidget* TObjectInspector::Tree() const noexcept { return tree_; }

void TObjectInspector::Clear() {
  // The rows go before their editors, so no row is left in the tree whose editor is gone.
  tree_->clear();
  editors_.clear();
  object_ = nullptr;
}

void TObjectInspector::Inspect(vcl::TPersistent* object, const std::string& caption) {
  if (busy_ > 0) {
    // Only the last request is kept: asking for A and then for B while busy shows B. The object is
    // not owned, so it must still exist when Done runs.
    pending_ = true;
    pendingObject_ = object;
    pendingCaption_ = caption;
    return;
  }
  Clear();
  caption_->setText(ToQt(caption));
  object_ = object;
  // With no object, the tree stays empty under the new caption.
  if (object == nullptr) return;
  vcl::GetComponentProperties(
      {object}, designer_,
      [this](std::unique_ptr<vcl::TPropertyEditor> editor) { AddRow(nullptr, std::move(editor)); });
}

void TObjectInspector::AddRow(QTreeWidgetItem* parent,
                              std::unique_ptr<vcl::TPropertyEditor> editor) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  vcl::TPropertyAttributes attributes;
  try {
    item->setText(0, ToQt(editor->GetName()));
    attributes = editor->GetAttributes();
  } catch (const std::exception&) {
    // An editor that fails here still gets a row, without a dialog or sub-properties and closed to
    // editing.
    attributes.Include(vcl::paReadOnly);
  }
  item->setText(1, ToQt(ShownValue(editor.get())));
  const bool readOnly = attributes.Contains(vcl::paReadOnly);
  // The same rule as in createEditor: a read-only value stays editable when it has a dialog, so
  // that its button can be reached.
  const bool editable = !readOnly || attributes.Contains(vcl::paDialog);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  if (readOnly) item->setForeground(1, tree_->palette().brush(QPalette::Disabled, QPalette::Text));
  if (attributes.Contains(vcl::paSubProperties))
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  editors_[item] = std::move(editor);
}

void TObjectInspector::Expand(QTreeWidgetItem* row) {
  vcl::TPropertyEditor* editor = EditorOf(row);
  if (editor == nullptr || row->data(0, kPopulatedRole).toBool()) return;
  // Marked before the editor runs, so that a second or nested call cannot add the sub-rows twice.
  // A failed attempt is not repeated either.
  row->setData(0, kPopulatedRole, true);
  try {
    editor->GetProperties(
        [this, row](std::unique_ptr<vcl::TPropertyEditor> sub) { AddRow(row, std::move(sub)); });
  } catch (...) {
    Report(std::current_exception(), true);
  }
  // Nothing came, so the arrow forced by AddRow is taken away again.
  if (row->childCount() == 0) row->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void TObjectInspector::RefreshValues() {
  for (const auto& [item, editor] : editors_)
    const_cast<QTreeWidgetItem*>(item)->setText(1, ToQt(ShownValue(editor.get())));
}

vcl::TPropertyEditor* TObjectInspector::EditorOf(const QTreeWidgetItem* row) const {
  const auto it = editors_.find(row);
  return it != editors_.end() ? it->second.get() : nullptr;
}

QTreeWidgetItem* TObjectInspector::FindRow(const std::string& path) {
  QTreeWidgetItem* row = nullptr;
  // Takes one name per pass. For "Style.Bold" the first pass has dot = 5 and looks for "Style",
  // the second has start = 6 and dot = 10 and looks for "Bold", and start = 11 ends the loop.
  for (size_t start = 0; start <= path.size();) {
    const size_t dot = std::min(path.find('.', start), path.size());
    const QString name = ToQt(path.substr(start, dot - start));
    if (row != nullptr) {
      // Called directly so that the children exist before they are counted, even if the row is
      // already open and setExpanded emits nothing. A call that follows from the signal returns at
      // the populated mark.
      Expand(row);
      row->setExpanded(true);
    }
    const int count = row != nullptr ? row->childCount() : tree_->topLevelItemCount();
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < count && found == nullptr; ++i) {
      QTreeWidgetItem* c = row != nullptr ? row->child(i) : tree_->topLevelItem(i);
      if (c->text(0).compare(name, Qt::CaseInsensitive) == 0) found = c;
    }
    if (found == nullptr) return nullptr;
    row = found;
    start = dot + 1;
  }
  return row;
}

std::string TObjectInspector::ValueText(const std::string& path) {
  const QTreeWidgetItem* row = FindRow(path);
  return row != nullptr ? FromQt(row->text(1)) : std::string();
}

std::vector<std::string> TObjectInspector::Values(const QTreeWidgetItem* row) const {
  std::vector<std::string> values;
  vcl::TPropertyEditor* editor = EditorOf(row);
  if (editor == nullptr) return values;
  try {
    editor->GetValues([&](const std::string& v) { values.push_back(v); });
    if (editor->GetAttributes().Contains(vcl::paSortList))
      std::stable_sort(
          values.begin(), values.end(),
          [](const std::string& a, const std::string& b) { return vcl::CompareText(a, b) < 0; });
  } catch (const std::exception&) {  // a list that cannot be read offers nothing
    // Some values may have arrived before the failure; a partial list is not offered.
    values.clear();
  }
  return values;
}

bool TObjectInspector::Commit(const QTreeWidgetItem* row, const std::string& text,
                              bool reportLater) {
  vcl::TPropertyEditor* editor = EditorOf(row);
  if (editor == nullptr) return false;
  bool taken = true;
  ++busy_;
  try {
    // Text equal to the current value is not set again, and the answer is still true.
    if (text != editor->GetValue()) editor->SetValue(text);
  } catch (...) {
    taken = false;
    Report(std::current_exception(), reportLater);
  }
  // Reached after a failure too, since everything is caught above; otherwise busy_ would stay
  // raised and later Inspect calls would only be parked. Afterwards the editor may be gone, so
  // only the local result is used.
  Done();
  return taken;
}

bool TObjectInspector::SetValueText(const std::string& path, const std::string& text) {
  const QTreeWidgetItem* row = FindRow(path);
  return row != nullptr && Commit(row, text);
}

void TObjectInspector::Edit(const QTreeWidgetItem* row, bool reportLater) {
  vcl::TPropertyEditor* editor = EditorOf(row);
  if (editor == nullptr) return;
  ++busy_;
  try {
    // A dialog can run its own event loop here, in which the selection may change and call
    // Inspect.
    editor->Edit();
  } catch (...) {
    Report(std::current_exception(), reportLater);
  }
  Done();
}

void TObjectInspector::Done() {
  // Calls can nest: an inner one takes busy_ from 2 to 1 and leaves a parked request to the outer
  // one, whose editor is still running.
  if (--busy_ > 0) return;
  if (pending_) {
    pending_ = false;
    Inspect(pendingObject_, pendingCaption_);
  } else {
    // Setting one property can change others, so all rows are read again.
    RefreshValues();
  }
}

bool TObjectInspector::EditFirstDialog() {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = tree_->topLevelItem(i);
    vcl::TPropertyEditor* editor = EditorOf(row);
    try {
      // Only top-level rows are searched, and a row whose attributes cannot be read is passed
      // over.
      if (editor == nullptr || !editor->GetAttributes().Contains(vcl::paDialog)) continue;
    } catch (const std::exception&) {
      continue;
    }
    Edit(row);
    // True says that an editor was run, even if it failed and the failure was reported.
    return true;
  }
  return false;
}

void TObjectInspector::Report(const std::exception_ptr& error, bool later) {
  ShowFailure(error, later ? this : nullptr);
}

void ShowFailure(const std::exception_ptr& error, QObject* later) {
  // The exception pointer is captured by value, which keeps the exception alive until a delayed
  // call shows it.
  auto show = [error] {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      vcl::Application().HandleException(e);
    } catch (...) {
      vcl::Application().HandleException(vcl::Exception("Unknown error"));
    }
  };
  if (later != nullptr)
    QTimer::singleShot(0, later, show);
  else
    show();
}

}  // namespace designer
