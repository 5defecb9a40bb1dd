/*
 * Supplies the type information of TResLibMarker, which publishes no properties.
 */
#include "reslib.h"

#include "vcl/typinfo.h"

namespace reslib {

VCL_PUBLISHED(TResLibMarker)

}  // namespace reslib
