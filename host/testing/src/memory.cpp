/*
 * Takes a fresh snapshot of the process's page counts on each call and converts it to bytes.
 */
#include "vcl/testing/memory.h"

#include <unistd.h>

#include <fstream>

namespace vcl {

namespace {
struct TStatm {
  size_t mapped = 0;
  size_t resident = 0;
};

TStatm ReadStatm() {
  std::ifstream statm("/proc/self/statm");
  TStatm pages;
  // The first two fields are total and resident size, in pages; if the file cannot be opened, both
  // stay zero.
  statm >> pages.mapped >> pages.resident;
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return {pages.mapped * page, pages.resident * page};
}
}  // namespace

size_t ResidentBytes() { return ReadStatm().resident; }
size_t MappedBytes() { return ReadStatm().mapped; }

}  // namespace vcl
