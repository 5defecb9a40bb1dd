#include "vcl/registry.h"
#include "vcl/detail/immortal.h"
#include "vcl/resources.h"

#include <atomic>
#include <cstring>
#include <map>
#include <shared_mutex>
#include <string>

#include "vcl/sysutils.h"

namespace vcl {
namespace {

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

struct Registry {
  std::shared_mutex mutex;
  std::map<std::string, TClass, CaseInsensitiveLess> classes;
  // Bumped on every change, so that per-thread lookup caches know when they went stale.
  std::atomic<uint64_t> generation{1};
};

Registry& TheRegistry() {
  static Registry* registry =
      Immortal(new Registry());  // never destroyed: usable during static teardown
  return *registry;
}

// Readers of streams look up the same few names again and again (one per child node): a small
// per-thread cache of recent answers spares them the lock and the case-insensitive search.
// Trivially destructible, so that a thread's first lookup registers no destructor (which
// would end the process when memory is short), and filling it allocates nothing.
struct LookupCache {
  static constexpr int kSlots = 4;
  static constexpr size_t kNameMax = 64;  // longer names are looked up every time
  uint64_t generation;
  char names[kSlots][kNameMax];
  uint8_t sizes[kSlots];
  TClass classes[kSlots];
  int next;
  std::string_view Name(int slot) const noexcept { return {names[slot], sizes[slot]}; }
};
thread_local LookupCache tlsCache{};

}  // namespace

void RegisterClass(TClass cls) {
  if (cls == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  auto [it, inserted] = r.classes.emplace(cls->ClassName(), cls);
  if (!inserted && it->second != cls)
    throw EFilerError(Format(res::SDuplicateClass, cls->ClassName()));
  if (inserted) r.generation.fetch_add(1, std::memory_order_release);
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass cls : classes) RegisterClass(cls);
}

void UnRegisterClass(TClass cls) {
  if (cls == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  auto it = r.classes.find(cls->ClassName());
  if (it != r.classes.end() && it->second == cls) {
    r.classes.erase(it);
    r.generation.fetch_add(1, std::memory_order_release);
  }
}

void UnRegisterModuleClasses(const void* module) {
  if (module == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  const size_t erased =
      std::erase_if(r.classes, [&](const auto& entry) { return ModuleOf(entry.second) == module; });
  if (erased > 0) r.generation.fetch_add(1, std::memory_order_release);
}

TClass GetClass(std::string_view name) {
  Registry& r = TheRegistry();
  LookupCache& cache = tlsCache;
  const uint64_t generation = r.generation.load(std::memory_order_acquire);
  if (cache.generation == generation) {
    for (int i = 0; i < LookupCache::kSlots; ++i)
      if (cache.classes[i] != nullptr && cache.Name(i) == name) return cache.classes[i];
  } else {
    cache = LookupCache{};
    cache.generation = generation;
  }
  TClass found = nullptr;
  {
    std::shared_lock lock(r.mutex);
    auto it = r.classes.find(name);
    if (it != r.classes.end()) found = it->second;
  }
  // Only hits are cached (exact spelling); a miss is an error path and not worth a slot.
  if (found != nullptr && name.size() <= LookupCache::kNameMax) {
    const int slot = cache.next;
    cache.next = (slot + 1) % LookupCache::kSlots;
    std::memcpy(cache.names[slot], name.data(), name.size());
    cache.sizes[slot] = static_cast<uint8_t>(name.size());
    cache.classes[slot] = found;
  }
  return found;
}

TClass FindClass(std::string_view name) {
  TClass cls = GetClass(name);
  if (cls == nullptr) throw EClassNotFound(Format(res::SClassNotFound, QuoteInput(name)));
  return cls;
}

}  // namespace vcl
