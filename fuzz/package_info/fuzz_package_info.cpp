// Untrusted bytes as a package information resource. Parsing may fail only with EInvalidImage;
// what was read builds the very bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vcl/packageinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  vcl::TPackageInfo info;
  try {
    info = vcl::ParsePackageInfo(bytes);
  } catch (const vcl::EInvalidImage&) {
    return 0;
  }
  const std::vector<uint8_t> built = vcl::BuildPackageInfo(info);
  if (!std::equal(built.begin(), built.end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
