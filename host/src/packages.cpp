/*
 * Loads packages as shared libraries, checks them against this host and keeps a counted list of
 * those in use. LoadPackage resolves a name to a file, validates its export table and PACKAGEINFO,
 * loads what it requires, runs its Initialize and only then lists it. UnloadPackage runs Finalize
 * and drops one count; at zero the entry leaves the list and Release closes the library and
 * unloads its required packages in turn. The list and the search path are shared state guarded by
 * loaderMutex.
 */
#include "vcl/packages.h"
#include "vcl/detail/immortal.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "vcl/registry.h"
#include "vcl/sysutils.h"

namespace vcl {

namespace {

struct TPackage {
  TLoadedPackage public_;
  // One dlopen reference is held per listed package, whatever its LoadCount, so Release closes it
  // once.
  void* handle = nullptr;
  const TPackageExport* exports = nullptr;
  std::vector<HINST> required;  // packages this one loaded, unloaded with it
};

// LoadPackage also locks it again itself, through PackageSearchPath and for each required package
// it loads.
std::recursive_mutex loaderMutex;  // a package's Initialize may load packages of its own
std::vector<TPackage>& Packages() {
  static auto* packages = Immortal(new std::vector<TPackage>());
  return *packages;
}
std::vector<std::string>& SearchPath() {
  static auto* path = Immortal(new std::vector<std::string>());
  return *path;
}

// Call with loaderMutex held. The result points into the vector, so adding or removing packages
// can invalidate it.
TPackage* FindLoaded(HINST module) {
  for (TPackage& p : Packages())
    if (p.public_.Module == module) return &p;
  return nullptr;
}
TPackage* FindLoadedByName(std::string_view name) {
  for (TPackage& p : Packages())
    if (SameText(p.public_.Name, name)) return &p;
  return nullptr;
}

// "vcl40", "vcl50", ...: the host package of some version.
bool IsHostPackageName(std::string_view name) {
  // "vcl40" matches, while "vcl45" and "vcl100" do not.
  return name.size() == 5 && SameText(name.substr(0, 3), "vcl") && name[3] >= '0' &&
         name[3] <= '9' && name[4] == '0';
}

// The table ends at an entry with a null Name. The match is exact, including case, and an absent
// name gives null.
const void* Lookup(const TPackageExport* exports, std::string_view name) {
  for (const TPackageExport* e = exports; e->Name != nullptr; ++e)
    if (name == e->Name) return e->Address;
  return nullptr;
}

// A path with a slash is returned unchecked, leaving dlopen to report a missing file. For a bare
// "foo", each directory is tried with "foo", "libfoo.so" and "foo.so", and the first readable one
// wins. An empty result means not found.
std::string Resolve(const std::string& path) {
  if (path.find('/') != std::string::npos) return path;
  for (const std::string& dir : PackageSearchPath())
    for (const std::string& file : {path, "lib" + path + ".so", path + ".so"}) {
      std::string candidate = dir + "/" + file;
      if (::access(candidate.c_str(), R_OK) == 0) return candidate;
    }
  return {};
}

// Closes a mapped library that failed a check, and says why.
[[noreturn]] void Refuse(void* handle, const std::string& message) {
  ::dlclose(handle);
  throw EPackageError(message);
}

// Declared early because UnloadPackage, defined first, calls it, and it calls UnloadPackage back
// for the required packages.
void Release(TPackage package);

}  // namespace

void SetPackageSearchPath(std::vector<std::string> directories) {
  std::lock_guard lock(loaderMutex);
  SearchPath() = std::move(directories);
}

// The order decides which file wins: directories set by the program, then VCL_PACKAGE_PATH, then
// the directory of the main module.
std::vector<std::string> PackageSearchPath() {
  std::vector<std::string> dirs;
  {
    std::lock_guard lock(loaderMutex);
    dirs = SearchPath();
  }
  if (const char* env = std::getenv("VCL_PACKAGE_PATH")) {
    std::string list = env;
    // Empty parts are skipped: "/a::/b" gives "/a" and "/b". min turns a missing colon into the
    // list's end, after which start is size + 1 and the loop stops.
    for (size_t start = 0; start <= list.size();) {
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) dirs.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  const std::string self = GetModuleFileName(MainInstance());
  if (!self.empty()) dirs.push_back(self.substr(0, self.rfind('/')));
  return dirs;
}

HINST LoadPackage(const std::string& path) {
  std::lock_guard lock(loaderMutex);
  const std::string file = Resolve(path);
  if (file.empty()) throw EPackageError(Format("Package %s not found", path));
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps the
  // package's symbols out of the lookup of other libraries.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw EPackageError(Format("Cannot load package %s: %s", file, why != nullptr ? why : "?"));
  }
  const auto* exports = static_cast<const TPackageExport*>(::dlsym(handle, "VclPackageExports"));
  if (exports == nullptr)
    Refuse(handle, Format("%s is not a package: it has no export table", file));
  const HINST module = ModuleOf(exports);
  if (TPackage* loaded = FindLoaded(module)) {  // loaded again: counts
    ::dlclose(handle);                          // the map count stays one per package
    // Initialize runs on every load, just as Finalize runs on every unload, so the calls stay
    // paired. If it throws, the count is not raised.
    auto init =
        reinterpret_cast<void (*)()>(const_cast<void*>(Lookup(loaded->exports, "Initialize")));
    init();
    ++loaded->public_.LoadCount;
    return module;
  }
  // Checked up front because the later lookups of Initialize and Finalize are called without a
  // null test.
  for (const char* name : {"Initialize", "Finalize", "@GetPackageInfoTable"})
    if (Lookup(exports, name) == nullptr)
      Refuse(handle, Format("%s is not a package: it does not export %s", file, std::string(name)));
  // A package of another host version keeps its resources with its own host library: its
  // export says so before anything of it is read.
  if (const auto* version = static_cast<const int32_t*>(Lookup(exports, "@HostVersion"));
      version != nullptr && *version != VCL_HOST_VERSION)
    Refuse(handle, Format("%s was built for host version %d, this host is version %d", file,
                          *version, VCL_HOST_VERSION));
  const auto resource = FindResource(module, "PACKAGEINFO", RT_RCDATA);
  if (!resource) Refuse(handle, Format("%s is not a package: it has no PACKAGEINFO", file));
  TPackage package;
  try {
    package.public_.Info = ParsePackageInfo(*resource);
  } catch (const Exception& e) {
    Refuse(handle, Format("%s: %s", file, std::string(e.what())));
  }
  const TPackageInfo& info = package.public_.Info;
  // The package takes its name from the unit flagged ufMainUnit; if several have the flag, the
  // last one wins.
  for (const TPackageUnit& u : info.Contains)
    if (u.Flags.Contains(ufMainUnit)) package.public_.Name = u.Name;
  if (package.public_.Name.empty())
    Refuse(handle, Format("%s: the package information names no package unit", file));
  // This also covers a package without an @HostVersion export, which the earlier check lets
  // through.
  if (info.HostVersion != VCL_HOST_VERSION)
    Refuse(handle, Format("Package %s was built for host version %d, this host is version %d",
                          package.public_.Name, int{info.HostVersion}, VCL_HOST_VERSION));
  // Errors from here on are thrown plainly, not through Refuse: the catch block closes the handle,
  // and Refuse would close it a second time.
  try {
    for (const std::string& req : info.Requires) {
      if (SameText(req, HostPackageName())) continue;  // this runtime
      if (IsHostPackageName(req))
        throw EPackageError(Format("Package %s requires %s, but this host is %s",
                                   package.public_.Name, req, HostPackageName()));
      // Loading it again raises its count, so it outlives this package if someone else uses it.
      // With a count of 1 before, it is 2 now and returns to 1 when this package goes.
      if (TPackage* other = FindLoadedByName(req)) {
        package.required.push_back(LoadPackage(other->public_.FileName));
        continue;
      }
      // Tested ahead of LoadPackage so that the message can name the package that requires it.
      if (Resolve(req).empty())
        throw EPackageError(
            Format("Package %s, required by %s, was not found", req, package.public_.Name));
      package.required.push_back(LoadPackage(req));
    }
    package.handle = handle;
    package.exports = exports;
    package.public_.FileName = file;
    package.public_.Module = module;
    package.public_.LoadCount = 1;
    auto init = reinterpret_cast<void (*)()>(const_cast<void*>(Lookup(exports, "Initialize")));
    // The required packages are already initialized, but this one is not yet listed, so
    // GetPackageExport returns null for it until Initialize has returned.
    init();
  } catch (...) {
    for (auto it = package.required.rbegin(); it != package.required.rend(); ++it)
      UnloadPackage(*it);
    ::dlclose(handle);
    throw;
  }
  Packages().push_back(std::move(package));
  return module;
}

void UnloadPackage(HINST module) {
  // Filled under the lock and released after that scope, when the package can no longer be found
  // in the list.
  TPackage package;
  {
    std::lock_guard lock(loaderMutex);
    TPackage* loaded = FindLoaded(module);
    if (loaded == nullptr) throw EPackageError("The module is not a loaded package");
    auto fini =
        reinterpret_cast<void (*)()>(const_cast<void*>(Lookup(loaded->exports, "Finalize")));
    fini();
    // Other loads remain, so the library stays mapped and listed.
    if (--loaded->public_.LoadCount > 0) return;
    package = std::move(*loaded);
    std::erase_if(Packages(), [&](const TPackage& p) { return p.public_.Module == module; });
  }
  Release(std::move(package));
}

namespace {
void Release(TPackage package) {
  // Nothing may keep a class, type or table of the package once it is unmapped.
  NotifyModuleUnload(package.public_.Module);
  UnRegisterModuleClasses(package.public_.Module);
  ::dlclose(package.handle);
  // Last loaded goes first. Each call drops one count, so a package still used elsewhere stays
  // loaded.
  for (auto it = package.required.rbegin(); it != package.required.rend(); ++it) UnloadPackage(*it);
}
}  // namespace

// Returns copies, so later loads and unloads do not change the result.
std::vector<TLoadedPackage> LoadedPackages() {
  std::lock_guard lock(loaderMutex);
  std::vector<TLoadedPackage> out;
  for (const TPackage& p : Packages()) out.push_back(p.public_);
  return out;
}

// Null means either an unknown module or an absent name. The address lies with the package and
// must not be used after it is unloaded.
const void* GetPackageExport(HINST module, std::string_view name) {
  std::lock_guard lock(loaderMutex);
  const TPackage* p = FindLoaded(module);
  return p != nullptr ? Lookup(p->exports, name) : nullptr;
}

std::string UnitProcName(std::string_view unit, std::string_view proc) {
  return std::string(unit) + "." + std::string(proc);
}

int RegisterPackage(HINST module) {
  // The info is copied so that the Register procedures run without this function's lock and the
  // loop does not depend on the list.
  TPackageInfo info;
  {
    std::lock_guard lock(loaderMutex);
    const TPackage* p = FindLoaded(module);
    if (p == nullptr) throw EPackageError("The module is not a loaded package");
    info = p->public_.Info;
  }
  int called = 0;
  for (const TPackageUnit& u : info.Contains) {
    auto reg = reinterpret_cast<void (*)()>(
        const_cast<void*>(GetPackageExport(module, UnitProcName(u.Name, "Register"))));
    // Register is optional: a unit such as "Unit1" without a "Unit1.Register" export is skipped
    // and not counted.
    if (reg == nullptr) continue;
    reg();
    ++called;
  }
  return called;
}

}  // namespace vcl
