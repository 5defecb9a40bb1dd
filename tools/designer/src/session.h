// A designer session: what the program does from its start to its end, also run by the tests.
#pragma once

#include <memory>
#include <string>

#include "options.h"
#include "packageset.h"
#include "settings.h"

namespace designer {

class TDesignerWindow;

class TDesignerSession {
 public:
  // Starts as the program does (the GUI must be up, vcl::EnsureGui): reads the settings
  // (options.SettingsFile, else TSettings::DefaultFileName), loads the packages (options'
  // --package list, else the settings' packages, else the default ones), registers the form
  // class, makes the main window and opens options.File and selects options.Select when given.
  // Failures are reported with message boxes and the session goes on.
  explicit TDesignerSession(const TOptions& options);
  // Quit, if it was not called.
  ~TDesignerSession();
  TDesignerSession(const TDesignerSession&) = delete;
  TDesignerSession& operator=(const TDesignerSession&) = delete;

  TDesignerWindow* Window() const noexcept { return window_.get(); }
  TSettings& Settings() noexcept { return settings_; }
  const TPackageSet& Packages() const noexcept { return packages_; }

  // Renders the main window, with the application's other visible windows (tree editor
  // windows) to its right, to a PNG file. Raises vcl::EWriteError when it cannot be written.
  void Screenshot(const std::string& png) const;
  // Ends the session, asking nothing: the editor windows and the main window go, then the
  // packages are unloaded (their unit shut-downs run and may show a notice).
  void Quit() noexcept;

 private:
  TSettings settings_;
  TPackageSet packages_;
  std::unique_ptr<TDesignerWindow> window_;
};

// The program: parses the command line, starts a session and runs it until the main window is
// closed (or renders it with --screenshot). Answers the exit status: 0, 1 for a failed
// screenshot, 2 for bad usage or no display.
int RunDesigner(int argc, char** argv);

}  // namespace designer
