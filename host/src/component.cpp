/*
 * Keeps the ownership tree of components: an owner lists its components and each points back to
 * it, and both ends change together. Names are unique within one owner, ignoring case, which is
 * checked on renaming and on insertion; empty names are exempt. Deleting an owner deletes what it
 * owns.
 */
#include "vcl/component.h"

#include <algorithm>

#include "vcl/filer.h"
#include "vcl/sysutils.h"

namespace vcl {

VCL_PUBLISHED(TComponent,
              vcl::Prop("Name", &TComponent::GetName, &TComponent::SetName).Stored(false),
              vcl::Prop("Tag", &TComponent::GetTag, &TComponent::SetTag).Default(0))

bool IsValidIdent(std::string_view name) {
  // Plain ASCII ranges, independent of the locale: Item_1 passes, 1Item and an empty name do not.
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !alpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  state_.Include(csDestroying);
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

// Marks the owned subtree ahead of deletion; a component already marked is skipped along with
// everything below it.
void TComponent::Destroying() noexcept {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::DestroyComponents() {
  // Owned components die with their owner, last inserted first.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    // Unlinked before the delete, so the child's destructor finds no owner and does not call
    // RemoveComponent. Reading back() afresh each turn also tolerates a child that removes its
    // siblings while dying.
    components_.pop_back();
    child->owner_ = nullptr;
    delete child;
  }
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError(Format(res::SInvalidName, QuoteInput(name)));
  if (!name.empty() && owner_ != nullptr) {
    TComponent* other = owner_->FindComponent(name);
    // Finding itself is allowed, so a change of case alone, such as button1 to Button1, succeeds.
    if (other != nullptr && other != this)
      throw EComponentError(Format(res::SDuplicateName, QuoteInput(name)));
  }
  name_ = name;
}

TComponent* TComponent::GetComponent(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format(res::SListIndexError, index));
  return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_ == this) return;
  // Checked before the old owner lets go, so a refused component stays where it was.
  if (!component->name_.empty() && FindComponent(component->name_) != nullptr)
    throw EComponentError(Format(res::SDuplicateName, QuoteInput(component->name_)));
  if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::SetDesigning(bool designing) {
  if (designing)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  for (TComponent* c : components_) c->SetDesigning(designing);
}

// Empty for an unnamed component, in which case a collection it owns falls back to its class name.
std::string TComponent::GetNamePath() const { return name_; }

void TComponent::GetChildren(const TGetChildProc& /*proc*/, TComponent* /*root*/) {}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::ReadState(TReader* reader) {
  // The parent is set before the data is read, so property setters run with it in place.
  if (reader->Parent() != nullptr && HasParent()) SetParentComponent(reader->Parent());
  reader->ReadData(this);
}

void TComponent::WriteState(TWriter* writer) { writer->WriteData(this); }

}  // namespace vcl
