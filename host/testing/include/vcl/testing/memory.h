// The process's memory as the system counts it, for tests of what an operation makes resident.
#pragma once

#include <cstddef>

namespace vcl {

// Bytes of the process resident in memory now (/proc/self/statm).
size_t ResidentBytes();
// Bytes of address space the process has mapped now.
size_t MappedBytes();

}  // namespace vcl
