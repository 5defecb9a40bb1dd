// The programs' start-up before main: static set-up allocates (the argument parser's
// validators, say), and an exception there can only end in std::terminate. Until main calls
// EndStartup, a bad_alloc that ends so is reported as "nodrel: out of memory" with exit status
// 1; any other reason to terminate aborts as before. Linked into each program, not the library.
#pragma once

namespace nodreltool {

// Gives std::terminate back its handler from before the start-up.
void EndStartup() noexcept;

}  // namespace nodreltool
