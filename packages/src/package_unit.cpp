// The package unit: the unit table, the entry points the host's loader calls, the export table
// and the module entry.
#include <dlfcn.h>

#include <array>
#include <string_view>

#include "nodrel/classlist.h"
#include "nodrel/propedit.h"
#include "vcl/packages.h"
#include "vcl/sysinit.h"

namespace {

// Units contained in the package count their starts themselves; nodrel's start-up and
// shut-down count too, this counter only lets the package report them.
vcl::TUnitCounter sysInitRuns, nodreledRuns, nodrelRuns;

void SysInitInit() { sysInitRuns.Start(); }
void SysInitFini() { sysInitRuns.Stop(); }
void NodreledInit() { nodreledRuns.Start(); }  // no start-up work of its own
void NodreledFini() { nodreledRuns.Stop(); }
void NodrelInit() {
  nodrel::initialization();
  nodrelRuns.Start();
}
void NodrelFini() {
  nodrelRuns.Stop();
  nodrel::Finalization();
}

constexpr vcl::TUnitEntry kSysInit{"SysInit", &SysInitInit, &SysInitFini};
constexpr vcl::TUnitEntry kNodreled{"nodreled", &NodreledInit, &NodreledFini};
constexpr vcl::TUnitEntry kNodrel{"nodrel", &NodrelInit, &NodrelFini};
// The own units in their start-up order, which differs between the two deliverables (neither
// depends on the other's start-up, so the order has no effect).
#if VCL_HOST_VERSION >= 5
constexpr std::array kOwnUnits = {kNodreled, kNodrel};
constexpr size_t kHostUnits = 43;
#else
constexpr std::array kOwnUnits = {kNodrel, kNodreled};
constexpr size_t kHostUnits = 36;
#endif
constexpr size_t kUnitCount = kHostUnits + 1 + kOwnUnits.size();

// The host's units (their routines live in the host package), SysInit, then the own units.
const std::array<vcl::TUnitEntry, kUnitCount>& Units() {
  static const auto units = [] {
    std::array<vcl::TUnitEntry, kUnitCount> table{};
    const auto host = vcl::HostUnits();
    if (host.size() != kHostUnits) std::abort();  // built against another host library
    size_t i = 0;
    for (const vcl::TUnitEntry& u : host) table[i++] = u;
    table[i++] = kSysInit;
    for (const vcl::TUnitEntry& u : kOwnUnits) table[i++] = u;
    return table;
  }();
  return units;
}

const vcl::TPackageInfoTable& Table() {
  static const vcl::TPackageInfoTable table{static_cast<int32_t>(kUnitCount), Units().data()};
  return table;
}

int UnitRunCount(const char* unit) {
  const std::string_view name = unit != nullptr ? unit : "";
  if (name == "SysInit") return sysInitRuns.Count();
  if (name == "nodreled") return nodreledRuns.Count();
  if (name == "nodrel") return nodrelRuns.Count();
  return vcl::HostUnitRunCount(name);
}

void RegisterNodrel() { nodrel::Register(); }

constexpr int32_t kHostVersion = VCL_HOST_VERSION;

}  // namespace

// Exported, but bound within the package ("protected"): a package built on this one exports the
// same names, and when it is loaded first this one is mapped into its scope, where its own
// references (the table's, the module entry's) would otherwise find the other package's.
extern "C" {

__attribute__((visibility("protected"))) void Initialize() { vcl::InitializePackage(Table()); }
__attribute__((visibility("protected"))) void Finalize() { vcl::FinalizePackage(Table()); }
__attribute__((visibility("protected"))) const vcl::TPackageInfoTable* GetPackageInfoTable() {
  return &Table();
}

// Name to address, for the host's loader: the names as the host spells them.
__attribute__((visibility("protected"))) extern const vcl::TPackageExport VclPackageExports[];
const vcl::TPackageExport VclPackageExports[] = {
    {"Initialize", reinterpret_cast<const void*>(&Initialize)},
    {"Finalize", reinterpret_cast<const void*>(&Finalize)},
    {"@GetPackageInfoTable", reinterpret_cast<const void*>(&GetPackageInfoTable)},
    {"nodrel.Register", reinterpret_cast<const void*>(&RegisterNodrel)},
    {"@HostVersion", &kHostVersion},
    {"@UnitRunCount", reinterpret_cast<const void*>(&UnitRunCount)},
    {nullptr, nullptr},
};

}  // extern "C"

namespace {

// The module entry: registers the library with the runtime, with its resource module for the
// process's language when there is one beside it. It starts no unit.
__attribute__((constructor)) void ModuleAttach() {
  const vcl::HINST self = vcl::ModuleOf(VclPackageExports);
  const vcl::TResourceModule res = vcl::LoadResourceModule(vcl::GetModuleFileName(self));
  vcl::RegisterModule({self, res.Instance != nullptr ? res.Instance : self, res.Handle});
}

__attribute__((destructor)) void ModuleDetach() {
  const vcl::HINST self = vcl::ModuleOf(VclPackageExports);
  const vcl::TModuleInfo* module = vcl::FindModule(self);
  void* resources = module != nullptr ? module->ResHandle : nullptr;
  vcl::UnregisterModule(self);
  if (resources != nullptr) ::dlclose(resources);
}

}  // namespace
