/*
 * Describes classes at run time and creates objects from these descriptions. Method and field
 * lookups climb the parent chain, while properties are merged with the parent's and cached.
 * Classes are compared by address, so a class must have a single TClassInfo.
 */
#include "vcl/object.h"

#include <algorithm>

#include "vcl/sysutils.h"
#include "vcl/typinfo.h"

namespace vcl {

TClassInfo::TClassInfo(const char* name, TClass parent, TFactory factory, TTableFn table,
                       const std::type_info& createArg)
    : name_(name), parent_(parent), factory_(factory), table_(table), createArg_(&createArg) {}

TClassInfo::~TClassInfo() = default;

bool TClassInfo::InheritsFrom(TClass ancestor) const noexcept {
  for (TClass c = this; c != nullptr; c = c->parent_)
    if (c == ancestor) return true;
  return false;
}

const std::vector<PPropInfo>& TClassInfo::Properties() const {
  // The acquire load pairs with the release store below: a thread that sees true also sees the
  // finished props_ and needs no lock. The second test, under the mutex, keeps a waiting thread
  // from building the list again.
  if (propsReady_.load(std::memory_order_acquire)) return props_;
  std::lock_guard lock(propsMutex_);
  if (!propsReady_.load(std::memory_order_relaxed)) {
    // This takes the parent's mutex while holding our own; locks are thus taken from descendant to
    // ancestor, which rules out a deadlock.
    std::vector<PPropInfo> all = parent_ ? parent_->Properties() : std::vector<PPropInfo>();
    for (const TPropInfo& own : table_().Props) {
      auto same = std::find_if(all.begin(), all.end(),
                               [&](PPropInfo p) { return SameText(p->Name, own.Name); });
      if (same != all.end())
        *same = &own;  // republished: the descendant's declaration wins
      else
        all.push_back(&own);
    }
    // The order is by exact name, while names are matched with SameText, so FindProperty scans
    // instead of searching by halves.
    std::sort(all.begin(), all.end(), [](PPropInfo a, PPropInfo b) { return a->Name < b->Name; });
    props_ = std::move(all);
    propsReady_.store(true, std::memory_order_release);
  }
  return props_;
}

PPropInfo TClassInfo::FindProperty(std::string_view name) const {
  for (PPropInfo p : Properties())
    if (SameText(p->Name, name)) return p;
  return nullptr;
}

const TMethodInfo* TClassInfo::MethodAddress(std::string_view name) const {
  // The nearest class is searched first, so a descendant's entry hides an ancestor's of the same
  // name.
  for (TClass c = this; c != nullptr; c = c->parent_)
    for (const TMethodInfo& m : c->table_().Methods)
      if (SameText(m.Name, name)) return &m;
  return nullptr;
}

const TFieldInfo* TClassInfo::FieldAddress(std::string_view name) const {
  for (TClass c = this; c != nullptr; c = c->parent_)
    for (const TFieldInfo& f : c->table_().Fields)
      if (SameText(f.Name, name)) return &f;
  return nullptr;
}

TObject* TClassInfo::CreateRaw(const void* arg, const std::type_info& argType) const {
  // The factory gets an untyped pointer, so the argument's type has to be compared before the
  // call.
  if (!CanCreate() || *createArg_ != argType) throw EConvertError(Format(res::SNoFactory, name_));
  return CreateChecked(arg);
}

TObject* TClassInfo::CreateChecked(const void* arg) const {
  TObject* obj = factory_(arg);
  if (obj == nullptr) throw EConvertError(Format(res::SNoFactory, name_));
  return obj;
}

namespace detail {
const TPublishedTable& EmptyPublishedTable() {
  static const TPublishedTable table;
  return table;
}
}  // namespace detail

TClass TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr, &detail::Construct<TObject, TNoArg>,
                               &detail::EmptyPublishedTable, typeid(TNoArg));
  return &info;
}

void RaiseNotA(TClass cls, TClass root) {
  throw EConvertError(
      Format(res::SAssignError, cls ? cls->ClassName() : std::string("nil"), root->ClassName()));
}

}  // namespace vcl
