// The designer's command line.
//
//   morvane-designer [--package PATH]... [--settings FILE] [--screenshot PNG [--select WHAT]]
//                    [FILE]
#pragma once

#include <string>
#include <vector>

#include "vcl/sysutils.h"

namespace designer {

VCL_EXCEPTION(EUsageError, vcl::Exception);

struct TOptions {
  std::vector<std::string> Packages;  // --package, in the order given; replace the usual list
  std::string SettingsFile;           // --settings; empty: the usual place (TSettings)
  std::string Screenshot;             // --screenshot: render the main window to this PNG, exit
  std::string Select;                 // --select NAME or NAME:PATH (see TDesignerWindow::Select)
  std::string File;                   // a form to open
  bool Help = false;
};

// Parses the arguments after the program name; "--opt VALUE" and "--opt=VALUE" both work, "--"
// ends the options. EUsageError names what is wrong.
TOptions ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace designer
