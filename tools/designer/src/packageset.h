// The packages a designer session has loaded, through the host's loader.
#pragma once

#include <string>
#include <vector>

#include "vcl/resources.h"

namespace designer {

class TPackageSet {
 public:
  TPackageSet() = default;
  ~TPackageSet() { Unload(); }
  TPackageSet(const TPackageSet&) = delete;
  TPackageSet& operator=(const TPackageSet&) = delete;

  // The packages loaded when neither --package nor the settings name any: the component
  // package of this host version and the demo item package on it.
  static std::vector<std::string> DefaultPackages();
  // Where those are looked for: the packages directory beside the program's ("../packages" from
  // it, as in the build tree).
  static std::string DefaultPackageDirectory();
  // Where an installed designer finds them: its demo packages' folder and the library folder,
  // relative to the program's directory as the install put them.
  static std::vector<std::string> InstalledPackageDirectories();
  // Makes the host's loader look for packages named without a path in the directories of
  // VCL_PACKAGE_PATH first, then in DefaultPackageDirectory, then in InstalledPackageDirectories
  // (then beside the program).
  static void SetUpSearchPath();

  // Loads each package (a path, or a name looked for on the search path), calls its units'
  // Register procedures (vcl::RegisterPackage), and those of the packages the loader brought in
  // for it, and registers the palette's classes with the class registry, so that forms holding
  // them stream. A package that fails is reported in a message
  // box with the loader's text, unloaded again if it was loaded, and left out; the others load.
  void Load(const std::vector<std::string>& packages);
  // Unloads the packages, the last loaded first; each unit's shut-down runs (and may show its
  // notice). Nothing of the packages may be in use any more.
  void Unload() noexcept;

  const std::vector<vcl::HINST>& Modules() const noexcept { return modules_; }

 private:
  std::vector<vcl::HINST> modules_;
};

}  // namespace designer
