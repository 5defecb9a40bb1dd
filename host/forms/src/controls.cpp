/*
 * Keeps a control's place, parent, font, text and tab position, and mirrors them onto a Qt widget.
 * SetParent works through the parent's InsertControl and RemoveControl, which update the list of
 * controls and the back pointer together and move the widget along. Changes of bounds, alignment
 * or visibility lead to the parent's AlignControls, and font changes run down to the controls that
 * follow their parent's font. While a parent is loading, alignment and tab order wait for its
 * Loaded. A parent being destroyed deletes the controls inside it.
 */
#include "vcl/controls.h"

#include <QWidget>
#include <algorithm>

#include "qt_support.h"
#include "vcl/forms.h"
#include "vcl/sysutils.h"

namespace vcl {

// Caption and Text are two names for the same getter and setter; Text is marked as not stored.
VCL_PUBLISHED(
    TControl, vcl::Prop("Align", &TControl::GetAlign, &TControl::SetAlign).Default(alNone),
    vcl::Prop("Caption", &TControl::GetText, &TControl::SetText),
    vcl::Prop("Font", &TControl::GetFont, &TControl::SetFont),
    vcl::Prop("Height", &TControl::GetHeight, &TControl::SetHeight),
    vcl::Prop("Left", &TControl::GetLeft, &TControl::SetLeft),
    vcl::Prop("Parent", &TControl::GetParent, &TControl::SetParent).Stored(false),
    vcl::Prop("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(1),
    vcl::Prop("TabOrder", &TControl::GetTabOrder, &TControl::SetTabOrder).Default(-1),
    vcl::Prop("Text", &TControl::GetText, &TControl::SetText).Stored(false),
    vcl::Prop("Top", &TControl::GetTop, &TControl::SetTop),
    vcl::Prop("Visible", &TControl::GetVisible, &TControl::SetVisible).Default(1),
    vcl::Prop("Width", &TControl::GetWidth, &TControl::SetWidth))

VCL_PUBLISHED(TWinControl)

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
  EnsureGui();
  font_->PixelsPerInch = ScreenPixelsPerInch();
  // A change that does not come from ParentFontChanged gives the control a font of its own, so it
  // stops following its parent.
  font_->OnChange = [this] {
    if (!copyingFont_) parentFont_ = false;
    FontChanged();
  };
}

TControl::~TControl() {
  MarkDestroying();
  // Leaves the parent's list first, so that the parent never holds a pointer to a destroyed
  // control.
  if (parent_ != nullptr) parent_->RemoveControl(this);
  delete widget_.data();  // null when Qt destroyed it with its parent widget
}

// True as well when any owner up the chain is being destroyed. It follows owners, not parents.
bool TControl::Destroying() const noexcept {
  for (const TComponent* c = this; c != nullptr; c = c->GetComponentOwner())
    if (c->ComponentState().Contains(csDestroying)) return true;
  return false;
}

// The qualified name is needed: a plain Destroying() would find the query above, which changes
// nothing.
void TControl::MarkDestroying() noexcept { TComponent::Destroying(); }

void TControl::SetWidget(QWidget* widget) {
  widget_ = widget;
  // Stays hidden until InsertControl puts it in a parent and applies visible_.
  widget->hide();
  qt::ApplyFont(widget, *font_);
  UpdateWidgetGeometry();
}

// Negative sizes become 0. The controls inside are aligned to the new size first, then, if this
// one is aligned, its parent places its own controls again.
void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // Unchanged bounds end here, which spares a repeated alignment.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  UpdateWidgetGeometry();
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->AlignControls();
  if (parent_ != nullptr && align_ != alNone) parent_->AlignControls();
}

void TControl::UpdateWidgetGeometry() {
  if (widget_ != nullptr) widget_->setGeometry(left_, top_, width_, height_);
}

// Going to alNone leaves the control where it is, while its aligned siblings take up the space.
void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_ != nullptr) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Without a parent the widget stays hidden; InsertControl applies visible_ later.
  if (widget_ != nullptr && parent_ != nullptr) widget_->setVisible(visible);
  if (parent_ != nullptr) parent_->AlignControls();
}

void TControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
}

void TControl::TextChanged() {}

// Turning this off keeps the present font. Turning it on copies the parent's at once or, without a
// parent, when the control is inserted in one.
void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  if (parentFont) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parentFont_ || parent_ == nullptr) return;
  // Tells the OnChange handler that this change is the parent's font, so that parentFont_ stays
  // set. It must be reset on an exception too, or later changes of the control's own font would be
  // mistaken for copies.
  copyingFont_ = true;
  try {
    font_->Assign(parent_->GetFont());
  } catch (...) {
    copyingFont_ = false;
    throw;
  }
  copyingFont_ = false;
}

void TControl::FontChanged() {
  if (widget_ != nullptr) qt::ApplyFont(widget_, *font_);
}

void TControl::SetTabOrder(int32_t order) {
  // A layout's numbers are taken as they come; the parent puts them in order once loaded.
  if (parent_ == nullptr || ComponentState().Contains(csLoading)) {
    tabOrder_ = order;
    return;
  }
  // Takes the control out, puts it in at the asked place and renumbers the whole list. With A, B,
  // C, giving C order 0 makes it C, A, B; a negative order or one past the end puts it last.
  std::vector<TControl*> list = parent_->TabList();
  std::erase(list, this);
  const auto last = static_cast<int32_t>(list.size());
  list.insert(list.begin() + (order < 0 || order > last ? last : order), this);
  parent_->ApplyTabList(list);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Refused before the control leaves its present parent.
  if (parent != nullptr) parent->CheckCanHold(this);
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (parent != nullptr) parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

// A null parent is refused like a component that cannot hold controls; SetParent(nullptr) is the
// way to detach.
void TControl::SetParentComponent(TComponent* parent) {
  auto* container = dynamic_cast<TWinControl*>(parent);
  if (container == nullptr)
    throw EReadError(Format("Control %s cannot be placed in %s", GetName(),
                            parent != nullptr ? parent->ClassName() : std::string("nil")));
  SetParent(container);
}

void TControl::Loaded() { TComponent::Loaded(); }

void TControl::ChangeScale(int num, int den) {
  if (num == den || den == 0) return;
  // Rounds to the nearest, halves away from zero, because the division cuts towards zero: -11 at
  // 120/96 is (-1320 - 48) / 96 = -14.
  auto scale = [&](int32_t v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) * num + (v >= 0 ? den / 2 : -den / 2)) /
                                den);
  };
  SetBounds(scale(left_), scale(top_), scale(width_), scale(height_));
  // A control that follows its parent's font gets the scaled height from the parent; scaling it
  // here would apply the factor twice.
  if (!parentFont_) {
    font_->SetHeight(scale(font_->GetHeight()));
    parentFont_ = false;
  }
}

// ---- TWinControl --------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  MarkDestroying();
  // The controls inside go first, whoever owns them (their owners forget them).
  for (TControl* c : controls_) c->MarkDestroying();
  // Each control is taken off the list and loses its parent_ before it is deleted, so its
  // destructor does not call RemoveControl on this half-destroyed parent.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    controls_.pop_back();
    c->parent_ = nullptr;
    delete c;
  }
}

TControl* TWinControl::GetControl(int index) const {
  if (index < 0 || index >= ControlCount()) throw EListError(Format(res::SListIndexError, index));
  return controls_[static_cast<size_t>(index)];
}

// Climbs from this control through its parents, so it refuses both the control itself and one that
// contains it.
void TWinControl::CheckCanHold(const TControl* control) const {
  for (const TWinControl* p = this; p != nullptr; p = p->parent_)
    if (p == control) throw EInvalidOperation("A control cannot be placed inside itself");
}

void TWinControl::InsertControl(TControl* control) {
  if (control->parent_ == this) return;
  CheckCanHold(control);
  if (control->parent_ != nullptr) control->parent_->RemoveControl(control);
  controls_.push_back(control);
  control->parent_ = this;
  // Last in the tab order (a layout's own number comes after this).
  control->tabOrder_ = ControlCount() - 1;
  // QWidget::setParent hides a widget and moves it to the parent's origin, so geometry and
  // visibility are applied again.
  if (QWidget* w = control->Widget()) {
    w->setParent(ClientWidget());
    control->UpdateWidgetGeometry();
    w->setVisible(control->visible_);
  }
  control->ParentFontChanged();
  // During loading the bounds and tab numbers are still coming in; Loaded does both steps once.
  if (!ComponentState().Contains(csLoading)) {
    AlignControls();
    UpdateTabOrder();
  }
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  controls_.erase(it);
  control->parent_ = nullptr;
  if (QWidget* w = control->Widget()) {
    w->hide();
    // Detached from Qt's parent too, which would otherwise delete the widget along with its own.
    w->setParent(nullptr);
  }
  if (!Destroying()) {
    AlignControls();
    UpdateTabOrder();
  }
}

// Shares out the client area: each aligned control takes a strip off the rectangle that is left,
// tops first, then bottoms, lefts, rights and clients, in list order within a kind. In 200 x 100,
// a top of height 20 gets the full width, a left of width 50 gets 50 x 80 below it, and a client
// gets 150 x 80 at (50, 20). Hidden controls take no space.
void TWinControl::AlignControls() {
  if (aligning_ || ComponentState().Contains(csLoading) || Destroying()) return;
  // Placing a control makes its SetBounds call back here; the flag ends that at once.
  aligning_ = true;
  int32_t left = 0, top = 0, right = GetClientWidth(), bottom = GetClientHeight();
  auto place = [](TControl* c, int32_t l, int32_t t, int32_t w, int32_t h) {
    c->SetBounds(l, t, std::max(0, w), std::max(0, h));
  };
  try {
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
      for (TControl* c : controls_) {
        if (c->align_ != a || !c->visible_) continue;
        switch (a) {
          case alTop:
            place(c, left, top, right - left, c->height_);
            top += c->height_;
            break;
          case alBottom:
            place(c, left, bottom - c->height_, right - left, c->height_);
            bottom -= c->height_;
            break;
          case alLeft:
            place(c, left, top, c->width_, bottom - top);
            left += c->width_;
            break;
          case alRight:
            place(c, right - c->width_, top, c->width_, bottom - top);
            right -= c->width_;
            break;
          default:
            // Takes nothing off the rectangle, so several alClient controls lie on top of each
            // other.
            place(c, left, top, right - left, bottom - top);
            break;
        }
      }
    }
  } catch (...) {
    aligning_ = false;
    throw;
  }
  aligning_ = false;
}

// The sort is stable, so controls with equal numbers, as a layout may give, stay in list order.
std::vector<TControl*> TWinControl::TabList() const {
  std::vector<TControl*> list(controls_);
  std::stable_sort(list.begin(), list.end(),
                   [](TControl* a, TControl* b) { return a->tabOrder_ < b->tabOrder_; });
  return list;
}

void TWinControl::UpdateTabOrder() { ApplyTabList(TabList()); }

// Numbers the controls 0, 1, 2 and so on, then links their widgets in pairs for Qt. A control
// without a widget keeps its number and is passed over in the chain.
void TWinControl::ApplyTabList(const std::vector<TControl*>& list) {
  for (size_t i = 0; i < list.size(); ++i) list[i]->tabOrder_ = static_cast<int32_t>(i);
  QWidget* previous = nullptr;
  for (TControl* c : list) {
    QWidget* w = c->Widget();
    if (w == nullptr) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

// Passes on the controls owned by root; a control inside this one but owned by another component
// is left out.
void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  for (TControl* c : controls_)
    if (c->GetComponentOwner() == root) proc(c);
}

void TWinControl::SetChildOrder(TComponent* child, int order) {
  auto it = std::find(controls_.begin(), controls_.end(), child);
  if (it == controls_.end()) return;
  TControl* c = *it;
  controls_.erase(it);
  // The range is that of the list without the child: with three controls, an order of 5 becomes 2,
  // the last place. Alignment follows this list order the next time it runs.
  const auto pos = static_cast<size_t>(std::clamp(order, 0, ControlCount()));
  controls_.insert(controls_.begin() + static_cast<std::ptrdiff_t>(pos), c);
}

void TWinControl::Loaded() {
  // The base goes first, since AlignControls returns at once while csLoading is set.
  TControl::Loaded();
  AlignControls();
  UpdateTabOrder();
}

void TWinControl::ChangeScale(int num, int den) {
  // This control goes first, so that its scaled font has reached the controls that follow it
  // before they scale themselves.
  TControl::ChangeScale(num, den);
  for (TControl* c : controls_) c->ChangeScale(num, den);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* c : controls_) c->ParentFontChanged();
}

}  // namespace vcl
