// TPersistent: objects that can be assigned and streamed through their published properties.
#pragma once

#include <string>

#include "vcl/object.h"
#include "vcl/typinfo.h"

namespace vcl {

class TFiler;

// The base of objects with published properties: what component streams and the object
// inspector work on.
class TPersistent : public TObject {
  VCL_CLASS(TPersistent, TObject)
 public:
  TPersistent() = default;

  // Copies source into this object; the default lets the source assign itself (AssignTo) and
  // raises EConvertError (the assignment error) when it cannot.
  virtual void Assign(TPersistent* source);
  // The object that owns this one in the host's naming (nullptr for none).
  virtual TPersistent* GetOwner() const { return nullptr; }
  // The object's name as the object inspector shows it; here the class name.
  virtual std::string GetNamePath() const;
  // Lets the object store data that is not a published property (component streams).
  virtual void DefineProperties(TFiler* filer);

 protected:
  // Copies this object into dest, for an Assign that dest's class does not know; the default
  // raises the assignment error.
  virtual void AssignTo(TPersistent* dest);
  // Raises the assignment error for copying source (may be nullptr) into this object.
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

// A persistent object with no members of its own, exported for applications.
class TOpenPersistent : public TPersistent {
  VCL_CLASS(TOpenPersistent, TPersistent)
};

}  // namespace vcl
