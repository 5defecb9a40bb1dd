// TComponent: named persistent objects that own other components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/persistent.h"

namespace vcl {

// What a component is going through (ordinals are the host's bit positions).
enum TComponentStateFlag : uint8_t {
  csLoading,           // being read, until Loaded
  csReading,           // being read, until the whole stream is
  csWriting,           // being written
  csDestroying,        // being destroyed (Destroying)
  csDesigning,         // edited in a designer (SetDesigning)
  csAncestor,          // not set by this host
  csUpdating,          // not set by this host
  csFixups,            // not set by this host
  csFreeNotification,  // not set by this host
  csInline,            // read as an inline (frame) component: the owner of its children
  csDesignInstance     // not set by this host
};
using TComponentState = TSet<TComponentStateFlag>;  // a component's state flags

class TComponent;
class TReader;
class TWriter;
// Receives each child a component writes (GetChildren).
using TGetChildProc = std::function<void(TComponent* child)>;

// A named, persistent object in an ownership tree: it owns (and destroys) the components
// inserted into it, whose names are unique among its children without regard to case.
class TComponent : public TPersistent {
  VCL_CLASS(TComponent, TPersistent)
 public:
  using TCreateArg = TComponent*;  // the owner: the virtual constructor's argument

  explicit TComponent(TComponent* owner);  // owned by owner when it is not nullptr
  // Destroys the owned components, then leaves the owner.
  ~TComponent() override;

  TComponent* GetComponentOwner() const noexcept { return owner_; }  // nullptr when unowned
  TPersistent* GetOwner() const override { return owner_; }          // the owner
  // The name, empty for an unnamed component.
  const std::string& GetName() const noexcept { return name_; }
  // Raises EComponentError for a name that is not an identifier or that a sibling already has.
  virtual void SetName(const std::string& name);
  // A number the application keeps with the component (0 at first).
  //@{
  int32_t GetTag() const noexcept { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }
  //@}

  // The owned components, in order of insertion.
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

  const TComponentState& ComponentState() const noexcept { return state_; }  // the state flags
  // Sets or clears csDesigning here and in the owned components, at any depth.
  void SetDesigning(bool designing);
  std::string GetNamePath() const override;  // the name

  // Streaming hooks, as the host's component writer and reader call them.
  // Calls proc with each child the writer writes inside this one (root: the component being
  // written); here none.
  virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
  // The component this one is written inside (a control's parent); nullptr here.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // True when the component is written inside its parent rather than its owner; false here.
  virtual bool HasParent() const { return false; }
  // Places the component in parent while it is read; nothing here.
  virtual void SetParentComponent(TComponent* /*parent*/) {}
  // Runs once the whole stream is read and references are resolved; clears csLoading.
  virtual void Loaded();
  // Where the reader puts this component's children: their parent and owner (nullptr: the
  // reader's root).
  //@{
  virtual TComponent* GetChildParent() { return this; }
  virtual TComponent* GetChildOwner() { return nullptr; }
  //@}
  // A child read with a stored position (a control's z-order); components keep no order.
  virtual void SetChildOrder(TComponent* /*child*/, int /*order*/) {}
  // Reads or writes this component's properties and children; the default places the component
  // in the reader's parent (when HasParent) and calls ReadData / WriteData.
  //@{
  virtual void ReadState(TReader* reader);
  virtual void WriteState(TWriter* writer);
  //@}

 protected:
  TComponentState state_;  // the state flags, as ComponentState answers them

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
