// The package information resource (PACKAGEINFO) that a package carries for its loader.
//
// Layout, little-endian:
//   "VPKI"               signature
//   u16 format           1
//   u16 host version     5 or 4: the host library the package was built against
//   u8  flags            bit 0: design-time, bit 1: run-time
//   u8  required count   then each required package: u8 length, name bytes
//   u16 unit count       then each unit: u8 flags, u8 length, name bytes
// Unit flags: ufMainUnit (the package's own unit), ufImplicit (taken in without being named,
// because another contained unit uses it), ufWeak (no global data of its own).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vcl/typinfo.h"

namespace vcl {

VCL_ENUM(TPackageUnitFlag, ufMainUnit, ufImplicit, ufWeak);
VCL_SET(TPackageUnitFlags, TPackageUnitFlag);

struct TPackageUnit {
  std::string Name;
  TPackageUnitFlags Flags;
  friend bool operator==(const TPackageUnit&, const TPackageUnit&) = default;
};

struct TPackageInfo {
  uint16_t HostVersion = 0;
  bool DesignTime = false;
  bool RunTime = false;
  std::vector<std::string> Requires;
  std::vector<TPackageUnit> Contains;
  friend bool operator==(const TPackageInfo&, const TPackageInfo&) = default;
};

std::vector<uint8_t> BuildPackageInfo(const TPackageInfo& info);
// Raises EInvalidImage naming what is wrong; never reads past bytes.
TPackageInfo ParsePackageInfo(std::span<const uint8_t> bytes);

}  // namespace vcl
