// nodrel-edit (run as "nodrel edit"): opens a tree file in the tree editor window and writes the
// tree back when the window closes, if it changed.
//
//   nodrel edit [--from F] [--root-class NAME] [--max-depth N] [-o OUT]
//               [--screenshot PNG [--select PATH]] FILE
//
// The tree is written back in the form it was read in, atomically, to FILE or to OUT; unchanged,
// nothing is written. --screenshot renders the window (offscreen when there is no display) to
// PNG, with the node at index path PATH (as 0.1) selected, and exits without saving. Exit status: 0
// on success, 1 for bad input, a failed read or write or memory running out, 2 for bad usage or
// no display.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <new>

#include "demo/items.h"
#include "edit_session.h"
#include "forms.h"
#include "io.h"
#include "startup.h"
#include "vcl/forms.h"

using namespace nodreltool;

namespace {

int Run(int argc, char** argv) {
  TreatFileSizeLimitAsWriteError();
  CLI::App app{"Opens FILE in the tree editor window; writes the tree back if it changed."};
  app.name("nodrel edit");
  TEditOptions o;
  app.add_option("--from", o.from, "Form of FILE (detected when absent)")
      ->check(CLI::IsMember(FormNames()));
  app.add_option("--root-class", o.rootClass,
                 "Class of the root the tree is read into (without a JSON class)");
  AddMaxDepthOption(app, o.maxDepth);
  app.add_option("-o,--output", o.out, "Write the changed tree here instead of FILE");
  app.add_option("--screenshot", o.screenshot, "Render the window to this PNG and exit");
  app.add_option("--select", o.select, "With --screenshot: index path of the node to select");
  app.add_option("FILE", o.file)->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    ReportError(e.what());
    return 2;
  }
  if (o.screenshot.empty() && !vcl::DisplayAvailable()) {
    std::cerr << "nodrel: edit needs a display (DISPLAY or WAYLAND_DISPLAY); --screenshot PNG "
                 "renders without one\n";
    return 2;
  }
  if (!o.screenshot.empty() && !vcl::DisplayAvailable()) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // A person sees the unload notice at the end of an editing session; a screenshot has no one.
  TUnitRun unit(!o.screenshot.empty());
  demo::RegisterDemoClasses();
  // Qt's own remarks (about the platform, say) would break the tool's one-line error rule.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) ReportError(message.toStdString());
  });
  vcl::Application().SetTitle("nodrel edit");
  try {
    RunEditSession(o);
    vcl::Application().DestroyComponents();
    unit.Finish();
    return 0;
  } catch (const TBadUsage& e) {
    ReportError(e.what());
    return 2;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ReportError(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(Run, argc, argv); }
