// A static library for the resource tests: a class, and resources that nothing refers to, so
// that only the forced link of cmake/Resources.cmake keeps them in the program.
#pragma once

#include "vcl/object.h"

namespace reslib {

class TResLibMarker : public vcl::TObject {
  VCL_CLASS(TResLibMarker, vcl::TObject)
};

}  // namespace reslib
