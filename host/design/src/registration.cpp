// Property editor and palette registration: process-wide tables behind one shared mutex.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <vector>

#include "vcl/component.h"
#include "vcl/detail/immortal.h"
#include "vcl/dsgnintf.h"
#include "vcl/registry.h"
#include "vcl/sysinit.h"
#include "vcl/sysutils.h"

namespace vcl {

namespace {

// Keeps the process-wide tables of property editors and palette pages and picks the editor for a
// property. Registrations are appended under an exclusive lock; lookups take a shared one. To
// choose an editor, each matching registration gets a rank, the lowest rank wins, and the
// property's kind decides when nothing matches. CreatePropertyEditor applies that choice to every
// selected component and builds an editor only if all agree. Unloading a module removes the
// entries that refer to its classes.
struct TEditorRegistration {
  PTypeInfo Type;
  TClass ComponentClass;     // nullptr: any
  std::string PropertyName;  // empty: any
  TClass EditorClass;
  int64_t Order;  // later registrations have higher numbers; the host's own are negative
};

// Page names are unique regardless of case, and a class appears at most once on a page.
struct TPalettePage {
  std::string Name;
  std::vector<TClass> Classes;
};

// The mutex guards all the other members: shared for reading, exclusive for changes, including the
// step of nextOrder.
struct TDesignTables {
  std::shared_mutex mutex;
  std::vector<TEditorRegistration> editors;
  std::vector<TPalettePage> pages;
  int64_t nextOrder = 0;
};

// Never destroyed: packages may unregister from their own static destructors.
TDesignTables& Tables() {
  // The initializer runs once, on first use, so the unload hook is added a single time and before
  // anything can be registered.
  static auto* tables = [] {
    // A package's editors and components go when it is unloaded.
    AddModuleUnloadProc(&UnregisterModuleDesign);
    return Immortal(new TDesignTables());
  }();
  return *tables;
}

// The host's editors for Boolean and component types, ranked before every registration.
const std::vector<TEditorRegistration>& HostRegistrations() {
  // Rank negates the order, so these end in 2 and 1 while registered editors end in 0 or less. On
  // an otherwise equal match the registered editor therefore wins.
  static const std::vector<TEditorRegistration> host = {
      {TypeInfoOf<bool>(), nullptr, "", TBoolProperty::StaticClass(), -2},
      {TypeInfoOf<TComponent*>(), nullptr, "", TComponentProperty::StaticClass(), -1},
  };
  return host;
}

// How many steps from cls up to ancestor (0: the class itself); -1 when it is no ancestor.
int Distance(TClass cls, TClass ancestor) {
  int steps = 0;
  for (TClass c = cls; c != nullptr; c = c->ClassParent(), ++steps)
    if (c == ancestor) return steps;
  return -1;
}

// How closely a registration's type fits the property's type (lower is closer); -1: not at all.
int TypeDistance(PTypeInfo registered, PTypeInfo type) {
  // The same type is the closest fit. Beyond that only classes can match, where a registration for
  // a base class also serves properties of derived classes, one step further for each generation.
  if (registered == type) return 0;
  if (registered->Kind != tkClass || type->Kind != tkClass) return -1;
  if (registered->ClassType == nullptr || type->ClassType == nullptr) return -1;
  return Distance(type->ClassType, registered->ClassType);
}

using TRank = std::tuple<int, int, int, int64_t>;  // type, component class, name, -order

// Tuples compare from left to right, so a closer type outweighs everything after it, then a closer
// component class, then a matching name, then the later registration. For example {0, 2, 1, -3}
// beats {0, INT_MAX, 0, -9}. rank is written only when the registration applies.
bool Rank(const TEditorRegistration& r, PPropInfo prop, TClass componentClass, TRank& rank) {
  const int type = TypeDistance(r.Type, prop->PropType);
  if (type < 0) return false;
  // A registration for any component sorts behind every one that names a fitting class.
  int component = INT_MAX;
  if (r.ComponentClass != nullptr) {
    // Without a component class, only registrations open to any component can match.
    component = componentClass != nullptr ? Distance(componentClass, r.ComponentClass) : -1;
    if (component < 0) return false;
  }
  int name = 1;
  if (!r.PropertyName.empty()) {
    if (!SameText(r.PropertyName, prop->Name)) return false;
    name = 0;
  }
  rank = {type, component, name, -r.Order};
  return true;
}

// The fallback when no registration fits. Boolean and component properties normally do not get
// here, because HostRegistrations matches their types first.
TClass KindEditor(PTypeInfo type) {
  switch (type->Kind) {
    case tkInteger:
    case tkInt64:
      return TIntegerProperty::StaticClass();
    case tkChar:
    case tkWChar:
      return TCharProperty::StaticClass();
    case tkEnumeration:
      return TEnumProperty::StaticClass();
    case tkSet:
      return TSetProperty::StaticClass();
    case tkFloat:
      return TFloatProperty::StaticClass();
    case tkString:
    case tkLString:
    case tkWString:
      return TStringProperty::StaticClass();
    case tkClass:
      return TClassProperty::StaticClass();
    default:
      // The base editor shows "(Unknown)" and refuses new text.
      return TPropertyEditor::StaticClass();
  }
}

// The same class may be described by two different type records, so classes are compared by the
// class itself.
bool SameType(PTypeInfo a, PTypeInfo b) {
  if (a == b) return true;
  return a->Kind == tkClass && b->Kind == tkClass && a->ClassType == b->ClassType;
}

// The pointer goes into the vector: use it only while holding the lock, and not after pages are
// added or removed.
TPalettePage* FindPage(std::vector<TPalettePage>& pages, std::string_view name) {
  for (TPalettePage& p : pages)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

}  // namespace

void RegisterPropertyEditor(PTypeInfo propertyType, TClass componentClass,
                            std::string_view propertyName, TClass editorClass) {
  // Arguments are checked before the lock is taken, so a refused call leaves the tables and the
  // numbering untouched.
  if (propertyType == nullptr) throw EPropertyError(std::string(res::SNoEditorType));
  if (editorClass == nullptr || !editorClass->InheritsFrom(TPropertyEditor::StaticClass()))
    throw EPropertyError(
        Format(res::SNotPropertyEditor, editorClass ? editorClass->ClassName() : "(nil)"));
  TDesignTables& t = Tables();
  std::unique_lock lock(t.mutex);
  t.editors.push_back(
      {propertyType, componentClass, std::string(propertyName), editorClass, t.nextOrder++});
}

TClass GetPropertyEditorClass(PPropInfo prop, TClass componentClass) {
  if (prop == nullptr || prop->PropType == nullptr) return nullptr;
  TClass best = nullptr;
  TRank bestRank;
  auto consider = [&](const TEditorRegistration& r) {
    TRank rank;
    // bestRank means nothing until a first match is found, hence the test of best.
    if (Rank(r, prop, componentClass, rank) && (best == nullptr || rank < bestRank)) {
      best = r.EditorClass;
      bestRank = rank;
    }
  };
  for (const TEditorRegistration& r : HostRegistrations()) consider(r);
  {
    // The block limits the lock to the scan of the table.
    TDesignTables& t = Tables();
    std::shared_lock lock(t.mutex);
    for (const TEditorRegistration& r : t.editors) consider(r);
  }
  return best != nullptr ? best : KindEditor(prop->PropType);
}

// Builds one editor for the same property on all the components. It returns null when they cannot
// share one: a component lacks the property, its type differs, or another editor class is chosen
// for it. A null component is an error and raises.
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const std::vector<TPersistent*>& components,
                                                      PPropInfo prop, IFormDesignerRef designer) {
  if (components.empty() || prop == nullptr) return nullptr;
  std::vector<PPropInfo> props;
  TClass editorClass = nullptr;
  for (size_t i = 0; i < components.size(); ++i) {
    TPersistent* c = components[i];
    if (c == nullptr) throw EPropertyError(Format(res::SEditorEntry, static_cast<int>(i)));
    // The first component uses the property passed in; each other one looks up its own property by
    // name, since its class may publish it separately.
    PPropInfo own = i == 0 ? prop : vcl::GetPropInfo(c, prop->Name);
    if (own == nullptr || !SameType(own->PropType, prop->PropType)) return nullptr;
    const TClass cls = GetPropertyEditorClass(own, c->ClassType());
    if (editorClass != nullptr && cls != editorClass) return nullptr;
    editorClass = cls;
    props.push_back(own);
  }
  const int count = static_cast<int>(components.size());
  std::unique_ptr<TPropertyEditor> editor =
      CreateInstance<TPropertyEditor>(editorClass, TPropertyEditorArgs{std::move(designer), count});
  // Each instance is paired with its own property record, and all pairs are set before Initialize
  // runs.
  for (int i = 0; i < count; ++i)
    editor->SetPropEntry(i, components[static_cast<size_t>(i)], props[static_cast<size_t>(i)]);
  editor->Initialize();
  return editor;
}

void GetComponentProperties(const std::vector<TPersistent*>& components,
                            const IFormDesignerRef& designer, const TGetPropEditProc& proc) {
  if (components.empty() || components.front() == nullptr) return;
  // Walking the first component's properties is enough: a property shared by all must be among
  // them, and CreatePropertyEditor returns null for the others.
  for (PPropInfo prop : GetPropList(components.front())) {
    std::unique_ptr<TPropertyEditor> editor = CreatePropertyEditor(components, prop, designer);
    if (editor == nullptr) continue;
    // An editor that cannot handle several instances is dropped here, after it was built, because
    // only the editor knows its attributes.
    if (components.size() > 1 && !editor->GetAttributes().Contains(paMultiSelect)) continue;
    proc(std::move(editor));
  }
}

void RegisterComponents(std::string_view page, std::span<const TClass> classes) {
  if (page.empty()) throw EComponentError(std::string(res::SNoPaletteName));
  // Every class is checked before the table is touched, so one bad class means none of the list is
  // registered.
  for (TClass cls : classes)
    if (cls == nullptr || !cls->InheritsFrom(TComponent::StaticClass()))
      throw EComponentError(Format(res::SNotComponentClass, cls ? cls->ClassName() : "(nil)"));
  TDesignTables& t = Tables();
  std::unique_lock lock(t.mutex);
  TPalettePage* p = FindPage(t.pages, page);
  if (p == nullptr) p = &t.pages.emplace_back(TPalettePage{std::string(page), {}});
  // Registering a class again on the same page keeps its first position.
  for (TClass cls : classes)
    if (std::find(p->Classes.begin(), p->Classes.end(), cls) == p->Classes.end())
      p->Classes.push_back(cls);
}

void RegisterComponents(std::string_view page, std::initializer_list<TClass> classes) {
  RegisterComponents(page, std::span<const TClass>(classes.begin(), classes.size()));
}

// Returns copies, so the caller can use the names after the lock is released.
std::vector<std::string> PalettePages() {
  TDesignTables& t = Tables();
  std::shared_lock lock(t.mutex);
  std::vector<std::string> names;
  for (const TPalettePage& p : t.pages) names.push_back(p.Name);
  return names;
}

std::vector<TClass> PaletteComponents(std::string_view page) {
  TDesignTables& t = Tables();
  std::shared_lock lock(t.mutex);
  const TPalettePage* p = FindPage(t.pages, page);
  // An unknown page gives an empty list, not an error.
  return p != nullptr ? p->Classes : std::vector<TClass>();
}

// Drops every registration that depends on the module, since its class pointers would dangle once
// the module is gone. A null module is ignored.
void UnregisterModuleDesign(HINST module) {
  if (module == nullptr) return;
  auto in = [module](TClass cls) { return cls != nullptr && FindClassHInstance(cls) == module; };
  TDesignTables& t = Tables();
  std::unique_lock lock(t.mutex);
  // Any one link is enough: the editor itself, the component class it was registered for, or the
  // class of the property type.
  std::erase_if(t.editors, [&](const TEditorRegistration& r) {
    return in(r.EditorClass) || in(r.ComponentClass) ||
           (r.Type->Kind == tkClass && in(r.Type->ClassType));
  });
  for (TPalettePage& p : t.pages) std::erase_if(p.Classes, in);
  // Pages left without classes disappear, so PalettePages no longer lists them.
  std::erase_if(t.pages, [](const TPalettePage& p) { return p.Classes.empty(); });
}

}  // namespace vcl
