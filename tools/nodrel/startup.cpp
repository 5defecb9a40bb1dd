/*
 * A static constructor installs a terminate handler and keeps the one it displaced in
 * terminateBeforeMain; RunProgram puts that one back, so it relies on the constructor having run
 * first.
 */
#include "startup.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "io.h"

namespace nodreltool {

namespace {

std::terminate_handler terminateBeforeMain = nullptr;

[[noreturn]] void TerminateDuringStartup() noexcept {
  if (const std::exception_ptr failure = std::current_exception()) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      ReportOutOfMemory();
      // _Exit runs no static destructors or atexit handlers, which could otherwise touch statics
      // whose construction never finished.
      std::_Exit(1);
    } catch (...) {
    }
  }
  std::abort();
}

struct TStartupTerminate {
  TStartupTerminate() noexcept { terminateBeforeMain = std::set_terminate(TerminateDuringStartup); }
};
// Made before every other static object of the program.
[[gnu::init_priority(101)]] TStartupTerminate startupTerminate;

}  // namespace

int RunProgram(int (*run)(int, char**), int argc, char** argv) {
  std::set_terminate(terminateBeforeMain);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
    return 1;
  }
}

}  // namespace nodreltool
