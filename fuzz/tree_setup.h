// Set-up shared by the targets that read trees: the demo classes registered (which starts the
// nodrel unit, registering TNodrel) and the tree readers' nesting limit lowered, so that inputs
// of a few kilobytes reach it (the default takes a hundred thousand levels) and its error path
// is fuzzed too.
#pragma once

#include "demo/items.h"
#include "nodrel/streaming.h"

namespace fuzzing {

inline constexpr int kNestingLimit = 24;

// Runs once per process; cheap to call for every input.
inline void SetUpTrees() {
  static const bool done = [] {
    demo::RegisterDemoClasses();
    nodrel::SetStreamNestingLimit(kNestingLimit);
    return true;
  }();
  (void)done;
}

}  // namespace fuzzing
