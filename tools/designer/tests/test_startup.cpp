// Starting the designer: the command line, where the packages come from, packages and settings
// that fail, and the program itself with --screenshot.
#include <QImage>
#include <QStatusBar>
#include <cstdio>

#include "designer_test.h"
#include "options.h"
#include "vcl/packages.h"
#include "vcl/registry.h"
#include "vcl/sysinit.h"

namespace {

using designertest::DesignerTest;

// Names come back in the order LoadedPackages lists them, so a test comparing the whole vector
// checks the load order and that nothing extra was loaded.
std::vector<std::string> Loaded() {
  std::vector<std::string> names;
  for (const vcl::TLoadedPackage& p : vcl::LoadedPackages()) names.push_back(p.Name);
  return names;
}

TEST(CommandLine, TakesItsOptionsAndRefusesTheRest) {
  using designer::ParseCommandLine;
  // An option's value may be the next argument or follow an equals sign; both spellings are mixed
  // here. A repeated --package appends, giving a.so then b, and the one bare argument becomes the
  // file.
  const designer::TOptions o =
      ParseCommandLine({"--package", "a.so", "--package=b", "--settings", "s", "--screenshot=p.png",
                        "--select", "X:0.1", "f.form"});
  EXPECT_EQ(o.Packages, (std::vector<std::string>{"a.so", "b"}));
  EXPECT_EQ(o.SettingsFile, "s");
  EXPECT_EQ(o.Screenshot, "p.png");
  EXPECT_EQ(o.Select, "X:0.1");
  EXPECT_EQ(o.File, "f.form");
  // After a lone -- an argument is a file name even when it starts with dashes.
  EXPECT_EQ(ParseCommandLine({"--", "--odd.form"}).File, "--odd.form");
  EXPECT_TRUE(ParseCommandLine({"-h"}).Help);
  struct TRow {
    std::vector<std::string> args;
    std::string message;
  };
  // An empty value after the equals sign counts as a missing one, so "--settings=" is refused just
  // as a trailing "--package" is.
  const TRow bad[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--package"}, "--package needs a value"},
      {{"--settings="}, "--settings needs a value"},
      {{"a.form", "b.form"}, "only one FILE can be opened, not b.form"},
  };
  for (const TRow& r : bad) {
    SCOPED_TRACE(r.message);
    try {
      ParseCommandLine(r.args);
      // Reached only when the parser throws nothing; without it, a bad command line that was
      // accepted would pass the test.
      ADD_FAILURE() << "taken";
    } catch (const designer::EUsageError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
}

TEST_F(DesignerTest, PackagesComeFromTheCommandLineElseTheSettings) {
  designer::WriteWholeFile(Path("settings"), "package=" PACKAGE_NAME "\n");
  Start();
  EXPECT_EQ(Loaded(), std::vector<std::string>{PACKAGE_NAME});
  Quit();
  // The settings now name a package that cannot load. No error being shown below proves that
  // packages on the command line replace those of the settings instead of adding to them.
  designer::WriteWholeFile(Path("settings"), "package=/no/such/package.so\n");
  Start({"--package", PACKAGE_NAME, "--package", DEMO_PACKAGE_NAME});
  EXPECT_EQ(Loaded(), (std::vector<std::string>{PACKAGE_NAME, DEMO_PACKAGE_NAME}));
  EXPECT_TRUE(Shown(vcl::MB_ICONERROR).empty());
  EXPECT_EQ(W()->statusBar()->currentMessage().toStdString(),
            "Packages: " PACKAGE_NAME ", " DEMO_PACKAGE_NAME);
}

// The demo package alone brings the component package it requires, and its item classes derive
// from that package's TNodrel, whichever of the two the loader maps first.
TEST_F(DesignerTest, TheDemoPackageAloneBringsThePackageItRequires) {
  Start({"--package", DEMO_PACKAGE_NAME});
  // The required package is listed first although only the demo package was asked for.
  EXPECT_EQ(Loaded(), (std::vector<std::string>{PACKAGE_NAME, DEMO_PACKAGE_NAME}));
  const vcl::TClass node = vcl::GetClass("TNodrel");
  ASSERT_NE(node, nullptr);
  for (const char* item : {"TNoteItem", "TTaskItem"}) {
    // Asserted before the next line dereferences the class; a null here ends the test instead of
    // crashing it.
    ASSERT_NE(vcl::GetClass(item), nullptr) << item;
    EXPECT_TRUE(vcl::GetClass(item)->InheritsFrom(node)) << item;
  }
  // Each module entry registered its own module, not the other's.
  for (const vcl::TLoadedPackage& p : vcl::LoadedPackages()) {
    // Goes from the package's handle to its registered module and back to a file name; the names
    // differ if an entry registered the wrong instance.
    const vcl::TModuleInfo* module = vcl::FindModule(p.Module);
    ASSERT_NE(module, nullptr) << p.Name;
    EXPECT_EQ(vcl::GetModuleFileName(module->Instance), p.FileName);
  }
  ClickPalette("TRootCollection");
  PressEllipsis("Collection");
  ClickClass("TTaskItem");
  Press("Add");
  EXPECT_EQ(TreeText(), "TTaskItem");
}

TEST_F(DesignerTest, APackageThatDoesNotLoadIsReportedAndTheOthersLoad) {
  struct TRow {
    std::string package, cause;
  };
  // The causes are fragments searched for within the message. A bare name is reported as not
  // found, while a path is reported as a library that cannot be loaded.
  const TRow rows[] = {
      {"nosuchpackage", "Package nosuchpackage not found"},
      {Path("missing.so"), "Cannot load package " + Path("missing.so")},
      {FAKES_DIR "/libfake_notpkg.so", "is not a package: it has no export table"},
      {OTHER_PACKAGE_FILE, "was built for host version"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.package);
    // The failing package is named first, so the second one loads only if the failure does not end
    // the loading.
    Start({"--package", r.package, "--package", PACKAGE_NAME});
    const auto errors = Shown(vcl::MB_ICONERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(r.cause), std::string::npos) << errors[0];
    EXPECT_EQ(Loaded(), std::vector<std::string>{PACKAGE_NAME});
    ClickPalette("TRootCollection");  // the designer goes on with the package that loaded
    EXPECT_EQ(W()->Root()->ComponentCount(), 1);
    // Unloads the packages, so that the next row's list starts empty.
    Quit();
  }
}

TEST_F(DesignerTest, SettingsThatCannotBeReadOrKeptAreReported) {
  // A directory in the place of the settings file makes reading fail even for root, whom
  // permission bits would not stop.
  std::filesystem::create_directory(Path("settings"));
  Start();
  const auto warnings = Shown(vcl::MB_ICONWARNING);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Cannot read the settings " + Path("settings")));
  // With no packages from the command line or the settings, both are loaded by default.
  EXPECT_EQ(Loaded(), (std::vector<std::string>{PACKAGE_NAME, DEMO_PACKAGE_NAME}));
  ClickPalette("TRootCollection");
  EXPECT_TRUE(W()->SaveFile(Path("kept.form")));  // settings not read are not written over
  EXPECT_TRUE(Shown(vcl::MB_ICONERROR).empty());
  EXPECT_TRUE(std::filesystem::is_directory(Path("settings")));
  Quit();
  // Settings read but not written (their directory is a file): the form is saved all the same.
  designer::WriteWholeFile(Path("plain"), "");
  Start({"--settings", Path("plain/settings")});
  ClickPalette("TRootCollection");
  EXPECT_TRUE(W()->SaveFile(Path("kept.form")));
  const auto errors = Shown(vcl::MB_ICONERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Cannot keep the recent files in " + Path("plain/settings")))
      << errors[0];
  // Failing to keep the recent files does not leave the form marked as modified.
  EXPECT_FALSE(W()->IsModified());
}

// The program itself, as the screenshot script runs it.
TEST_F(DesignerTest, TheProgramRendersItsWindowsAndReportsBadUsage) {
  // Runs the program through the shell and returns its exit status with stdout and stderr merged.
  // A status of -1 means it did not exit normally, for example because a signal ended it.
  auto run = [&](const std::string& args) {
    const std::string command =
        std::string(DESIGNER_PROGRAM) + " --settings " + Path("settings") + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, appending just the n bytes received, so a short last block is
    // kept. The pipe is drained before pclose waits for the program.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  const std::string sample = std::string(SAMPLES_DIR) + "/sample.form";
  auto [status, out] =
      run("--screenshot " + Path("shot.png") + " --select RootCollection1:0.1 " + sample);
  EXPECT_EQ(status, 0) << out;
  // Since stderr is merged in, a stray warning from the program would fail this too.
  EXPECT_EQ(out, "");
  // A missing or unreadable picture gives a null QImage of width 0, which the size checks below
  // reject.
  const QImage shot(QString::fromStdString(Path("shot.png")));
  EXPECT_GT(shot.width(), 1200);  // the main window and the tree editor window beside it
  EXPECT_GT(shot.height(), 400);
  std::tie(status, out) = run("--frobnicate");
  // Bad usage exits with 2, whereas the failed screenshot below exits with 1.
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(out.starts_with("morvane-designer: unknown option --frobnicate\nusage:")) << out;
  std::tie(status, out) = run("--screenshot " + Path("no/such/dir.png"));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "morvane-designer: Cannot write the screenshot " + Path("no/such/dir.png") + "\n");
  std::tie(status, out) = run("--screenshot " + Path("x.png") + " " + Path("none.form"));
  EXPECT_EQ(status, 0);  // a file that does not open is reported; the picture is made
  EXPECT_TRUE(out.starts_with("morvane-designer: Cannot open " + Path("none.form"))) << out;
}

}  // namespace
