#include "vcl/designintf.h"

#include <memory>

#include "vcl/dsgnintf.h"
#include "vcl/sysutils.h"

namespace vcl {

IFormDesigner::~IFormDesigner() = default;

TComponent* IFormDesigner::GetRoot() const { return nullptr; }

std::string IFormDesigner::UniqueName(std::string_view baseName) {
  std::string base(baseName);
  if (base.size() > 1 && (base[0] == 'T' || base[0] == 't')) base.erase(0, 1);
  const TComponent* root = GetRoot();
  for (int n = 1;; ++n) {
    std::string name = base + IntToStr(n);
    if (root == nullptr) return name;
    if (root->FindComponent(name) == nullptr && !SameText(root->GetName(), name)) return name;
  }
}

TComponent* IFormDesigner::CreateComponent(TClass cls, TComponent* parent) {
  TComponent* root = GetRoot();
  if (root == nullptr) throw EComponentError(std::string(res::SNoDesignRoot));
  if (cls == nullptr || !cls->InheritsFrom(TComponent::StaticClass()))
    throw EComponentError(Format(res::SNotComponentClass, cls ? cls->ClassName() : "(nil)"));
  // The constructor inserts the component into its owner; the holder destroys it, which takes
  // it out again, when naming or placing fails.
  std::unique_ptr<TComponent> component(CreateOwnedInstance<TComponent>(cls, root));
  component->SetName(UniqueName(cls->ClassName()));
  component->SetDesigning(true);
  if (parent != nullptr && component->HasParent()) component->SetParentComponent(parent);
  TComponent* created = component.release();
  Modified();
  return created;
}

void IFormDesigner::DeleteComponent(TComponent* component) {
  if (component == nullptr) return;
  if (component == GetRoot()) throw EComponentError(std::string(res::SDeleteRoot));
  // A selection inside the component (it or anything it owns) dies with it.
  for (TPersistent* p = GetSelection(); p != nullptr; p = p->GetOwner())
    if (p == component) {
      SelectComponent(nullptr);
      break;
    }
  delete component;
  Modified();
}

}  // namespace vcl
