// Untrusted bytes read by the nodrel tool's JSON form. Reading may fail only with the tool's
// TBadInput or an exception of the host's family. A tree that was read shows as an outline, and
// every form the tool writes holds it: the bytes written are detected as that form and read
// back to the same tree.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "../tool_forms.h"
#include "../tree_setup.h"
#include "forms.h"
#include "vcl/sysutils.h"

namespace {

// The root's class when the document names none: a plain node, or one with properties.
const std::string& RootClassFor(size_t size) {
  static const std::string kNames[] = {"TNodrel", "TTaskItem"};
  return kNames[size % 2];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SetUpTrees();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<nodrel::TNodrel> root;
  try {
    root = nodreltool::ReadJson(bytes, RootClassFor(size));
  } catch (const nodreltool::TBadInput&) {
    return 0;
  } catch (const vcl::Exception&) {
    return 0;
  }
  (void)nodreltool::Outline(root.get());
  fuzzing::CheckEveryFormHolds(root.get(), size % 2 == 0);
  return 0;
}
