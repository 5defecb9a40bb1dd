#include "vcl/threadexit.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <cstdint>

namespace vcl {

namespace {

// A few slots a thread, enough for the caches of the host and the packages.
constexpr int kSlots = 8;
struct TExitList {
  void (*cleanup[kSlots])(void*);
  void* arg[kSlots];
  void* module[kSlots];  // the module of the clean-up, held loaded until it has run; or null
  int count;
  bool closed;  // the list has run: the thread is ending
};
thread_local TExitList exitList;

void RunExitList(void* list) noexcept {
  auto* l = static_cast<TExitList*>(list);
  l->closed = true;
  while (l->count > 0) {
    --l->count;
    l->cleanup[l->count](l->arg[l->count]);
    if (l->module[l->count] != nullptr) ::dlclose(l->module[l->count]);
  }
}

// One key for the process; its value is set (to the thread's list) once the thread registers.
struct TExitKey {
  pthread_key_t key;
  bool made;
  TExitKey() noexcept : made(pthread_key_create(&key, RunExitList) == 0) {}
};

// Whether code lies in the program itself (the first object the loader reports), which is
// never unloaded.
bool InProgram(const void* code) noexcept {
  struct TQuery {
    uintptr_t at;
    bool inside;
  } query{reinterpret_cast<uintptr_t>(code), false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* q = static_cast<TQuery*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (ph.p_type == PT_LOAD && q->at >= start && q->at < start + ph.p_memsz)
            q->inside = true;
        }
        return 1;  // the program only
      },
      &query);
  return query.inside;
}

// The main thread's list runs when the program exits, with static destruction; other threads'
// lists run when they end.
struct TMainThreadExit {
  ~TMainThreadExit() { RunExitList(&exitList); }
} mainThreadExit;

}  // namespace

bool AtThreadExit(void (*cleanup)(void*), void* arg) noexcept {
  static const TExitKey exitKey;
  TExitList& l = exitList;
  if (!exitKey.made || l.closed || l.count == kSlots) return false;
  // A clean-up in a library that may be unloaded keeps the library loaded until it has run,
  // as the C++ runtime does for thread_local destructors.
  void* module = nullptr;
  const void* code = reinterpret_cast<const void*>(cleanup);
  if (!InProgram(code)) {
    Dl_info info;
    if (dladdr(code, &info) == 0 || info.dli_fname == nullptr) return false;
    module = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) return false;
  }
  if (l.count == 0 && pthread_setspecific(exitKey.key, &l) != 0) {
    if (module != nullptr) ::dlclose(module);
    return false;
  }
  l.cleanup[l.count] = cleanup;
  l.arg[l.count] = arg;
  l.module[l.count] = module;
  ++l.count;
  return true;
}

}  // namespace vcl
