/*
 * Puts buttons and list boxes on top of Qt widgets. User input starts as a Qt signal or mouse
 * event and reaches OnClick or OnDblClick inside Fire. A list box keeps no second copy of its
 * lines: TItems reads and writes the rows of the QListWidget directly. The row height is the
 * exception, held in itemHeight_ and given to rows as they are inserted or when it changes.
 */
#include "vcl/stdctrls.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "qt_support.h"

namespace vcl {

VCL_PUBLISHED(TButton, vcl::Prop("OnClick", &TButton::OnClick))
VCL_PUBLISHED(TListBox, vcl::Prop("ItemHeight", &TListBox::GetItemHeight, &TListBox::SetItemHeight),
              vcl::Prop("Items", &TListBox::GetItems, &TListBox::SetItems),
              vcl::Prop("OnClick", &TListBox::OnClick),
              vcl::Prop("OnDblClick", &TListBox::OnDblClick))

// ---- TButton --------------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  auto* button = new QPushButton();
  SetWidget(button);
  SetBounds(0, 0, 75, 25);
  // With the button as context object, the connection ends when the button is destroyed.
  QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

void TButton::Click() {
  Fire([this] {
    if (OnClick) OnClick(this);
  });
}

void TButton::TextChanged() {
  if (auto* button = static_cast<QPushButton*>(Widget())) button->setText(qt::ToQt(GetText()));
}

// ---- TListBox -------------------------------------------------------------------------------

// The list box's lines are the list widget's rows.
class TListBox::TItems : public TStrings {
 public:
  explicit TItems(TListBox* box) : box_(box) {}
  // Without a widget the count is 0, so the methods that need an existing line refuse the index
  // before they use the view.
  int GetCount() const override { return View() ? View()->count() : 0; }
  std::string Get(int index) const override {
    Check(index, GetCount() - 1);
    return qt::FromQt(View()->item(index)->text());
  }
  void Put(int index, const std::string& s) override {
    Check(index, GetCount() - 1);
    View()->item(index)->setText(qt::ToQt(s));
  }
  // The object travels as a plain pointer in the row's user data. A row that never got one yields
  // null, and deleting the row does not delete the object.
  TObject* GetObject(int index) const override {
    Check(index, GetCount() - 1);
    return static_cast<TObject*>(View()->item(index)->data(Qt::UserRole).value<void*>());
  }
  void PutObject(int index, TObject* object) override {
    Check(index, GetCount() - 1);
    View()->item(index)->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(object)));
  }
  void Insert(int index, const std::string& s) override {
    // An index equal to the count is allowed here and appends the line.
    Check(index, GetCount());
    auto* item = new QListWidgetItem(qt::ToQt(s));
    // SetItemHeight reaches only rows that exist already, so a new one takes the current height
    // here.
    item->setSizeHint(QSize(0, box_->itemHeight_));
    View()->insertItem(index, item);
  }
  void Delete(int index) override {
    Check(index, GetCount() - 1);
    QListWidget* view = View();
    // Has to be read before the row is taken out, as the selection may move then.
    const bool selected = view->item(index)->isSelected();
    // takeItem hands ownership to the caller, so the item must be deleted here.
    delete view->takeItem(index);
    // Qt would select a neighbour; a deleted selected line leaves none.
    if (selected) {
      view->clearSelection();
      view->setCurrentItem(nullptr);
    }
  }
  void Clear() override {
    if (View()) View()->clear();
  }

 private:
  QListWidget* View() const { return box_->View(); }
  // For an empty list last is -1, which rules out every index.
  static void Check(int index, int last) {
    if (index < 0 || index > last) IndexError(index);
  }
  TListBox* box_;
};

class TListBox::TView : public QListWidget {
 public:
  explicit TView(TListBox* box) : box_(box) {}

 protected:
  // Qt handles the event first, so the selection is up to date when the handler runs; other
  // buttons raise no double click.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) box_->DblClick();
  }

 private:
  TListBox* box_;
};

TListBox::TListBox(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TItems>(this)) {
  auto* view = new TView(this);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  // Holds because Insert and SetItemHeight give all rows the same height; rows of differing
  // heights would be laid out wrongly.
  view->setUniformItemSizes(true);
  SetWidget(view);
  SetBounds(0, 0, 121, 97);
  // itemClicked comes from the mouse, so changing the selection through SetItemIndex does not
  // raise OnClick.
  QObject::connect(view, &QListWidget::itemClicked, view, [this] {
    Fire([this] {
      if (OnClick) OnClick(this);
    });
  });
}

// Defined here because the unique_ptr needs the complete TItems to delete it.
TListBox::~TListBox() = default;

QListWidget* TListBox::View() const { return static_cast<QListWidget*>(Widget()); }

// Hands the new lines to the existing items_ object, which stays in place.
void TListBox::SetItems(TStrings* items) { items_->Assign(items); }

// Goes by the selection and not by Qt's current row, so the answer is -1 when no line is selected.
int32_t TListBox::GetItemIndex() const {
  QListWidget* view = View();
  if (view == nullptr) return -1;
  const QList<QListWidgetItem*> selected = view->selectedItems();
  return selected.isEmpty() ? -1 : view->row(selected.front());
}

// Accepts -1 to clear the selection, or a row from 0 to count - 1; other values raise EListError.
void TListBox::SetItemIndex(int32_t index) {
  QListWidget* view = View();
  if (view == nullptr) return;
  if (index < -1 || index >= view->count()) throw EListError(Format(res::SListIndexError, index));
  if (index == -1) {
    view->clearSelection();
    view->setCurrentItem(nullptr);
  } else {
    view->setCurrentRow(index);
  }
}

void TListBox::SetItemHeight(int32_t height) {
  // Ignored without an error, so the previous height stays; this also covers a scaled height that
  // rounds to 0.
  if (height <= 0) return;
  itemHeight_ = height;
  if (QListWidget* view = View())
    for (int i = 0; i < view->count(); ++i) view->item(i)->setSizeHint(QSize(0, height));
}

void TListBox::DblClick() {
  Fire([this] {
    if (OnDblClick) OnDblClick(this);
  });
}

void TListBox::ChangeScale(int num, int den) {
  TWinControl::ChangeScale(num, den);
  // Rounds to nearest: a height of 15 scaled by 120 / 96 gives (1800 + 48) / 96 = 19. A zero
  // divisor leaves the height alone.
  if (den != 0) SetItemHeight(static_cast<int32_t>((int64_t{itemHeight_} * num + den / 2) / den));
}

}  // namespace vcl
