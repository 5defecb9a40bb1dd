// Untrusted bytes read by the nodrel tool's JSON form. Reading may fail only with the tool's
// TBadInput or an exception of the host's family; a tree that was read writes JSON that is
// detected as JSON and reads back to the same JSON.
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
  const std::string once = nodreltool::WriteJson(root.get());
  if (nodreltool::DetectForm(once).name != "json") std::abort();
  const auto again = nodreltool::ReadJson(once, RootClassFor(size));
  if (nodreltool::WriteJson(again.get()) != once) std::abort();
  return 0;
}
