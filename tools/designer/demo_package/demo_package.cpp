// The demo item package: the demo item classes of examples/ (TNoteItem, TTaskItem and the
// objects they hold) as a component package on morvane5 or morvane4, so that a design host that
// links only the host library can offer them in the tree editor window. Built on the package's
// own copy of the tree model, their base class is the TNodrel of the package they require.
#include <array>
#include <vector>

#include "demo/items.h"
#include "nodrel/classlist.h"
#include "vcl/packages.h"
#include "vcl/registry.h"
#include "vcl/sysinit.h"

namespace {

vcl::TUnitCounter sysInitRuns, demoRuns;

void SysInitInit() { sysInitRuns.Start(); }
void SysInitFini() { sysInitRuns.Stop(); }

// Start-up makes the classes creatable by name and offers the item classes in the item class
// list of the package this one requires; shut-down withdraws both.
void DemoInit() {
  if (demoRuns.Start()) demo::RegisterDemoClasses();
}
void DemoFini() {
  if (!demoRuns.Stop()) return;
  const vcl::TClass items[] = {demo::TNoteItem::StaticClass(), demo::TTaskItem::StaticClass()};
  try {
    nodrel::UnRegisterNodrelClasses(items, 1);
  } catch (const nodrel::ENodrelError&) {  // the list went already: nothing to withdraw
  }
  for (vcl::TClass cls :
       {items[0], items[1], demo::TTaskStyle::StaticClass(), demo::TLinkItem::StaticClass()})
    vcl::UnRegisterClass(cls);
}

constexpr vcl::TUnitEntry kSysInit{"SysInit", &SysInitInit, &SysInitFini};
constexpr vcl::TUnitEntry kDemoItems{"demoitems", &DemoInit, &DemoFini};

// The host's units (their routines live in the host package), SysInit, then the own unit.
const std::vector<vcl::TUnitEntry>& Units() {
  static const auto units = [] {
    std::vector<vcl::TUnitEntry> table(vcl::HostUnits().begin(), vcl::HostUnits().end());
    table.push_back(kSysInit);
    table.push_back(kDemoItems);
    return table;
  }();
  return units;
}

const vcl::TPackageInfoTable& Table() {
  static const vcl::TPackageInfoTable table{static_cast<int32_t>(Units().size()), Units().data()};
  return table;
}

void Initialize() { vcl::InitializePackage(Table()); }
void Finalize() { vcl::FinalizePackage(Table()); }
const vcl::TPackageInfoTable* GetPackageInfoTable() { return &Table(); }

constexpr int32_t kHostVersion = VCL_HOST_VERSION;

}  // namespace

extern "C" {

// Name to address, for the host's loader; bound within the package, as the package unit's table
// is (the package it requires exports the same name).
__attribute__((visibility("protected"))) extern const vcl::TPackageExport VclPackageExports[];
const vcl::TPackageExport VclPackageExports[] = {
    {"Initialize", reinterpret_cast<const void*>(&Initialize)},
    {"Finalize", reinterpret_cast<const void*>(&Finalize)},
    {"@GetPackageInfoTable", reinterpret_cast<const void*>(&GetPackageInfoTable)},
    {"@HostVersion", &kHostVersion},
    {nullptr, nullptr},
};

}  // extern "C"

namespace {

// The module entry: registers the library with the runtime (its resources are its own).
__attribute__((constructor)) void ModuleAttach() {
  const vcl::HINST self = vcl::ModuleOf(VclPackageExports);
  vcl::RegisterModule({self, self, nullptr});
}

__attribute__((destructor)) void ModuleDetach() {
  vcl::UnregisterModule(vcl::ModuleOf(VclPackageExports));
}

}  // namespace
