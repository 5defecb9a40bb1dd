// The package loader: component packages are shared libraries with an export table and a
// package information resource of their own.
//
// A package exports VclPackageExports, a table of name and address ending with a null name,
// holding at least "Initialize", "Finalize" and "@GetPackageInfoTable" (a function answering its
// TPackageInfoTable), and "@HostVersion" (an int32_t) when it may meet a host of another
// version, and carries PACKAGEINFO (vcl/packageinfo.h) among its resources.
// LoadPackage maps the library, checks all of that, loads the packages it requires (the host's
// own package is this runtime), checks that it was built for this host and calls Initialize;
// nothing stays loaded when a check fails. Loading a package again counts: Initialize runs
// again, and UnloadPackage unmaps it at the last matching unload.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vcl/packageinfo.h"
#include "vcl/resources.h"
#include "vcl/sysinit.h"

namespace vcl {

VCL_EXCEPTION(EPackageError, Exception);  // a package that cannot be found, loaded or used

// An entry of a package's export table (VclPackageExports).
struct TPackageExport {
  const char* Name;     // nullptr ends the table
  const void* Address;  // the exported function or variable
};

// Loads the package at path (a file name with a '/' is taken as it is; a bare name is looked for
// on the package search path, also as lib<name>.so). Answers its module handle.
HINST LoadPackage(const std::string& path);
// Calls Finalize, then unmaps the package at its last unload; EPackageError for a module that
// is no loaded package.
void UnloadPackage(HINST module);

// Directories searched for packages named without a path, in order: those set here, then the
// directories in VCL_PACKAGE_PATH (':'-separated), then the program's own directory.
// Safe from any thread.
//@{
void SetPackageSearchPath(std::vector<std::string> directories);
std::vector<std::string> PackageSearchPath();
//@}

// A package that is loaded, as LoadedPackages reports it.
struct TLoadedPackage {
  std::string Name;        // the main unit's name
  std::string FileName;    // the file it was mapped from
  HINST Module = nullptr;  // its module handle
  int LoadCount = 0;       // loads not yet matched by an unload
  TPackageInfo Info;       // its package information
};
// A copy of the loaded packages' records, in order of loading.
std::vector<TLoadedPackage> LoadedPackages();
// The loaded package's export of that name, or nullptr.
const void* GetPackageExport(HINST module, std::string_view name);
// The name a unit's procedure is exported under: "<unit>.<proc>" ("nodrel.Register").
std::string UnitProcName(std::string_view unit, std::string_view proc);
// What a design host does after loading: calls the Register export of each contained unit that
// has one, in the order the package lists them. Answers how many it called.
int RegisterPackage(HINST module);

}  // namespace vcl
