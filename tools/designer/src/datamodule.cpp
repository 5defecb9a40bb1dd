/*
 * Enumerates a module's children for streaming by index, passing over components that have a
 * parent.
 */
#include "datamodule.h"

namespace designer {

VCL_PUBLISHED(TDataModule)

void TDataModule::GetChildren(const vcl::TGetChildProc& proc, vcl::TComponent* /*root*/) {
  for (int i = 0; i < ComponentCount(); ++i) {
    vcl::TComponent* c = GetComponent(i);
    if (!c->HasParent()) proc(c);
  }
}

}  // namespace designer
