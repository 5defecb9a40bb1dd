// Palette glyphs of component classes, from the resources of the packages that hold them.
#pragma once

#include <QImage>

#include "vcl/object.h"
#include "vcl/resformats.h"

namespace designer {

// A bitmap as a picture; with transparentCorner the colour of its bottom-left pixel is
// transparent everywhere, as palette glyphs are drawn.
QImage DibToImage(const vcl::TDibInfo& dib, bool transparentCorner);

// The glyph of a component class: the RT_BITMAP resource named after the class in capitals
// ("TROOTCOLLECTION") among the resources of the module that holds the class, or, when it has
// none or the bitmap does not parse, a drawn 24 x 24 tile with the class name's initial.
QImage ComponentGlyph(vcl::TClass cls);

}  // namespace designer
