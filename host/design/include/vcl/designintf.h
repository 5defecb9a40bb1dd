// The form designer as design-time code sees it: a counted interface of the development
// environment that outlives every window holding it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vcl/component.h"
#include "vcl/persistent.h"

namespace vcl {

// What a property editor or component editor may ask of the designer of a form. A development
// environment implements the pure operations; the others have defaults built on GetRoot.
class IFormDesigner {
 public:
  virtual ~IFormDesigner();
  // The designed form changed.
  virtual void Modified() = 0;
  // Makes instance the designer's current selection (nullptr: nothing selected).
  virtual void SelectComponent(TPersistent* instance) = 0;
  // The designer's current selection, or nullptr.
  virtual TPersistent* GetSelection() const = 0;

  // The form (or other root component) being designed; nullptr when the designer has none. The
  // defaults below work on it.
  virtual TComponent* GetRoot() const;
  // A name no component of the root has (nor the root itself): baseName without a leading 'T'
  // when it is a class name ("TRootCollection" and "RootCollection" both give
  // "RootCollection1"), followed by the smallest number from 1 that is free. Names compare
  // without regard to case. Without a root the number is 1.
  virtual std::string UniqueName(std::string_view baseName);
  // Creates a component of class cls owned by the root, marked as designed, named by UniqueName
  // of its class name, placed in parent when it has a parent (a control) and parent is given;
  // then tells Modified and answers it. EComponentError without a root or for a class that is
  // not a component; nothing is left when the construction or naming fails.
  virtual TComponent* CreateComponent(TClass cls, TComponent* parent);
  // Destroys component (not the root, which raises EComponentError), first clearing the
  // selection when it is the selected one, then tells Modified.
  virtual void DeleteComponent(TComponent* component);
};

// Shared ownership of a designer: editors and windows keep it alive while they hold it.
using IFormDesignerRef = std::shared_ptr<IFormDesigner>;

}  // namespace vcl
