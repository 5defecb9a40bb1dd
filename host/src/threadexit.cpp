#include "vcl/threadexit.h"

#include <pthread.h>

namespace vcl {

namespace {

// A few slots a thread, enough for the caches of the host and the packages.
constexpr int kSlots = 8;
struct TExitList {
  void (*cleanup[kSlots])(void*);
  void* arg[kSlots];
  int count;
};
thread_local TExitList exitList;

void RunExitList(void* list) noexcept {
  auto* l = static_cast<TExitList*>(list);
  while (l->count > 0) {
    --l->count;
    l->cleanup[l->count](l->arg[l->count]);
  }
}

// One key for the process; its value is set (to the thread's list) once the thread registers.
struct TExitKey {
  pthread_key_t key;
  bool made;
  TExitKey() noexcept : made(pthread_key_create(&key, RunExitList) == 0) {}
};

}  // namespace

bool AtThreadExit(void (*cleanup)(void*), void* arg) noexcept {
  static const TExitKey exitKey;
  TExitList& l = exitList;
  if (!exitKey.made || l.count == kSlots) return false;
  if (l.count == 0 && pthread_setspecific(exitKey.key, &l) != 0) return false;
  l.cleanup[l.count] = cleanup;
  l.arg[l.count] = arg;
  ++l.count;
  return true;
}

}  // namespace vcl
