// Units and modules: the counted start-up and shut-down of the units a module holds, and the
// registration of modules with the runtime (what a library's module entry does).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vcl/resources.h"

namespace vcl {

// One unit of a module's unit table: its start-up and shut-down routines (either may be
// nullptr for a unit that has none).
struct TUnitEntry {
  const char* Name;  // the unit's name
  void (*Init)();    // start-up, or nullptr
  void (*Fini)();    // shut-down, or nullptr
};

// What a package hands its loader: its units in start-up order.
struct TPackageInfoTable {
  int32_t UnitCount;        // entries of Units
  const TUnitEntry* Units;  // static data of the package
};

// Runs the start-up routines in table order; when one raises, the units already started are
// shut down again, in reverse, and the failure propagates.
void InitializePackage(const TPackageInfoTable& table);
// Runs the shut-down routines in reverse table order. Never raises: a failing routine is
// skipped so that the others still run.
void FinalizePackage(const TPackageInfoTable& table) noexcept;

// A unit's run counter: Start answers true when the count leaves zero (the unit's start-up
// work runs then), Stop when the matching last shut-down brings it back to zero.
class TUnitCounter {
 public:
  bool Start() noexcept { return count_++ == 0; }               // counts a start-up
  bool Stop() noexcept { return count_ > 0 && --count_ == 0; }  // counts a shut-down, not below 0
  int Count() const noexcept { return count_; }                 // start-ups not yet shut down

 private:
  int count_ = 0;
};

// The units of this host library, in dependency order, each with its counted routines; a
// package built on the host puts them first in its table. Version 5 has 43, version 4 36.
std::span<const TUnitEntry> HostUnits();
// How often a host unit was started and not yet shut down (-1 for a unit the host lacks).
int HostUnitRunCount(std::string_view unit);
// "vcl50" or "vcl40": the host package this runtime is.
std::string HostPackageName();

// ---- Modules ---------------------------------------------------------------------------------

// A module's entry registers it: its instance and where its resources come from (a separate
// resource module, or the module itself).
struct TModuleInfo {
  HINST Instance = nullptr;     // the module
  HINST ResInstance = nullptr;  // where its resources are: a resource module or Instance
  void* ResHandle = nullptr;    // the dlopen handle of a separate resource module, or nullptr
};
// Adds module to the runtime's modules; UnregisterModule removes the module of that instance.
// Safe from any thread.
//@{
void RegisterModule(const TModuleInfo& module);
void UnregisterModule(HINST instance) noexcept;
//@}
// The module registered for instance, or nullptr.
const TModuleInfo* FindModule(HINST instance);
// Where instance's resources are: its resource module when one was loaded, else instance.
HINST FindResourceHInstance(HINST instance);

// Told of every module about to be unmapped, so that registries drop what lives in it (the
// design layer's editors and palette, say). Procedures run in registration order.
void AddModuleUnloadProc(void (*proc)(HINST module));
// Withdraws a procedure: what a module that added one of its own does before it may be unmapped.
void RemoveModuleUnloadProc(void (*proc)(HINST module));
// Runs the procedures for module; one that raises is skipped, so that the others still run.
void NotifyModuleUnload(HINST module) noexcept;

// A loaded resource module, as LoadResourceModule answers it.
struct TResourceModule {
  void* Handle = nullptr;    // the dlopen handle, or nullptr
  HINST Instance = nullptr;  // the resource module's handle, or nullptr
};
// A module's resource module for the language of the process: the file beside the module named
// as the module with the language appended ("libmorvane5.so.ru"), the language taken from
// VCL_LANG, else from LANG's first two letters. Answers the dlopen handle and instance, or
// {nullptr, nullptr} when there is none.
TResourceModule LoadResourceModule(const std::string& moduleFileName);

}  // namespace vcl
