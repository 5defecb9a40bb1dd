/*
 * Starts and stops the units of a package, counts how often each host unit is running, and keeps
 * the process-wide list of registered modules. InitializePackage walks a unit table forwards and
 * FinalizePackage backwards; the entries of the host's own table only raise and lower counters
 * under unitsMutex. The module list and the unload callbacks share modulesMutex, so code that
 * touches either list has to hold it. LoadResourceModule looks for a language-specific library
 * beside a module file.
 */
#include "vcl/sysinit.h"
#include "vcl/detail/immortal.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include "vcl/sysutils.h"

namespace vcl {

void InitializePackage(const TPackageInfoTable& table) {
  int32_t started = 0;
  try {
    for (; started < table.UnitCount; ++started)
      if (table.Units[started].Init != nullptr) table.Units[started].Init();
  } catch (...) {
    // started is the index of the unit whose Init threw, and that unit is not finalised. If unit 2
    // fails, units 1 and 0 are stopped, in that order, and the original exception goes on.
    for (int32_t i = started - 1; i >= 0; --i) {
      try {
        if (table.Units[i].Fini != nullptr) table.Units[i].Fini();
      } catch (...) {  // the start-up failure is the one to report
      }
    }
    throw;
  }
}

void FinalizePackage(const TPackageInfoTable& table) noexcept {
  // Reverse order, because a later unit may still use an earlier one; exceptions are swallowed so
  // that the remaining units get their turn.
  for (int32_t i = table.UnitCount - 1; i >= 0; --i) {
    try {
      if (table.Units[i].Fini != nullptr) table.Units[i].Fini();
    } catch (...) {
    }
  }
}

// ---- The host's units ------------------------------------------------------------------------

namespace {

// In dependency order: each unit uses only units before it. The last seven came with version 5.
constexpr std::array<const char*, 43> kUnitNames = {
    "System",    "SysConst", "Types",    "SysUtils",  "TypInfo",   "RTLConsts", "Classes",
    "Consts",    "Math",     "IniFiles", "Contnrs",   "Resources", "Modules",   "Packages",
    "Filer",     "ObjText",  "Graphics", "Controls",  "Forms",     "StdCtrls",  "ExtCtrls",
    "ComCtrls",  "Dialogs",  "Menus",    "ImgList",   "ActnList",  "Buttons",   "ToolWin",
    "Grids",     "ComStrs",  "CommCtrl", "Clipbrd",   "Printers",  "DsgnIntf",  "Palette",
    "Inspect",   "Variants", "StrUtils", "DateUtils", "MaskUtils", "Themes",    "ValEdit",
    "DesignIntf"};
constexpr size_t kUnitCount = VCL_HOST_VERSION >= 5 ? 43 : 36;

std::mutex unitsMutex;
std::array<int, kUnitNames.size()> runCounts{};

// The functions in a unit entry take no arguments, so each unit gets its own instance with its
// index compiled in.
template <size_t I>
void StartUnit() {
  std::lock_guard lock(unitsMutex);
  ++runCounts[I];
}
template <size_t I>
void StopUnit() {
  std::lock_guard lock(unitsMutex);
  if (runCounts[I] > 0) --runCounts[I];
}

template <size_t... I>
constexpr std::array<TUnitEntry, sizeof...(I)> MakeUnits(std::index_sequence<I...>) {
  return {TUnitEntry{kUnitNames[I], &StartUnit<I>, &StopUnit<I>}...};
}
const auto kUnits = MakeUnits(std::make_index_sequence<kUnitCount>());

}  // namespace

std::span<const TUnitEntry> HostUnits() { return kUnits; }

// Ignores case. -1 means an unknown name, which includes the last seven when the host version is
// below 5; 0 means known but not running.
int HostUnitRunCount(std::string_view unit) {
  for (size_t i = 0; i < kUnitCount; ++i)
    if (SameText(kUnitNames[i], unit)) {
      std::lock_guard lock(unitsMutex);
      return runCounts[i];
    }
  return -1;
}

std::string HostPackageName() { return "vcl" + std::to_string(VCL_HOST_VERSION) + "0"; }

// ---- Modules ---------------------------------------------------------------------------------

namespace {
std::mutex modulesMutex;
std::vector<TModuleInfo>& Modules() {
  static auto* modules = Immortal(new std::vector<TModuleInfo>());  // outlives static destruction
  return *modules;
}
}  // namespace

void RegisterModule(const TModuleInfo& module) {
  std::lock_guard lock(modulesMutex);
  Modules().push_back(module);
}

void UnregisterModule(HINST instance) noexcept {
  std::lock_guard lock(modulesMutex);
  std::erase_if(Modules(), [&](const TModuleInfo& m) { return m.Instance == instance; });
}

const TModuleInfo* FindModule(HINST instance) {
  std::lock_guard lock(modulesMutex);
  for (const TModuleInfo& m : Modules())
    if (m.Instance == instance) return &m;
  return nullptr;
}

namespace {
std::vector<void (*)(HINST)>& UnloadProcs() {
  static auto* procs = Immortal(new std::vector<void (*)(HINST)>());
  return *procs;
}
}  // namespace

void AddModuleUnloadProc(void (*proc)(HINST module)) {
  std::lock_guard lock(modulesMutex);
  auto& procs = UnloadProcs();
  // Kept once however often it is added, so NotifyModuleUnload calls it a single time.
  if (std::find(procs.begin(), procs.end(), proc) == procs.end()) procs.push_back(proc);
}

void RemoveModuleUnloadProc(void (*proc)(HINST module)) {
  std::lock_guard lock(modulesMutex);
  std::erase(UnloadProcs(), proc);
}

void NotifyModuleUnload(HINST module) noexcept {
  std::vector<void (*)(HINST)> procs;
  {
    // The callbacks run on a copy after the lock is released: one that called
    // RemoveModuleUnloadProc or FindModule under it would lock the same non-recursive mutex twice.
    std::lock_guard lock(modulesMutex);
    procs = UnloadProcs();
  }
  for (auto* proc : procs) {
    try {
      proc(module);
    } catch (...) {  // one registry failing must not keep the others holding the module
    }
  }
}

HINST FindResourceHInstance(HINST instance) {
  const TModuleInfo* m = FindModule(instance);
  return m != nullptr && m->ResInstance != nullptr ? m->ResInstance : instance;
}

TResourceModule LoadResourceModule(const std::string& moduleFileName) {
  std::string lang;
  if (const char* v = std::getenv("VCL_LANG"); v != nullptr && *v != '\0') {
    lang = v;
  } else if (const char* l = std::getenv("LANG"); l != nullptr && l[0] != '\0' && l[1] != '\0') {
    // A LANG of de_DE.UTF-8 gives de, so for a file named app the library looked for is app.de;
    // VCL_LANG, when not empty, wins and is used whole.
    lang.assign(l, 2);
  }
  // A slash would turn the suffix into a path to some other directory.
  if (lang.empty() || lang == "C" || lang.find('/') != std::string::npos) return {};
  const std::string path = moduleFileName + "." + lang;
  if (::access(path.c_str(), R_OK) != 0) return {};
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {};
  // The module's instance: the base of the image that holds any of its symbols; a resource
  // module exports the table its resources were registered with.
  const void* marker = ::dlsym(handle, "VclResourceModule");
  if (marker == nullptr) {
    ::dlclose(handle);
    return {};
  }
  return {handle, ModuleOf(marker)};
}

}  // namespace vcl
