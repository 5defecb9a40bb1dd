// Untrusted bytes as the nodrel tool reads a file without --from: the form is detected and its
// reader takes the bytes (the component forms find the TRootCollection among a form's
// components, behind a resource header or in component text). Reading may fail only with the
// tool's TBadInput or an exception of the host's family; a tree that was read survives every
// form the tool writes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "../tool_forms.h"
#include "../tree_setup.h"
#include "forms.h"
#include "vcl/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SetUpTrees();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<nodrel::TNodrel> root;
  try {
    root = nodreltool::DetectForm(bytes).read(bytes, "TNodrel");
  } catch (const nodreltool::TBadInput&) {
    return 0;
  } catch (const vcl::Exception&) {
    return 0;
  }
  fuzzing::CheckEveryFormHolds(root.get(), size % 2 == 0);
  return 0;
}
