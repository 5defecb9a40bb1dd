// The Qt application behind the forms, and the real message box.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qt_support.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/registry.h"
#include "vcl/stdctrls.h"

namespace vcl {

namespace {

QApplication* guiApp = nullptr;

int ShowQtMessageBox(const std::string& text, const std::string& caption, int flags) {
  const QCoreApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    // Qt's dialogs live on the GUI thread of a running application only: otherwise the box is
    // written to standard error.
    const std::string line = (caption.empty() ? std::string() : caption + ": ") + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return IDOK;
  }
  QString body = qt::ToQt(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box;
  box.setWindowTitle(qt::ToQt(caption.empty() ? Application().GetTitle() : caption));
  box.setText(body);
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  using B = QMessageBox::StandardButton;
  struct TButtonId {
    B button;
    int id;
  };
  static const std::vector<std::vector<TButtonId>> kButtons = {
      {{B::Ok, IDOK}},
      {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}},
      {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}},
      {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}},
      {{B::Yes, IDYES}, {B::No, IDNO}},
      {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}},
  };
  const auto set = static_cast<size_t>(flags & 0x0F);
  const auto& buttons = kButtons[set < kButtons.size() ? set : 0];
  QMessageBox::StandardButtons shown;
  for (const TButtonId& b : buttons) shown |= b.button;
  box.setStandardButtons(shown);
  box.setDefaultButton(buttons.front().button);
  const auto answer = static_cast<B>(box.exec());
  for (const TButtonId& b : buttons)
    if (b.button == answer) return b.id;
  // Closed without a button: the answer of Escape.
  return buttons.size() == 1 ? buttons.front().id : IDCANCEL;
}

}  // namespace

bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

void EnsureGui() {
  // Set up once per Qt application, whether it is ours or the program's.
  static QCoreApplication* setUpFor = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && app == setUpFor) return;
  if (app == nullptr) {
    if (!DisplayAvailable())
      throw EGuiError("No display: set DISPLAY, or QT_QPA_PLATFORM=offscreen to work without one");
    static int argc = 1;
    static char name[] = "morvane";
    static char* argv[] = {name, nullptr};
    app = guiApp = new QApplication(argc, argv);
  } else if (qobject_cast<QApplication*>(app) == nullptr) {
    throw EGuiError("The program's Qt application cannot show windows (it is no QApplication)");
  }
  const bool first = setUpFor == nullptr;
  setUpFor = app;
  // Stored layouts create their controls by class name.
  RegisterClasses({TForm::StaticClass(), TPanel::StaticClass(), THeader::StaticClass(),
                   TButton::StaticClass(), TListBox::StaticClass(), TTreeView::StaticClass()});
  Application().SetDefaultMessageBox(ShowQtMessageBox);
  // At exit the forms go while Qt still works; the Qt application itself stays, since other
  // libraries' static objects (a test library's input devices, say) may be gone already.
  if (first) std::atexit([] { Application().DestroyComponents(); });
}

void ShutdownGui() {
  Application().DestroyComponents();
  if (guiApp == nullptr) return;
  Application().SetDefaultMessageBox(nullptr);
  delete guiApp;
  guiApp = nullptr;
}

int32_t ScreenPixelsPerInch() {
  if (QCoreApplication::instance() == nullptr) return 96;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int32_t>(std::lround(screen->logicalDotsPerInch())) : 96;
}

}  // namespace vcl
