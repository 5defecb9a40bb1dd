// nodrel: converts trees between the stream, text and JSON forms and the component forms (a
// TRootCollection as a binary component stream, resource or component text), and shows them as
// an outline.
//
// Exit status: 0 on success, 1 for bad input, a failed read or write or memory running out, 2
// for bad usage. Errors are one line "nodrel: <message>" on standard error; output is written
// only once it is complete (files through a temporary renamed over the target).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "demo/items.h"
#include "forms.h"
#include "io.h"
#include "nodrel/nodrel.h"
#include "startup.h"
#include "stream_to_text.h"
#include "vcl/application.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

using namespace nodreltool;

// Runs nodrel-edit, which is installed beside this program, with the arguments after "edit".
int RunEditor(int argc, char** argv) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  path = path.substr(0, path.rfind('/') + 1) + "nodrel-edit";
  std::vector<char*> args{path.data()};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(path.c_str(), args.data());
  std::cerr << "nodrel: edit: cannot run " << path << ": " << std::strerror(errno) << "\n";
  return 2;
}

constexpr const char* kFormsHelp = R"(Forms:
  stream     the tree's stream form (binary)
  text       the stream form as hex digits in braces
  json       {"class": ..., "properties": {...}, "children": [...]}
  form       a binary component stream of one TRootCollection (named RootCollection1 when
             written) holding the tree; read also from its resource form
  form-text  the same component as component text
Without --from the form of IN is detected: a leading 32-bit length that covers the rest:
stream; "TPF0" or a resource header: form; a leading
object/inherited/inline: form-text; "{" then '"': json; another "{" or a hex digit: text; else
stream. A TRootCollection's tree has a TNodrel root: with a form, --root-class may name only
TNodrel, and only a tree with a TNodrel root can be written as a form.
--max-depth bounds how deep the tree nests in every form (components in a form nest at most
200 deep). A level read costs about 0.35 KB of memory besides the input in the stream and
text forms, 0.5 KB in JSON and 0.9 KB in the component forms.)";

int Run(int argc, char** argv) {
  // The editor window lives in its own program, so that converting and showing never load Qt.
  if (argc > 1 && std::string_view(argv[1]) == "edit") return RunEditor(argc, argv);
  TreatFileSizeLimitAsWriteError();
  const TUnitRun unit(true);
  demo::RegisterDemoClasses();

  CLI::App app{"Converts and shows trees of nodes in the stream, text, JSON and component forms."};
  app.name("nodrel");
  app.footer(kFormsHelp);
  app.require_subcommand(1);
  std::string from, to = "text", rootClass = "TNodrel", in, out;
  bool noLineBreaks = false;
  int maxDepth = nodrel::kDefaultStreamNestingLimit;

  auto* convert = app.add_subcommand("convert", "Converts IN into OUT (paths, or - for stdio).");
  convert->add_option("--from", from, "Form of IN (detected when absent)")
      ->check(CLI::IsMember(FormNames()));
  convert->add_option("--to", to, "Form of OUT (text when absent)")
      ->check(CLI::IsMember(FormNames()));
  convert->add_option("--root-class", rootClass,
                      "Class of the root the tree is read into (without a JSON class)");
  convert->add_flag("--no-line-breaks", noLineBreaks, "Text form on one line");
  AddMaxDepthOption(*convert, maxDepth);
  convert->add_option("IN", in)->required();
  convert->add_option("OUT", out)->required();

  // Handled before parsing (RunEditor); listed for the help text.
  app.add_subcommand("edit", "Opens FILE in the tree editor window (see nodrel edit --help).");
  auto* show = app.add_subcommand("show", "Prints IN as an outline, one line per node.");
  show->add_option("--from", from, "Form of IN (detected when absent)")
      ->check(CLI::IsMember(FormNames()));
  show->add_option("--root-class", rootClass,
                   "Class of the root the tree is read into (without a JSON class)");
  AddMaxDepthOption(*show, maxDepth);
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
    ReportError(e.what());
    return 2;
  }

  try {
    CheckRootClass(rootClass);
    SetReadDepth(maxDepth);
    const TWriteOptions options{!noLineBreaks};
    std::unique_ptr<nodrel::TNodrel> root;
    {
      const TInput input(in);  // gone once the tree is read, before the output is written
      if (*convert && to == "text" &&
          ConvertStreamToTextAlongside(input, from, out, rootClass, options))
        return 0;
      root = Load(input, from, rootClass);
    }
    if (*convert) {
      const TForm& target = FindForm(to);
      if (!target.write) throw TBadUsage("the " + target.name + " form cannot be written");
      WriteOutput(out, target, root.get(), options);
    } else {
      WriteOutput("-", Outline(root.get()));
    }
    KeepUntilExit(std::move(root));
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
