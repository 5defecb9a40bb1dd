// Forms: top-level windows built from a stored layout, shown modeless or modal; the Qt
// application behind them.
#pragma once

#include <cstdint>
#include <memory>

#include "vcl/controls.h"

class QEventLoop;

namespace vcl {

// A form's frame: none, fixed, sizeable, a dialog's, a tool window's (fixed or sizeable). Only
// bsSizeable and bsSizeToolWin let the user resize the window.
VCL_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
// How a form stands among windows; fsStayOnTop keeps it above the others, the rest behave as
// fsNormal.
VCL_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop);
// Where Show places a form: poScreenCenter and poDesktopCenter in the middle of the screen's free
// area, the others where its Left and Top say.
VCL_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
         poDesktopCenter, poMainFormCenter, poOwnerFormCenter);

// How a modal display ended: mrNone while it runs, or a value the form's code sets.
using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0;    // still running
inline constexpr TModalResult mrOk = 1;      // confirmed
inline constexpr TModalResult mrCancel = 2;  // cancelled, or closed

VCL_EXCEPTION(EGuiError, Exception);  // no GUI can be started

// True when a Qt platform can be started: QT_QPA_PLATFORM is set, or a display (DISPLAY,
// WAYLAND_DISPLAY) is there.
bool DisplayAvailable();
// Starts the Qt application on first use (or takes the QApplication the program made), registers
// the control classes that stored layouts name (TForm, TPanel, THeader, TButton, TListBox,
// TTreeView) and installs the real message box as the application's default display. Raises
// EGuiError when there is no display, or when the program's Qt application is no QApplication.
void EnsureGui();
// Destroys the application's components (its forms among them), then the Qt application. At
// exit the forms are destroyed without it.
void ShutdownGui();
// The screen's density in pixels per inch (96 before a GUI exists).
int32_t ScreenPixelsPerInch();

// A top-level window. Its position is that of the window, Width and Height those of its client
// area (ClientWidth and ClientHeight). A form class with a stored layout calls
// InitInheritedComponent(this, TForm::StaticClass()) at the end of its constructor.
class TCustomForm : public TWinControl {
  VCL_CLASS(TCustomForm, TWinControl)
 public:
  // A hidden 320 x 240 window owned by owner (may be nullptr); needs the GUI (EnsureGui).
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // The frame (bsSizeable at first).
  //@{
  TFormBorderStyle GetBorderStyle() const noexcept { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  //@}
  // The window's standing (fsNormal at first).
  //@{
  TFormStyle GetFormStyle() const noexcept { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  //@}
  // Where Show places the window (poDesigned at first).
  //@{
  TPosition GetPosition() const noexcept { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  //@}
  // The density the layout's sizes are in; when loading ends the form is scaled from it to the
  // screen's, and it becomes the screen's. EInvalidOperation for a value below 1.
  //@{
  int32_t GetPixelsPerInch() const noexcept { return pixelsPerInch_; }
  void SetPixelsPerInch(int32_t ppi);
  //@}
  // The height of the layout's text, kept for the layout and scaled with the form (13 at first).
  //@{
  int32_t GetTextHeight() const noexcept { return textHeight_; }
  void SetTextHeight(int32_t height) { textHeight_ = height; }
  //@}
  // The client area's size: the same as Width and Height.
  //@{
  int32_t GetClientWidth() const override { return GetWidth(); }
  void SetClientWidth(int32_t width) { SetWidth(width); }
  int32_t GetClientHeight() const override { return GetHeight(); }
  void SetClientHeight(int32_t height) { SetHeight(height); }
  //@}

  // Show or Hide; while loading, whether to show the form once it is loaded and scaled.
  void SetVisible(bool visible) override;
  void Show();  // shows the window where Position says
  void Hide();  // hides the window
  // Shows the form modal to the application and runs an event loop until ModalResult is set
  // (Close sets mrCancel); answers it. The form is hidden again when it returns.
  // EInvalidOperation for a form that is visible or already modal.
  TModalResult ShowModal();
  // Ends a modal display; hides a modeless form.
  void Close();
  bool Modal() const noexcept { return loop_ != nullptr; }  // ShowModal is running
  // Setting a value other than mrNone ends a running ShowModal, which answers it.
  //@{
  TModalResult GetModalResult() const noexcept { return modalResult_; }
  void SetModalResult(TModalResult result);
  //@}

  // Scales the layout from PixelsPerInch to the screen's, then aligns and, when the layout said
  // Visible, shows the form.
  void Loaded() override;

 protected:
  void TextChanged() override;           // the text is the window's title
  void UpdateWidgetGeometry() override;  // a border style that is not sizeable fixes the size

 private:
  class TWindow;
  void ApplyWindowFlags();
  void WindowResized(int width, int height);
  void WindowMoved(int left, int top);

  TFormBorderStyle borderStyle_ = bsSizeable;
  TFormStyle formStyle_ = fsNormal;
  TPosition position_ = poDesigned;
  int32_t pixelsPerInch_;
  int32_t textHeight_ = 13;
  TModalResult modalResult_ = mrNone;
  bool showWhenLoaded_ = false;
  QEventLoop* loop_ = nullptr;
  std::shared_ptr<bool> alive_;
};

// The form class that form classes with a stored layout derive from.
class TForm : public TCustomForm {
  VCL_CLASS(TForm, TCustomForm)
 public:
  using TCustomForm::TCustomForm;  // as TCustomForm's
};

// Reads into instance the stored layouts (RT_RCDATA resources named after the class in capitals,
// in the class's module) of its class and of its ancestors below stop, the most distant first:
// child controls are created by class name, properties set, events bound to the instance's
// published methods and its published fields to the components of the same name. Raises
// EResNotFound when none of those classes has a layout; a layout naming a class, method or
// field that does not exist raises an error naming it. Answers true.
bool InitInheritedComponent(TComponent* instance, TClass stop);

}  // namespace vcl
