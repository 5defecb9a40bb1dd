// Untrusted bytes as a version resource. Parsing may fail only with EInvalidImage; what was read
// builds (unless it no longer fits the format's 16-bit lengths) a resource that reads back the
// same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vcl/resformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vcl::TVersionInfo info;
  try {
    info = vcl::ParseVersionInfo(std::span<const uint8_t>(data, size));
  } catch (const vcl::EInvalidImage&) {
    return 0;
  }
  std::vector<uint8_t> built;
  try {
    built = vcl::BuildVersionInfo(info);
  } catch (const vcl::EInvalidImage&) {
    return 0;  // a string table that grows past a block's 64 KiB once each value is terminated
  }
  if (vcl::ParseVersionInfo(built) != info) std::abort();
  return 0;
}
