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

// How a contained unit came into the package (bit positions of the unit flags byte).
VCL_ENUM(TPackageUnitFlag, ufMainUnit, ufImplicit, ufWeak);
VCL_SET(TPackageUnitFlags, TPackageUnitFlag);  // a unit's flags

// A unit the package contains.
struct TPackageUnit {
  std::string Name;         // 1 to 255 bytes
  TPackageUnitFlags Flags;  // how it came in
  // Equal names and flags.
  friend bool operator==(const TPackageUnit&, const TPackageUnit&) = default;
};

// What a package tells its loader: what it was built against, where it may be used, what it
// needs and what it holds.
struct TPackageInfo {
  uint16_t HostVersion = 0;            // 5 or 4
  bool DesignTime = false;             // may be loaded by a development environment
  bool RunTime = false;                // may be used by programs
  std::vector<std::string> Requires;   // the required packages' names; at most 255
  std::vector<TPackageUnit> Contains;  // the units, in the package's order; at most 65535
  // Equal in every field.
  friend bool operator==(const TPackageInfo&, const TPackageInfo&) = default;
};

// The resource's bytes for info. EInvalidImage for more entries than the layout holds or a
// name that is empty or longer than 255 bytes.
std::vector<uint8_t> BuildPackageInfo(const TPackageInfo& info);
// Raises EInvalidImage naming what is wrong; never reads past bytes.
TPackageInfo ParsePackageInfo(std::span<const uint8_t> bytes);

}  // namespace vcl
