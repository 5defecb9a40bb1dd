// TComponent: named persistent objects that own other components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/persistent.h"

namespace vcl {

enum TComponentStateFlag : uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateFlag>;

class TComponent;
class TReader;
class TWriter;
using TGetChildProc = std::function<void(TComponent* child)>;

class TComponent : public TPersistent {
  VCL_CLASS(TComponent, TPersistent)
 public:
  using TCreateArg = TComponent*;  // the owner: the virtual constructor's argument

  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* GetComponentOwner() const noexcept { return owner_; }
  TPersistent* GetOwner() const override { return owner_; }
  const std::string& GetName() const noexcept { return name_; }
  // Raises EComponentError for a name that is not an identifier or that a sibling already has.
  virtual void SetName(const std::string& name);
  int32_t GetTag() const noexcept { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }

  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  TComponent* GetComponent(int index) const;               // EListError outside 0..Count-1
  TComponent* FindComponent(std::string_view name) const;  // case-insensitive; nullptr if none
  void InsertComponent(TComponent* component);  // takes ownership; leaves the former owner
  void RemoveComponent(TComponent* component);  // gives up ownership
  // Destroys the owned components, last inserted first (what the destructor does).
  void DestroyComponents();
  // Marks this component and those it owns, at any depth, as being destroyed (csDestroying), so
  // that nothing acts on them while a derived destructor tears them down.
  void Destroying() noexcept;

  const TComponentState& ComponentState() const noexcept { return state_; }
  void SetDesigning(bool designing);
  std::string GetNamePath() const override;

  // Streaming hooks, as the host's component writer and reader call them.
  virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }
  virtual void SetParentComponent(TComponent* /*parent*/) {}
  virtual void Loaded();
  // Where the reader puts this component's children: their parent and owner (nullptr: the
  // reader's root).
  virtual TComponent* GetChildParent() { return this; }
  virtual TComponent* GetChildOwner() { return nullptr; }
  // A child read with a stored position (a control's z-order); components keep no order.
  virtual void SetChildOrder(TComponent* /*child*/, int /*order*/) {}
  // Reads or writes this component's properties and children; the default places the component
  // in the reader's parent (when HasParent) and calls ReadData / WriteData.
  virtual void ReadState(TReader* reader);
  virtual void WriteState(TWriter* writer);

 protected:
  TComponentState state_;

 private:
  TComponent* owner_ = nullptr;
  std::string name_;
  int32_t tag_ = 0;
  std::vector<TComponent*> components_;
  // The component reader and writer keep csLoading, csReading, csWriting and csInline.
  friend class TReader;
  friend class TWriter;
};

// True for a Pascal identifier: a letter or '_', then letters, digits and '_'.
bool IsValidIdent(std::string_view name);

}  // namespace vcl
