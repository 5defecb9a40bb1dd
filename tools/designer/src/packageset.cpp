/*
 * Sets where packages are searched for, loads and registers them, and unloads them again.
 * SetUpSearchPath has to run before Load for its directories to count. Load notes each module in
 * modules_, and Unload takes them from the back, so a later package goes before the earlier ones.
 */
#include "packageset.h"

#include <algorithm>
#include <cstdlib>

#include "vcl/application.h"
#include "vcl/dsgnintf.h"
#include "vcl/packages.h"
#include "vcl/registry.h"

namespace designer {

std::vector<std::string> TPackageSet::DefaultPackages() {
#if VCL_HOST_VERSION >= 5
  return {"morvane5", "morvanedemo5"};
#else
  return {"morvane4", "morvanedemo4"};
#endif
}

std::string TPackageSet::DefaultPackageDirectory() {
  std::string self = vcl::GetModuleFileName(vcl::MainInstance());
  // The first cut drops the program's name, the second its directory: "/x/bin/tool" becomes
  // "/x/bin" and then "/x/packages".
  self = self.substr(0, self.rfind('/'));
  return self.substr(0, self.rfind('/') + 1) + "packages";
}

std::vector<std::string> TPackageSet::InstalledPackageDirectories() {
  std::string self = vcl::GetModuleFileName(vcl::MainInstance());
  self = self.substr(0, self.rfind('/') + 1);
  return {self + DESIGNER_INSTALLED_DEMO_DIR, self + DESIGNER_INSTALLED_LIB_DIR};
}

void TPackageSet::SetUpSearchPath() {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("VCL_PACKAGE_PATH")) {
    const std::string list = env;
    // Empty entries are skipped: "/a::/b" gives "/a" and "/b". These directories come ahead of the
    // built-in ones.
    for (size_t start = 0; start <= list.size();) {
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) dirs.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  dirs.push_back(DefaultPackageDirectory());
  for (std::string& dir : InstalledPackageDirectories()) dirs.push_back(std::move(dir));
  vcl::SetPackageSearchPath(std::move(dirs));
}

void TPackageSet::Load(const std::vector<std::string>& packages) {
  for (const std::string& name : packages) {
    vcl::HINST module = nullptr;
    try {
      std::vector<vcl::HINST> before;
      // Remembers what was loaded, so that the modules LoadPackage adds can be told apart below.
      for (const vcl::TLoadedPackage& p : vcl::LoadedPackages()) before.push_back(p.Module);
      module = vcl::LoadPackage(name);
      // The packages it brought in as its requirements are registered too, before it.
      for (const vcl::TLoadedPackage& p : vcl::LoadedPackages())
        if (std::find(before.begin(), before.end(), p.Module) == before.end())
          vcl::RegisterPackage(p.Module);
      for (const std::string& page : vcl::PalettePages())
        for (vcl::TClass cls : vcl::PaletteComponents(page)) vcl::RegisterClass(cls);
      modules_.push_back(module);
    } catch (const std::exception& e) {
      // Still null when LoadPackage itself threw, and then there is nothing to unload. The loop
      // goes on with the next package.
      if (module != nullptr) {
        try {
          vcl::UnloadPackage(module);
        } catch (const std::exception&) {  // reported below with what made it fail
        }
      }
      vcl::Application().MessageBox(e.what(), vcl::Application().GetTitle(),
                                    vcl::MB_OK | vcl::MB_ICONERROR);
    }
  }
}

void TPackageSet::Unload() noexcept {
  while (!modules_.empty()) {
    const vcl::HINST module = modules_.back();
    // Removed before unloading, so a module that fails to unload is not tried again and the loop
    // ends.
    modules_.pop_back();
    try {
      vcl::UnloadPackage(module);
    } catch (const std::exception& e) {
      vcl::Application().HandleException(e);
    }
  }
}

}  // namespace designer
