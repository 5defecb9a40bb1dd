// Libraries that look like packages in one way or another, for the loader's refusals. FAKE_KIND
// picks what is wrong: 1 no export table, 2 an export missing, 3 a package information that
// names a required package nobody has, 4 a package information that does not parse, 5 none wrong.
#include "vcl/packages.h"

namespace {
int runs = 0;
// Some kinds leave these out of the export table.
[[maybe_unused]] void Initialize() { ++runs; }
[[maybe_unused]] void Finalize() { --runs; }
[[maybe_unused]] const vcl::TPackageInfoTable* GetPackageInfoTable() {
  static const vcl::TPackageInfoTable table{0, nullptr};
  return &table;
}
}  // namespace

#if FAKE_KIND != 1
extern "C" __attribute__((visibility("default"))) const vcl::TPackageExport VclPackageExports[];
const vcl::TPackageExport VclPackageExports[] = {
    {"Initialize", reinterpret_cast<const void*>(&Initialize)},
#if FAKE_KIND != 2
    {"Finalize", reinterpret_cast<const void*>(&Finalize)},
#endif
    {"@GetPackageInfoTable", reinterpret_cast<const void*>(&GetPackageInfoTable)},
    {nullptr, nullptr},
};
#endif

extern "C" __attribute__((visibility("default"))) int FakeRuns() { return runs; }
