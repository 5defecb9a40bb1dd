#include "vcl/registry.h"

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
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // never destroyed: usable during static teardown
  return *registry;
}

}  // namespace

void RegisterClass(TClass cls) {
  if (cls == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  auto [it, inserted] = r.classes.emplace(cls->ClassName(), cls);
  if (!inserted && it->second != cls)
    throw EFilerError(Format(res::SDuplicateClass, cls->ClassName()));
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass cls : classes) RegisterClass(cls);
}

void UnRegisterClass(TClass cls) {
  if (cls == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  auto it = r.classes.find(cls->ClassName());
  if (it != r.classes.end() && it->second == cls) r.classes.erase(it);
}

TClass GetClass(std::string_view name) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name) {
  TClass cls = GetClass(name);
  if (cls == nullptr) throw EClassNotFound(Format(res::SClassNotFound, name));
  return cls;
}

}  // namespace vcl
