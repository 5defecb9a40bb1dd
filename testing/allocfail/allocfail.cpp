// The shim behind allocfail.h. Every allocation function counts, asks Fail() whether this one is
// to fail, and otherwise forwards to the real allocator: the sanitizer's interceptors when the
// program has a sanitizer runtime (weak references, null otherwise), else the C library's own
// entry points, which stay reachable under their __libc_ names.
#include "allocfail.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// Weak, so the address is null when no sanitizer runtime is linked; each caller tests it before
// calling.
void* __interceptor_malloc(std::size_t) __attribute__((weak));
void* __interceptor_calloc(std::size_t, std::size_t) __attribute__((weak));
void* __interceptor_realloc(void*, std::size_t) __attribute__((weak));
void* __interceptor_memalign(std::size_t, std::size_t) __attribute__((weak));
void __interceptor_free(void*) __attribute__((weak));
// Forwarding to plain malloc would come back to the replacements below and recurse without end;
// these names go round them.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace allocfail {

namespace {

std::atomic<std::uint64_t> counted{0};
std::atomic<std::uint64_t> failAt{0};  // 0: armed for nothing
std::atomic<bool> failAfter{false};
std::atomic<bool> injected{false};
// A depth, not a flag, so pauses may nest. It holds for the whole process, other threads included,
// while live goes on counting.
std::atomic<int> paused{0};
std::atomic<std::int64_t> live{0};
const char* markPath = nullptr;

// Runs inside a failing allocation, so it uses bare open and close, which need no heap, and
// restores errno for the caller. A file that exists already is left as it is.
void Mark() noexcept {
  if (markPath == nullptr) return;
  const int saved = errno;
  const int fd = ::open(markPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  errno = saved;
}

// Counts one allocation and tells whether it is to fail.
bool Fail() noexcept {
  const std::uint64_t at = failAt.load(std::memory_order_relaxed);
  if (at == 0 || paused.load(std::memory_order_relaxed) > 0) return false;
  // fetch_add returns the old value, so + 1 numbers the allocations from 1. With failAt at 3,
  // numbers 1 and 2 pass, 3 fails, and 4 fails only with failAfter set.
  const std::uint64_t n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n < at || (n > at && !failAfter.load(std::memory_order_relaxed))) return false;
  if (!injected.exchange(true, std::memory_order_relaxed)) Mark();
  return true;
}

// A null result hands out no block, so it leaves live alone; RealFree skips null in the same way,
// which keeps the two balanced.
void* Counted(void* p) noexcept {
  if (p != nullptr) live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* RealMalloc(std::size_t n) noexcept {
  return Counted(__interceptor_malloc ? __interceptor_malloc(n) : __libc_malloc(n));
}
void* RealCalloc(std::size_t n, std::size_t size) noexcept {
  return Counted(__interceptor_calloc ? __interceptor_calloc(n, size) : __libc_calloc(n, size));
}
void* RealMemalign(std::size_t align, std::size_t n) noexcept {
  return Counted(__interceptor_memalign ? __interceptor_memalign(align, n)
                                        : __libc_memalign(align, n));
}
void RealFree(void* p) noexcept {
  if (p == nullptr) return;
  live.fetch_sub(1, std::memory_order_relaxed);
  if (__interceptor_free)
    __interceptor_free(p);
  else
    __libc_free(p);
}

// After a failure the new handler runs and the request is tried again, until it succeeds, the
// handler throws or none is installed. Each retry is a new allocation for Fail, so with a single
// failure armed, a handler that returns normally gets its memory on the second try.
void* NewOrThrow(std::size_t n, std::size_t align) {
  for (;;) {
    if (!Fail()) {
      // operator new must return a non-null pointer even for size 0, so 0 becomes 1, or one
      // alignment step: align 64 with n 0 asks for 64 bytes. The plain forms pass align 0 and so
      // take the malloc path.
      void* p = align <= alignof(std::max_align_t) ? RealMalloc(n == 0 ? 1 : n)
                                                   : RealMemalign(align, n == 0 ? align : n);
      if (p != nullptr) return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* NewOrNull(std::size_t n, std::size_t align) noexcept {
  try {
    return NewOrThrow(n, align);
  } catch (...) {
    // Also swallows what a new handler throws, since the nothrow forms may only answer with null.
    return nullptr;
  }
}

// Armed from the environment before the program's own static set-up runs.
__attribute__((constructor(101))) void ArmFromEnvironment() {
  markPath = std::getenv("ALLOCFAIL_MARK");
  const char* allAfter = std::getenv("ALLOCFAIL_ALL_AFTER");
  if (const char* nth = std::getenv("ALLOCFAIL_NTH"))
    FailAt(std::strtoull(nth, nullptr, 10), allAfter != nullptr && *allAfter == '1');
}

}  // namespace

void FailAt(std::uint64_t n, bool allAfter) noexcept {
  counted.store(0, std::memory_order_relaxed);
  injected.store(false, std::memory_order_relaxed);
  failAfter.store(allAfter, std::memory_order_relaxed);
  failAt.store(n, std::memory_order_relaxed);
}

void Disarm() noexcept { failAt.store(0, std::memory_order_relaxed); }
bool Injected() noexcept { return injected.load(std::memory_order_relaxed); }
std::uint64_t Allocations() noexcept { return counted.load(std::memory_order_relaxed); }
std::int64_t LiveBlocks() noexcept { return live.load(std::memory_order_relaxed); }

TPause::TPause() noexcept { paused.fetch_add(1, std::memory_order_relaxed); }
TPause::~TPause() { paused.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace allocfail

// ---- The replaced functions.

using allocfail::Fail;

extern "C" {

void* malloc(std::size_t n) { return Fail() ? nullptr : allocfail::RealMalloc(n); }

void* calloc(std::size_t n, std::size_t size) {
  return Fail() ? nullptr : allocfail::RealCalloc(n, size);
}

void* realloc(void* p, std::size_t n) {
  // Left to malloc before Fail is asked here, so one request is counted once.
  if (p == nullptr) return malloc(n);
  // Size 0 frees the block and asks for no memory, so it is neither counted nor failed.
  if (n == 0) {
    allocfail::RealFree(p);
    return nullptr;
  }
  // On failure p stays valid and untouched, as callers of realloc expect. live does not change
  // either way: one block goes in and one remains.
  if (Fail()) return nullptr;
  return __interceptor_realloc ? __interceptor_realloc(p, n) : __libc_realloc(p, n);
}

void free(void* p) { allocfail::RealFree(p); }

void* memalign(std::size_t align, std::size_t n) {
  return Fail() ? nullptr : allocfail::RealMemalign(align, n);
}

void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }

int posix_memalign(void** out, std::size_t align, std::size_t n) {
  // The alignment must be a power of two and at least a pointer's size: 24 & 23 = 16 is refused,
  // 32 & 31 = 0 passes. A refused call is not counted, and *out is left alone on failure.
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

void* operator new(std::size_t n) { return allocfail::NewOrThrow(n, 0); }
void* operator new[](std::size_t n) { return allocfail::NewOrThrow(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
  return allocfail::NewOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocfail::NewOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allocfail::NewOrNull(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return allocfail::NewOrNull(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocfail::NewOrNull(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocfail::NewOrNull(n, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { allocfail::RealFree(p); }
void operator delete[](void* p) noexcept { allocfail::RealFree(p); }
// The allocator finds the block from its pointer alone, so the size and alignment are dropped and
// every form ends in the same RealFree.
void operator delete(void* p, std::size_t) noexcept { allocfail::RealFree(p); }
void operator delete[](void* p, std::size_t) noexcept { allocfail::RealFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { allocfail::RealFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { allocfail::RealFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { allocfail::RealFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { allocfail::RealFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { allocfail::RealFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { allocfail::RealFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  allocfail::RealFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  allocfail::RealFree(p);
}
