// nodrel: converts trees between the stream, text and JSON forms and the component forms (a
// TRootCollection as a binary component stream, resource or component text), and shows them as
// an outline.
//
// Exit status: 0 on success, 1 for bad input or a failed read or write, 2 for bad usage. Errors
// are one line "nodrel: <message>" on standard error; output is written only once it is
// complete (files through a temporary renamed over the target).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "demo/items.h"
#include "forms.h"
#include "nodrel/nodrel.h"
#include "vcl/application.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

using namespace nodreltool;

std::string ReadInput(const std::string& path) {
  if (path == "-") {
    vcl::THandleStream in(STDIN_FILENO);
    std::string bytes;
    char chunk[65536];
    for (int32_t got; (got = in.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
    return bytes;
  }
  vcl::TFileStream file(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

void WriteOutput(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    vcl::THandleStream out(STDOUT_FILENO);
    out.WriteBuffer(bytes);
    return;
  }
  vcl::TSaveFileStream file(path);
  file.WriteBuffer(bytes);
  file.Commit();
}

std::unique_ptr<nodrel::TNodrel> Load(const std::string& path, const std::string& from,
                                      const std::string& rootClass) {
  const std::string bytes = ReadInput(path);
  const TForm& form = from.empty() ? DetectForm(bytes) : FindForm(from);
  if (!form.read) throw TBadUsage("the " + form.name + " form cannot be read");
  return form.read(bytes, rootClass);
}

void CheckRootClass(const std::string& rootClass) {
  vcl::TClass cls = vcl::GetClass(rootClass);
  if (cls == nullptr || !cls->InheritsFrom(nodrel::TNodrel::StaticClass()))
    throw TBadUsage("--root-class: " + rootClass + " is not a registered tree node class");
}

// The tree unit runs for the tool's whole life. Its shut-down shows a notice in a message box,
// which a command-line tool has no one to show to: boxes are dropped, so that standard error
// carries only the tool's own error line.
struct TUnitRun {
  TUnitRun() {
    vcl::Application().SetMessageBoxHandler(
        [](const std::string&, const std::string&, int) { return vcl::IDOK; });
    nodrel::initialization();
  }
  ~TUnitRun() { nodrel::Finalization(); }
  TUnitRun(const TUnitRun&) = delete;
  TUnitRun& operator=(const TUnitRun&) = delete;
};

constexpr const char* kFormsHelp = R"(Forms:
  stream     the tree's stream form (binary)
  text       the stream form as hex digits in braces
  json       {"class": ..., "properties": {...}, "children": [...]}
  form       a binary component stream of one TRootCollection (named RootCollection1 when
             written) holding the tree; read also from its resource form
  form-text  the same component as component text
Without --from the form of IN is detected: "TPF0" or a resource header: form; a leading
object/inherited/inline: form-text; "{" then '"': json; another "{" or a hex digit: text; else
stream. A TRootCollection's tree has a TNodrel root: with a form, --root-class may name only
TNodrel, and only a tree with a TNodrel root can be written as a form.)";

}  // namespace

int main(int argc, char** argv) {
  const TUnitRun unit;
  demo::RegisterDemoClasses();

  CLI::App app{"Converts and shows trees of nodes in the stream, text, JSON and component forms."};
  app.name("nodrel");
  app.footer(kFormsHelp);
  app.require_subcommand(1);
  std::string from, to = "text", rootClass = "TNodrel", in, out;
  bool noLineBreaks = false;

  auto* convert = app.add_subcommand("convert", "Converts IN into OUT (paths, or - for stdio).");
  convert->add_option("--from", from, "Form of IN (detected when absent)")
      ->check(CLI::IsMember(FormNames()));
  convert->add_option("--to", to, "Form of OUT (text when absent)")
      ->check(CLI::IsMember(FormNames()));
  convert->add_option("--root-class", rootClass,
                      "Class of the root the tree is read into (without a JSON class)");
  convert->add_flag("--no-line-breaks", noLineBreaks, "Text form on one line");
  convert->add_option("IN", in)->required();
  convert->add_option("OUT", out)->required();

  auto* show = app.add_subcommand("show", "Prints IN as an outline, one line per node.");
  show->add_option("--from", from, "Form of IN (detected when absent)")
      ->check(CLI::IsMember(FormNames()));
  show->add_option("--root-class", rootClass,
                   "Class of the root the tree is read into (without a JSON class)");
  show->add_option("IN", in)->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "nodrel: " << e.what() << "\n";
    return 2;
  }

  try {
    CheckRootClass(rootClass);
    auto root = Load(in, from, rootClass);
    if (*convert) {
      const TForm& target = FindForm(to);
      if (!target.write) throw TBadUsage("the " + target.name + " form cannot be written");
      WriteOutput(out, target.write(root.get(), TWriteOptions{!noLineBreaks}));
    } else {
      WriteOutput("-", Outline(root.get()));
    }
    return 0;
  } catch (const TBadUsage& e) {
    std::cerr << "nodrel: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "nodrel: " << e.what() << "\n";
    return 1;
  }
}
