// Decoding the tree text form (hex digit pairs between braces, line breaks anywhere).
#pragma once

#include <string_view>

#include "filer_bytes.h"

namespace nodrel::detail {

// Appends the bytes of the text form to out. Line breaks vanish wherever they are, also inside
// a pair; ENodrelError for an empty text, no closing '}', an odd number of digits or another
// character (by its offset). A large text laid out in whole lines is decoded in parts by a few
// threads at once, with the same bytes and errors.
void DecodeText(std::string_view text, TOutBuffer& out);

// The same on the calling thread alone (the way every text takes that the parts do not fit).
void DecodeTextInTurn(std::string_view text, TOutBuffer& out);

}  // namespace nodrel::detail
