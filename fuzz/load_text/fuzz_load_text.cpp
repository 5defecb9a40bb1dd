// Untrusted text in the hexadecimal text form: decoding and reading may fail only with the
// documented exceptions, and always ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tree_setup.h"
#include "nodrel/nodrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SetUpTrees();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nodrel::TNodrel root;
  try {
    nodrel::LoadNodrelFromText(&root, text);
  } catch (const vcl::Exception&) {
    return 0;
  }
  // What was read saves to a text that loads back to the same tree.
  const std::string once = nodrel::SaveNodrelToText(&root, size % 2 == 0);
  nodrel::TNodrel again;
  nodrel::LoadNodrelFromText(&again, once);
  if (nodrel::SaveNodrelToText(&again, size % 2 == 0) != once) std::abort();
  return 0;
}
