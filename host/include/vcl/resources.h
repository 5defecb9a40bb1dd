// Module handles and the resources built into modules.
//
// Each module (the program, a shared library) carries tables of named resources that the build
// generated with vcl_rescomp (cmake/Resources.cmake); the generated code registers them here for
// the module its object file was linked into, when the module is loaded, and withdraws them when
// it is unloaded. The host finds a resource by module, name and type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/object.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"

namespace vcl {

// A module handle: the address the module is loaded at; null for no module.
using HINST = const void*;

// The module whose image holds address (code or static data); null when none does.
HINST ModuleOf(const void* address) noexcept;
// The program's executable.
HINST MainInstance() noexcept;
// The module holding the class's static metadata.
inline HINST FindClassHInstance(TClass cls) noexcept { return ModuleOf(cls); }
// Full path of the module's file; empty for a handle that is no loaded module.
std::string GetModuleFileName(HINST module);

// Resource types.
inline constexpr uint16_t RT_BITMAP = 2;       // a device-independent bitmap (vcl/resformats.h)
inline constexpr uint16_t RT_ICON = 3;         // one image of an icon
inline constexpr uint16_t RT_RCDATA = 10;      // application data: stored layouts, PACKAGEINFO
inline constexpr uint16_t RT_GROUP_ICON = 14;  // an icon's directory of images
inline constexpr uint16_t RT_VERSION = 16;     // version information

// One resource of a generated table. The table and the bytes are static data of the module.
struct TResourceEntry {
  const char* Name;     // the resource's name
  uint16_t Type;        // an RT_ type
  const uint8_t* Data;  // Size bytes
  size_t Size;          // in bytes
};

// Adds a table to the module's resources; a module may have several. The table must stay valid
// until it is unregistered. Both are safe to call from any thread.
void RegisterModuleResources(HINST module, const TResourceEntry* entries, size_t count);
// Withdraws the table registered for module at entries; nothing happens for an unknown one.
void UnregisterModuleResources(HINST module, const TResourceEntry* entries) noexcept;

// The bytes of the module's resource of that name (ASCII letters compared case-insensitively) and
// type; nullopt if it has none. Where a name occurs in several tables, the earliest registered
// wins. The bytes live as long as the module is loaded.
std::optional<std::span<const uint8_t>> FindResource(HINST module, std::string_view name,
                                                     uint16_t type);
// Names of the module's resources of that type, in the order they were registered.
std::vector<std::string> ResourceNames(HINST module, uint16_t type);

VCL_EXCEPTION(EResNotFound, Exception);  // a module without the resource asked for

namespace res {
// Message formats of the errors raised here.
//@{
inline constexpr std::string_view SResNotFound = "Resource %s not found";
inline constexpr std::string_view SResourceReadOnly = "Cannot write to a read-only resource stream";
//@}
}  // namespace res

// A read-only stream over a resource's bytes, in place. Seeking is as in TMemoryStream (past the
// end allowed, reading there answers 0); Write and SetSize raise EStreamError.
class TResourceStream : public TStream {
  VCL_CLASS(TResourceStream, TStream)
 public:
  // EResNotFound when the module has no such resource.
  TResourceStream(HINST module, std::string_view name, uint16_t type);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;  // EStreamError (SResourceReadOnly)
  int64_t Seek(int64_t offset, uint16_t origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t size) override;

  std::span<const uint8_t> Bytes() const noexcept { return bytes_; }  // the whole resource

 private:
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace vcl
