/*
 * Runs a form as a top-level Qt window and keeps the two in step. User actions on the window
 * arrive as Qt events in TWindow, which hands them to the form's Close, WindowResized and
 * WindowMoved. Style setters rebuild the window flags through ApplyWindowFlags, which also
 * refreshes the size limits. ShowModal runs a local event loop that SetModalResult, Close or the
 * destructor ends through loop_. Loaded rescales a stored layout to the screen first and only then
 * shows the form.
 */
#include "vcl/forms.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include "qt_support.h"

namespace vcl {

VCL_PUBLISHED(
    TCustomForm,
    vcl::Prop("BorderStyle", &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle)
        .Default(bsSizeable),
    vcl::Prop("ClientHeight", &TCustomForm::GetClientHeight, &TCustomForm::SetClientHeight),
    vcl::Prop("ClientWidth", &TCustomForm::GetClientWidth, &TCustomForm::SetClientWidth),
    vcl::Prop("FormStyle", &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle)
        .Default(fsNormal),
    vcl::Prop("PixelsPerInch", &TCustomForm::GetPixelsPerInch, &TCustomForm::SetPixelsPerInch),
    vcl::Prop("Position", &TCustomForm::GetPosition, &TCustomForm::SetPosition).Default(poDesigned),
    vcl::Prop("TextHeight", &TCustomForm::GetTextHeight, &TCustomForm::SetTextHeight))
VCL_PUBLISHED(TForm)

// The form's window: the user's close button and resizing come back to the form.
class TCustomForm::TWindow : public QWidget {
 public:
  explicit TWindow(TCustomForm* form) : form_(form) {}

 protected:
  // Ignoring the event keeps Qt from hiding the window itself, so Close decides: a modal form gets
  // a result, another one is hidden.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    form_->Close();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    form_->WindowResized(event->size().width(), event->size().height());
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    form_->WindowMoved(pos().x(), pos().y());  // with the frame, as move() takes it
  }

 private:
  TCustomForm* form_;
};

TCustomForm::TCustomForm(TComponent* owner)
    : TWinControl(owner),
      pixelsPerInch_(ScreenPixelsPerInch()),
      alive_(std::make_shared<bool>(true)) {
  SetParentFont(false);
  // The base setter is named outright, because the form's own SetVisible would go through Hide or
  // merely note the wish while loading.
  TControl::SetVisible(false);
  SetWidget(new TWindow(this));
  SetBounds(0, 0, 320, 240);
  ApplyWindowFlags();
}

// ShowModal may still be running further up the stack. The shared flag tells it that the form is
// gone, and quitting the loop lets it return.
TCustomForm::~TCustomForm() {
  MarkDestroying();
  *alive_ = false;
  if (loop_ != nullptr) loop_->quit();
}

void TCustomForm::ApplyWindowFlags() {
  QWidget* w = Widget();
  if (w == nullptr) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (borderStyle_) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    // Qt::Dialog and Qt::Tool already contain the Qt::Window bit, so they replace the flags
    // instead of adding to them.
    case bsDialog:
      flags = Qt::Dialog;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool;
      break;
    default:
      break;
  }
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  const bool shown = w->isVisible();
  w->setWindowFlags(flags);  // hides the window
  // The size limits depend on the border style too, so they are renewed before the window shows
  // again.
  UpdateWidgetGeometry();
  if (shown) w->show();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  ApplyWindowFlags();
}

void TCustomForm::SetPixelsPerInch(int32_t ppi) {
  // Loaded divides by this value, so zero and negative numbers are refused here.
  if (ppi <= 0) throw EInvalidOperation(Format("Invalid PixelsPerInch %d", ppi));
  pixelsPerInch_ = ppi;
}

void TCustomForm::UpdateWidgetGeometry() {
  QWidget* w = Widget();
  if (w == nullptr) return;
  const bool fixed = borderStyle_ != bsSizeable && borderStyle_ != bsSizeToolWin;
  if (fixed) {
    w->setFixedSize(GetWidth(), GetHeight());
  } else {
    // setFixedSize pins both minimum and maximum, so a window that becomes sizeable again needs
    // both limits lifted before resize can take effect.
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(GetWidth(), GetHeight());
  }
  if (w->pos() != QPoint(GetLeft(), GetTop())) w->move(GetLeft(), GetTop());
}

// Stores a move made on the window side. Values the form already holds are dropped, which stops
// the form's own moves from echoing back into SetBounds.
void TCustomForm::WindowMoved(int left, int top) {
  if (left != GetLeft() || top != GetTop()) SetBounds(left, top, GetWidth(), GetHeight());
}

void TCustomForm::WindowResized(int width, int height) {
  if (width != GetWidth() || height != GetHeight()) SetBounds(GetLeft(), GetTop(), width, height);
}

void TCustomForm::TextChanged() {
  if (QWidget* w = Widget()) w->setWindowTitle(qt::ToQt(GetText()));
}

void TCustomForm::SetVisible(bool visible) {
  // A layout's Visible = True shows the form once it is loaded and scaled.
  if (ComponentState().Contains(csLoading)) {
    showWhenLoaded_ = visible;
    return;
  }
  if (visible)
    Show();
  else
    Hide();
}

void TCustomForm::Show() {
  QWidget* w = Widget();
  if (w == nullptr) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const bool centre =
      screen != nullptr && (position_ == poScreenCenter || position_ == poDesktopCenter);
  // The window with its frame goes in the middle of the screen's free area; the frame is known
  // once the window is shown.
  auto moveToCentre = [&](QSize frame) {
    const QRect area = screen->availableGeometry();
    // The frame's size only sets the position; the form keeps its own size. With a free area of
    // 1920 x 1040 at (0, 0) and a frame of 400 x 300, the corner lands at (760, 370).
    SetBounds(area.x() + (area.width() - frame.width()) / 2,
              area.y() + (area.height() - frame.height()) / 2, GetWidth(), GetHeight());
    w->move(GetLeft(), GetTop());
  };
  const QSize frame = w->frameGeometry().size();
  if (centre) moveToCentre(frame);
  TControl::SetVisible(true);
  w->show();
  // Title bar and borders may have enlarged the frame on showing, so the first position can be off
  // and is worked out again.
  if (centre && w->frameGeometry().size() != frame) moveToCentre(w->frameGeometry().size());
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->activateWindow();
}

void TCustomForm::Hide() {
  TControl::SetVisible(false);
  if (QWidget* w = Widget()) w->hide();
}

TModalResult TCustomForm::ShowModal() {
  if (loop_ != nullptr) throw EInvalidOperation("Cannot make a modal window modal again");
  QWidget* w = Widget();
  if (w == nullptr) return mrCancel;
  if (w->isVisible()) throw EInvalidOperation("Cannot make a visible window modal");
  // This copy on the stack outlives the form, so the flag can still be read after a handler has
  // destroyed it.
  const std::shared_ptr<bool> alive = alive_;
  modalResult_ = mrNone;
  QEventLoop loop;
  loop_ = &loop;
  // Qt applies a modality change only when a window is next shown, hence setting it before Show
  // and resetting it after Hide.
  w->setWindowModality(Qt::ApplicationModal);
  Show();
  while (*alive && modalResult_ == mrNone) loop.exec();
  // No member may be touched past this point if the form is gone, not even to clear loop_.
  if (!*alive) return mrCancel;  // destroyed while modal
  loop_ = nullptr;
  Hide();
  w->setWindowModality(Qt::NonModal);
  return modalResult_;
}

// A modal form is not hidden here: the mrCancel result ends the loop, and ShowModal hides the
// window on its way out.
void TCustomForm::Close() {
  if (loop_ != nullptr) {
    SetModalResult(mrCancel);
    return;
  }
  Hide();
}

void TCustomForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  if (result != mrNone && loop_ != nullptr) loop_->quit();
}

void TCustomForm::Loaded() {
  const int32_t screen = ScreenPixelsPerInch();
  if (pixelsPerInch_ != screen) {
    const int32_t left = GetLeft(), top = GetTop();
    const int32_t stored = pixelsPerInch_;
    ChangeScale(screen, stored);
    // Scaling should change the size only, so the position saved above is put back.
    SetBounds(left, top, GetWidth(), GetHeight());
    // Adding half the divisor rounds to nearest: a text height of 13 going from 96 to 120 gives
    // (1560 + 48) / 96 = 16. The 64-bit product cannot overflow.
    textHeight_ =
        static_cast<int32_t>((static_cast<int64_t>(textHeight_) * screen + stored / 2) / stored);
    // Recording the new density keeps a second Loaded from scaling again.
    pixelsPerInch_ = screen;
  }
  GetFont()->PixelsPerInch = screen;
  ApplyWindowFlags();
  TWinControl::Loaded();
  if (showWhenLoaded_) {
    // Cleared first, so the remembered wish is used once; Show is called directly, past the
    // loading check in SetVisible.
    showWhenLoaded_ = false;
    Show();
  }
}

}  // namespace vcl
