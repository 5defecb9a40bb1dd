/*
 * Copies one persistent object to another by double dispatch: Assign hands the target to the
 * source's AssignTo, whose base version ends in the target's AssignError, which throws
 * EConvertError, as a null source does.
 */
#include "vcl/persistent.h"

namespace vcl {

VCL_PUBLISHED(TPersistent)
VCL_PUBLISHED(TOpenPersistent)

void TPersistent::Assign(TPersistent* source) {
  if (source != nullptr)
    source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  throw EConvertError(
      Format(res::SAssignError, source ? source->ClassName() : std::string("nil"), ClassName()));
}

std::string TPersistent::GetNamePath() const { return ClassName(); }

void TPersistent::DefineProperties(TFiler* /*filer*/) {}

}  // namespace vcl
