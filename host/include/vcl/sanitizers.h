// Whether the build checks memory accesses (AddressSanitizer, MemorySanitizer). Memory kept for
// reuse would hide a use after free from the checker, so caches keep nothing then.
#pragma once

// 1 when the build checks memory accesses, else 0.
#if defined(__SANITIZE_ADDRESS__)
#define VCL_CHECKED_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VCL_CHECKED_MEMORY 1
#endif
#endif
#ifndef VCL_CHECKED_MEMORY
#define VCL_CHECKED_MEMORY 0
#endif

// 1 when the build checks for leaks (AddressSanitizer's leak checker), else 0.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VCL_LEAK_CHECKED 1
#else
#define VCL_LEAK_CHECKED 0
#endif

namespace vcl {
// Marks an object that is never freed on purpose (a registry that must outlive static
// destruction). In a package the only pointer to it goes when the package is unmapped; the leak
// checker is told to keep counting it as reachable.
template <class T>
T* Immortal(T* object) noexcept {
#if VCL_LEAK_CHECKED
  __lsan_ignore_object(object);
#endif
  return object;
}
}  // namespace vcl
