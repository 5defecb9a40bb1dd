// Forms from their stored layouts: component streams in the module's resources.
#include <vector>

#include "vcl/filer.h"
#include "vcl/forms.h"
#include "vcl/resources.h"
#include "vcl/stream.h"
#include "vcl/sysinit.h"

namespace vcl {

namespace {

// Resource names are the class names in capitals.
std::string LayoutName(TClass cls) {
  std::string name = cls->ClassName();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// The class's module, or its resource module for the process's language when that holds a
// translated layout.
HINST LayoutModule(TClass cls) {
  const HINST module = FindClassHInstance(cls);
  const HINST translated = FindResourceHInstance(module);
  if (translated != module && FindResource(translated, LayoutName(cls), RT_RCDATA))
    return translated;
  return module;
}

bool HasLayout(TClass cls) {
  return FindResource(LayoutModule(cls), LayoutName(cls), RT_RCDATA).has_value();
}

// Published fields get the owned components of their names; every field must find one, and
// every named component its field.
void BindFields(TComponent* instance, TClass stop) {
  TClass cls = instance->ClassType();
  for (int i = 0; i < instance->ComponentCount(); ++i) {
    TComponent* c = instance->GetComponent(i);
    if (c->GetName().empty()) continue;
    const TFieldInfo* field = cls->FieldAddress(c->GetName());
    if (field == nullptr)
      throw EReadError(Format("Field %s.%s does not exist", cls->ClassName(), c->GetName()));
    if (!c->InheritsFrom(field->FieldClass))
      throw EReadError(Format("Field %s.%s should be of class %s, not %s", cls->ClassName(),
                              c->GetName(), field->FieldClass->ClassName(), c->ClassName()));
    field->Set(instance, c);
  }
  for (TClass k = cls; k != nullptr && k != stop; k = k->ClassParent())
    for (const TFieldInfo& field : k->OwnPublished().Fields)
      if (field.Get(instance) == nullptr)
        throw EReadError(Format("Field %s.%s does not have a corresponding component",
                                cls->ClassName(), field.Name));
}

}  // namespace

bool InitInheritedComponent(TComponent* instance, TClass stop) {
  std::vector<TClass> chain;
  for (TClass k = instance->ClassType(); k != nullptr && k != stop; k = k->ClassParent())
    if (HasLayout(k)) chain.push_back(k);
  if (chain.empty())
    throw EResNotFound(Format("Resource %s not found", LayoutName(instance->ClassType())));
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TResourceStream stream(LayoutModule(*it), LayoutName(*it), RT_RCDATA);
    TReader reader(&stream, 4096);
    reader.ReadRootComponent(instance);
  }
  BindFields(instance, stop);
  return true;
}

}  // namespace vcl
