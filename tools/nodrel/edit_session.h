// One editing session of nodrel edit: load, edit in the window (or render it), write back.
#pragma once

#include <string>

#include "nodrel/streaming.h"

namespace nodreltool {

struct TEditOptions {
  std::string file;  // a path, or "-" for standard input (then out is needed)
  std::string from;  // the form of file; detected when empty
  std::string rootClass = "TNodrel";
  int maxDepth = nodrel::kDefaultStreamNestingLimit;  // levels a tree read may nest; 0: no bound
  std::string out;                                    // where a changed tree goes; file when empty
  std::string screenshot;  // render the window to this PNG instead of editing
  std::string select;      // with screenshot: index path of the node to select
};

// Loads the tree, opens the editor window modally and, once it is closed, writes the tree back
// atomically in the form it was read in if it changed (nothing otherwise); or renders the window
// to a PNG. The GUI must be available (vcl::EnsureGui). Raises TBadUsage or another exception.
void RunEditSession(const TEditOptions& options);

}  // namespace nodreltool
