#include "nodrel/propedit.h"

#include "nodrel/node.h"
#include "nodrel/rootcollection.h"
#include "nodreled/nodreled.h"

namespace nodrel {

VCL_PUBLISHED(TNodrelPropEdit)

vcl::TPropertyAttributes TNodrelPropEdit::GetAttributes() {
  vcl::TPropertyAttributes attributes;
  attributes.Include(vcl::paDialog);
  return attributes;
}

std::string TNodrelPropEdit::GetValue() { return GetOrdValue() != 0 ? "(TNodrel)" : "(None)"; }

void TNodrelPropEdit::Edit() {
  // The property holds the tree; one that holds none has nothing to edit, and no window opens.
  auto* tree = reinterpret_cast<TNodrel*>(static_cast<intptr_t>(GetOrdValue()));
  if (tree == nullptr) return;
  nodreled::EditNodrel(tree, GetDesigner());
}

void Register() {
  vcl::RegisterPropertyEditor(vcl::TypeInfoOf<TNodrel*>(), nullptr, "",
                              TNodrelPropEdit::StaticClass());
  vcl::RegisterComponents("VARNEK", {TRootCollection::StaticClass()});
}

}  // namespace nodrel
