// The process-wide class registry: class references by name. Safe from any thread.
#pragma once

#include <initializer_list>
#include <string_view>

#include "vcl/object.h"

namespace vcl {

// Registers cls under its class name; registering it again does nothing. Another class under
// the same name raises EFilerError.
//@{
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
//@}
// Removes cls's registration; nothing when cls is nullptr or another class holds its name.
void UnRegisterClass(TClass cls);
// Unregisters every class whose metadata lives in the module (a package about to be unmapped).
void UnRegisterModuleClasses(const void* module);
// The class registered under name (case-insensitive), or nullptr.
TClass GetClass(std::string_view name);
// As GetClass, but raises EClassNotFound (SClassNotFound formatted with the name) when absent.
TClass FindClass(std::string_view name);

}  // namespace vcl
