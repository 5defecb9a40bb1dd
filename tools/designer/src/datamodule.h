// TDataModule: the root of a designed form, a surface of non-visual components.
#pragma once

#include "vcl/component.h"

namespace designer {

// A component that holds the form's components and streams them as its children (the components
// it owns that have no parent control, in the order they were made).
class TDataModule : public vcl::TComponent {
  VCL_CLASS(TDataModule, vcl::TComponent)
 public:
  using TComponent::TComponent;
  void GetChildren(const vcl::TGetChildProc& proc, vcl::TComponent* root) override;
};

}  // namespace designer
