// A test-only allocator shim that makes chosen allocations fail. Linked into a test program, it
// replaces operator new and delete (every variant) and the malloc family, so that every heap
// allocation in the process, the C and C++ runtimes' own included, is counted and can fail:
// operator new then throws std::bad_alloc (after the new handler, as the standard asks), the
// nothrow forms and malloc return null.
//
// Armed from the program through FailAt, or from the environment when the program starts:
//   ALLOCFAIL_NTH=N         fail the Nth allocation counted from start-up (1 = the first)
//   ALLOCFAIL_ALL_AFTER=1   and every allocation after it
//   ALLOCFAIL_MARK=PATH     create PATH when the first failure is injected, so that a driver
//                           knows the run reached its Nth allocation whatever happened next
// Memory still comes from the C library's allocator, or from the sanitizer's when the program
// is built with one, so leak and address checking stay in force.
#pragma once

#include <cstdint>

namespace allocfail {

// Fails the nth allocation from now (1 = the next one), and with allAfter every one after it;
// n = 0 disarms. Resets the counts below.
void FailAt(std::uint64_t n, bool allAfter = false) noexcept;
void Disarm() noexcept;
// Whether a failure was injected since the last FailAt.
bool Injected() noexcept;
// Allocations counted since the last FailAt (or start-up), failed ones included.
std::uint64_t Allocations() noexcept;
// Blocks handed out and not yet freed, counted over the program's life: a difference taken
// around an operation that cleaned up after itself is zero.
std::int64_t LiveBlocks() noexcept;

// For the scope's life nothing is counted or failed (a test's own bookkeeping).
class TPause {
 public:
  TPause() noexcept;
  ~TPause();
  TPause(const TPause&) = delete;
  TPause& operator=(const TPause&) = delete;
};

}  // namespace allocfail
