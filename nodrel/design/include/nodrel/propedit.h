// Design-time support of unit nodrel: the property editor of TNodrel properties and the unit's
// registration with the development environment.
#pragma once

#include "vcl/dsgnintf.h"

namespace nodrel {

// The editor of every published property of type TNodrel: shows "(TNodrel)" or "(None)" and
// opens the tree editor window on the held tree with the editor's designer.
class TNodrelPropEdit : public vcl::TPropertyEditor {
  VCL_CLASS(TNodrelPropEdit, vcl::TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  void Edit() override;
  vcl::TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
};

// Registers TNodrelPropEdit for TNodrel properties of every component, then puts
// TRootCollection on the palette page "VARNEK".
void Register();

}  // namespace nodrel
