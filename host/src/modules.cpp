// Module handles from the dynamic loader: a module is known by the address its image starts at.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "vcl/resources.h"

namespace vcl {

namespace {

// The address of the first loaded segment of the first object the loader lists: the program.
int FirstSegmentOfProgram(dl_phdr_info* info, size_t /*size*/, void* data) {
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
    *static_cast<uintptr_t*>(data) = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
    break;
  }
  return 1;  // the program only
}

std::string ReadLink(const char* path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path, target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The file mapped at address, as the kernel names it in /proc/self/maps.
std::string MappedFileAt(uintptr_t address) {
  std::unique_ptr<FILE, int (*)(FILE*)> maps(std::fopen("/proc/self/maps", "re"), &std::fclose);
  if (!maps) return {};
  char line[4096 + 128];
  while (std::fgets(line, sizeof line, maps.get())) {
    uintptr_t start = 0, end = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &start, &end, &pathAt) <
            2 ||
        address < start || address >= end)
      continue;
    std::string path(line + pathAt);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    return path.empty() || path.front() != '/' ? std::string() : path;
  }
  return {};
}

}  // namespace

HINST ModuleOf(const void* address) noexcept {
  if (address == nullptr) return nullptr;
  Dl_info info{};
  if (::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

HINST MainInstance() noexcept {
  static const HINST main = [] {
    uintptr_t segment = 0;
    ::dl_iterate_phdr(&FirstSegmentOfProgram, &segment);
    return ModuleOf(reinterpret_cast<const void*>(segment));
  }();
  return main;
}

std::string GetModuleFileName(HINST module) {
  if (module == nullptr) return {};
  if (module == MainInstance()) return ReadLink("/proc/self/exe");
  Dl_info info{};
  if (::dladdr(module, &info) == 0 || info.dli_fbase != module) return {};
  if (info.dli_fname != nullptr && info.dli_fname[0] == '/') return info.dli_fname;
  // Loaded by a relative name: the kernel knows the full one.
  return MappedFileAt(reinterpret_cast<uintptr_t>(module));
}

}  // namespace vcl
