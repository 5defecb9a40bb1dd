// Untrusted bytes read by the nodrel tool's JSON form. Reading may fail only with the tool's
// TBadInput or an exception of the host's family. A tree that was read shows as an outline, and
// every form the tool writes holds it: the bytes written are detected as that form and read
// back to the same JSON.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "../tree_setup.h"
#include "forms.h"
#include "vcl/sysutils.h"

namespace {

// The root's class when the document names none: a plain node, or one with properties.
const std::string& RootClassFor(size_t size) {
  static const std::string kNames[] = {"TNodrel", "TTaskItem"};
  return kNames[size % 2];
}

void ThroughEveryForm(nodrel::TNodrel* root, const std::string& json, bool lineBreaks) {
  const bool plainRoot = root->ClassType() == nodrel::TNodrel::StaticClass();
  for (const nodreltool::TForm& form : nodreltool::Forms()) {
    std::string bytes;
    try {
      bytes = form.write(root, nodreltool::TWriteOptions{lineBreaks});
    } catch (const nodreltool::TBadInput&) {
      // Only the component forms refuse a tree, one whose root is not a plain node.
      if (form.name.starts_with("form") && !plainRoot) continue;
      throw;
    }
    if (nodreltool::DetectForm(bytes).name != form.name) std::abort();
    const auto back = form.read(bytes, root->ClassName());
    if (nodreltool::WriteJson(back.get()) != json) std::abort();
  }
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
  ThroughEveryForm(root.get(), nodreltool::WriteJson(root.get()), size % 2 == 0);
  return 0;
}
