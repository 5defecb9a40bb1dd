/*
 * Turns the arguments into a TOptions in one pass from left to right, and holds the usage text.
 * The first fault ends the pass with EUsageError. A repeated option with a single value overwrites
 * the earlier one, while packages add up.
 */
#include "options.h"

#include <string_view>

namespace designer {

TOptions ParseCommandLine(const std::vector<std::string>& args) {
  TOptions o;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a file name, as is anything after "--".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!o.File.empty()) throw EUsageError("only one FILE can be opened, not " + arg);
      o.File = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      // The pass goes on, so a fault after --help is still raised.
      o.Help = true;
      continue;
    }
    const size_t eq = arg.find('=');
    // Without "=" this is the whole argument. The first "=" splits, so "--select=a=b" gives the
    // value "a=b".
    const std::string name = arg.substr(0, eq);
    std::string* target = nullptr;  // none: a package
    if (name == "--settings")
      target = &o.SettingsFile;
    else if (name == "--screenshot")
      target = &o.Screenshot;
    else if (name == "--select")
      target = &o.Select;
    else if (name != "--package")
      throw EUsageError("unknown option " + name);
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) throw EUsageError(name + " needs a value");
      // The next argument is taken even if it starts with a dash: "--settings --help" stores
      // "--help" as the file.
      value = args[++i];
    }
    if (value.empty()) throw EUsageError(name + " needs a value");
    if (target == nullptr)
      o.Packages.push_back(value);
    else
      *target = value;
  }
  return o;
}

std::string UsageText() {
  return "usage: morvane-designer [--package PATH]... [--settings FILE]\n"
         "                        [--screenshot PNG [--select NAME[:PATH]]] [FILE]\n"
         "\n"
         "  --package PATH     load this package instead of the usual ones (repeatable)\n"
         "  --settings FILE    read and keep the settings (packages, recent files) in FILE\n"
         "  --screenshot PNG   render the main window to PNG after opening FILE, then exit\n"
         "  --select NAME      select the component NAME; NAME:PATH opens its tree editor\n"
         "                     window and selects the item at index path PATH (as 0.1)\n";
}

}  // namespace designer
