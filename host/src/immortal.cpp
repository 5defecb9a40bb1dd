#include "vcl/detail/immortal.h"

// VCL_LEAK_CHECKED comes from the build (MORVANE_SANITIZE), as a private definition.
#if VCL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace vcl::detail {

void KeepReachable(const void* object) noexcept {
#if VCL_LEAK_CHECKED
  __lsan_ignore_object(object);
#else
  (void)object;
#endif
}

}  // namespace vcl::detail
