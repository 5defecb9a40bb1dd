// The programs' start-up before main: static set-up allocates (the argument parser's
// validators, say), and an exception there can only end in std::terminate. Until main calls
// RunProgram, a bad_alloc that ends so is reported as "nodrel: out of memory" with exit status
// 1; any other reason to terminate aborts as before. Linked into each program, not the library.
#pragma once

namespace nodreltool {

// The program's main: gives std::terminate back its handler from before the start-up, runs
// run, and reports a bad_alloc that reaches it (reporting another error may run out of memory
// too: that failure is the one reported) as "nodrel: out of memory", exit status 1.
int RunProgram(int (*run)(int, char**), int argc, char** argv);

}  // namespace nodreltool
