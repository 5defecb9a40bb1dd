// TApplication: the program's application object. It owns the program's forms; its message box
// goes to the handler a program or test installs, else to the dialog a forms layer installs once
// a GUI exists, else to standard error.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "vcl/component.h"

namespace vcl {

// Message box buttons and icons (flags): one button set, or-ed with at most one icon.
//@{
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_OKCANCEL = 0x01;
inline constexpr int MB_ABORTRETRYIGNORE = 0x02;
inline constexpr int MB_YESNOCANCEL = 0x03;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_RETRYCANCEL = 0x05;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;
//@}

// A message box's answers: the button pressed.
//@{
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
//@}

// Shows a message box (text, caption, MB_ flags) and answers the button pressed (an ID value).
using TMessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, int flags)>;

// The application object: owner of the program's forms, its message box and the handling of
// exceptions that leave event handlers. Programs use the one Application() answers.
class TApplication : public TComponent {
  VCL_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);  // without handlers or title

  // Shows text and answers the button pressed (IDOK, ...). Safe from any thread; the handler
  // runs outside the lock, so it may show another box or replace itself.
  int MessageBox(const std::string& text, const std::string& caption, int flags);
  // Replaces the display; an empty handler restores the default, which writes caption and text
  // to standard error and answers IDOK. Answers the handler it replaced (empty for the default).
  TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

  // The display used when no handler is installed (a forms layer's real dialog); empty for
  // standard error. Answers the one it replaced.
  TMessageBoxHandler SetDefaultMessageBox(TMessageBoxHandler display);

  // The message box of an exception that reached the application: its message, MB_ICONERROR.
  void ShowException(const std::exception& e);
  // The handling of an exception that left an event handler: OnException when assigned, else
  // ShowException. EAbort is silent. Never raises: the program goes on.
  void HandleException(const std::exception& e) noexcept;
  // Installs OnException (empty: none). Safe from any thread.
  void SetOnException(std::function<void(const std::exception&)> handler);

  // The program's title (empty at first): the caption of ShowException's box and of boxes
  // shown without one. Safe from any thread.
  //@{
  std::string GetTitle() const;
  void SetTitle(const std::string& title);
  //@}

 private:
  mutable std::mutex mutex_;
  TMessageBoxHandler handler_;
  TMessageBoxHandler display_;
  std::function<void(const std::exception&)> onException_;
  std::string title_;
};

// The program's application object, made on first use.
TApplication& Application();

}  // namespace vcl
