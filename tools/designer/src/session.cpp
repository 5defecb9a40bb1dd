/*
 * Takes the program from its command line to its exit status. RunDesigner parses the options,
 * decides where messages go and which platform Qt uses, and brings up the GUI before it makes a
 * session, whose constructor needs it. The constructor goes from settings to packages to window,
 * each step using what the one before left. The session then either draws one picture or sits in
 * the event loop until the window's OnClosed ends it. Both ways lead to Quit, which takes things
 * down in the reverse order.
 */
#include "session.h"

#include <QApplication>
#include <QPainter>
#include <QStatusBar>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "datamodule.h"
#include "designerwindow.h"
#include "vcl/application.h"
#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/packages.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace designer {

namespace {
constexpr char kProduct[] = "Morvane Designer";
}

TDesignerSession::TDesignerSession(const TOptions& options) {
  vcl::Application().SetTitle(kProduct);
  const std::string settingsFile =
      options.SettingsFile.empty() ? TSettings::DefaultFileName() : options.SettingsFile;
  try {
    settings_.Load(settingsFile);
  } catch (const std::exception& e) {
    // The settings object still has no file name after a failed Load, so a later Save returns
    // without touching the unreadable file.
    vcl::Application().MessageBox("Cannot read the settings " + settingsFile + ":\n" + e.what() +
                                      "\nThey are not kept in this session.",
                                  kProduct, vcl::MB_OK | vcl::MB_ICONWARNING);
  }
  // Must come before Load, which looks for packages named without a path along this search path.
  TPackageSet::SetUpSearchPath();
  std::vector<std::string> packages = options.Packages;
  // The first list that is not empty is taken whole; the lists are not merged. With --package A
  // and "package=B" in the settings, A alone is asked for.
  if (packages.empty()) packages = settings_.Packages();
  if (packages.empty()) packages = TPackageSet::DefaultPackages();
  packages_.Load(packages);
  vcl::RegisterClass(TDataModule::StaticClass());

  window_ = std::make_unique<TDesignerWindow>(&settings_);
  std::string loaded;
  // The names come from the host's loader, not from the list asked for; two packages a and b give
  // "Packages: a, b".
  for (const vcl::TLoadedPackage& p : vcl::LoadedPackages())
    loaded += (loaded.empty() ? "" : ", ") + p.Name;
  window_->statusBar()->showMessage(
      QString::fromStdString(loaded.empty() ? "No packages loaded" : "Packages: " + loaded));
  window_->show();
  // The file is opened before the selection, which is looked for in the form then showing.
  if (!options.File.empty()) window_->OpenFile(options.File);
  if (!options.Select.empty() && !window_->Select(options.Select))
    vcl::Application().MessageBox("Nothing to select at " + options.Select, kProduct,
                                  vcl::MB_OK | vcl::MB_ICONWARNING);
}

TDesignerSession::~TDesignerSession() { Quit(); }

void TDesignerSession::Quit() noexcept {
  // The destructor calls this again after an explicit Quit; with the window gone and no modules
  // left there is nothing to do.
  if (window_ == nullptr && packages_.Modules().empty()) return;
  try {
    // The editor windows first: they may still tell the main window's designer of a selection.
    vcl::Application().DestroyComponents();
  } catch (...) {  // the window goes in any case
  }
  // The window goes before the packages: its form may hold components whose code, destructors
  // included, lies in them.
  window_.reset();
  packages_.Unload();
}

void TDesignerSession::Screenshot(const std::string& png) const {
  // Lets pending show, layout and paint events run, so that the windows are grabbed as a user
  // would see them.
  QApplication::processEvents();
  std::vector<QPixmap> shots{window_->grab()};
  vcl::TApplication& app = vcl::Application();
  for (int i = 0; i < app.ComponentCount(); ++i) {
    auto* form = dynamic_cast<vcl::TCustomForm*>(app.GetComponent(i));
    if (form != nullptr && form->Widget() != nullptr && form->Widget()->isVisible())
      shots.push_back(form->Widget()->grab());
  }
  int width = 0, height = 0;
  for (const QPixmap& shot : shots) {
    // The gap of 8 goes between pictures, not before the first: widths 400 and 300 give 400 + 8 +
    // 300 = 708, drawn at x = 0 and x = 408.
    width += shot.width() + (width > 0 ? 8 : 0);
    height = std::max(height, shot.height());
  }
  QImage picture(width, height, QImage::Format_RGB32);
  // A new QImage holds undefined pixels; the grey shows in the gaps and below the shorter windows.
  picture.fill(QColor(0x80, 0x80, 0x80));
  QPainter painter(&picture);
  int x = 0;
  for (const QPixmap& shot : shots) {
    painter.drawPixmap(x, 0, shot);
    x += shot.width() + 8;
  }
  painter.end();
  if (!picture.save(QString::fromStdString(png), "PNG"))
    throw vcl::EWriteError("Cannot write the screenshot " + png);
}

int RunDesigner(int argc, char** argv) {
  TOptions options;
  try {
    options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsageError& e) {
    std::cerr << "morvane-designer: " << e.what() << "\n" << UsageText();
    return 2;
  }
  if (options.Help) {
    std::cout << UsageText();
    return 0;
  }
  const bool screenshot = !options.Screenshot.empty();
  // Qt reads this variable when the application object is made, so it has to be set before
  // EnsureGui.
  if (screenshot && !vcl::DisplayAvailable()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A screenshot has no one to answer a box: its warnings and errors go to standard error (its
  // notices nowhere), and of Qt's remarks on the offscreen platform only the failures.
  if (screenshot) {
    vcl::Application().SetMessageBoxHandler(
        [](const std::string& text, const std::string&, int flags) {
          // The mask leaves the icon part of the flags and drops the buttons, so a box without an
          // icon is written out too.
          if ((flags & 0xF0) != vcl::MB_ICONINFORMATION)
            std::cerr << "morvane-designer: " << text << "\n";
          return vcl::IDOK;
        });
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << "morvane-designer: " << message.toStdString() << "\n";
    });
  }
  try {
    vcl::EnsureGui();
  } catch (const std::exception& e) {
    std::cerr << "morvane-designer: " << e.what() << "\n";
    return 2;
  }
  // Closing an editor window must not end the loop; the main window's OnClosed does that.
  QApplication::setQuitOnLastWindowClosed(false);
  int status = 0;
  {
    TDesignerSession session(options);
    if (screenshot) {
      try {
        session.Screenshot(options.Screenshot);
      } catch (const std::exception& e) {
        std::cerr << "morvane-designer: " << e.what() << "\n";
        // The failure is kept as the status rather than returned here, so the session still shuts
        // down through Quit.
        status = 1;
      }
    } else {
      session.Window()->OnClosed = [] { QCoreApplication::quit(); };
      QApplication::exec();
    }
    session.Quit();
  }
  return status;
}

}  // namespace designer
