// Converting a large stream-form file into the text form with the writing beside the reading.
#pragma once

#include <string>

#include "forms.h"
#include "io.h"

namespace nodreltool {

// Writes what `convert --to text` writes for input into the file outPath and returns true;
// returns false, having done nothing, unless input is a mapped file of at least a megabyte in
// the stream form (from, or detected) and outPath is not standard output.
//
// The text form is the hex of the tree's stream form, which for most inputs is the input
// itself: a second thread writes the text of the input into the output's temporary while the
// tree is read, and then the read tree's stream form is compared with the input as it is made
// (a window at a time: no whole stream form is held). Equal, the text written is the tree's and
// is committed; not equal (the input held more than the tree it reads as, or in another
// order), or when the second thread could not start or failed to write, the temporary is
// written again from the tree. Bad input
// removes the temporary and raises what the ordinary read raises.
bool ConvertStreamToTextAlongside(const TInput& input, const std::string& from,
                                  const std::string& outPath, const std::string& rootClass,
                                  const TWriteOptions& options);

}  // namespace nodreltool
