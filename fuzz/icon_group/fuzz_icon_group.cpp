// Untrusted bytes as an icon group directory. Parsing may fail only with EInvalidImage; the
// entries that were read build a directory that reads back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vcl/resformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vcl::TIconGroupEntry> entries;
  try {
    entries = vcl::ParseIconGroup(std::span<const uint8_t>(data, size));
  } catch (const vcl::EInvalidImage&) {
    return 0;
  }
  if (entries.empty()) std::abort();
  const std::vector<uint8_t> built = vcl::BuildIconGroup(entries);
  if (vcl::ParseIconGroup(built) != entries) std::abort();
  return 0;
}
