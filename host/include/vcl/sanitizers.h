// Whether the build checks memory accesses (AddressSanitizer, MemorySanitizer). Memory kept for
// reuse would hide a use after free from the checker, so caches keep nothing then.
#pragma once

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
