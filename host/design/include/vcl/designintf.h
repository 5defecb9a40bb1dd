// The form designer as design-time code sees it: a counted interface of the development
// environment that outlives every window holding it.
#pragma once

#include <memory>

#include "vcl/persistent.h"

namespace vcl {

class IFormDesigner {
 public:
  virtual ~IFormDesigner() = default;
  // The designed form changed.
  virtual void Modified() = 0;
  // Makes instance the designer's current selection (nullptr: nothing selected).
  virtual void SelectComponent(TPersistent* instance) = 0;
  // The designer's current selection, or nullptr.
  virtual TPersistent* GetSelection() const = 0;
};

using IFormDesignerRef = std::shared_ptr<IFormDesigner>;

}  // namespace vcl
