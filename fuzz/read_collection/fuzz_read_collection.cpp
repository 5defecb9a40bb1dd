// Untrusted bytes in the stream form, read into roots of the demo classes. Every failure must be
// one of the documented exceptions; a tree that was read must come back unchanged through a
// second write and read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tree_setup.h"
#include "nodrel/nodrel.h"
#include "vcl/stream.h"
#include "vcl/testing/streams.h"

namespace {

std::string Save(nodrel::TNodrel* node) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(node, &stream);
  return std::string(stream.View());
}

template <class Root>
void ReadInto(std::string_view bytes) {
  Root root;
  vcl::TMemoryStream stream;
  stream.WriteBuffer(bytes);
  stream.SetPosition(0);
  try {
    nodrel::ReadCollectionFromStream(&root, &stream);
  } catch (const vcl::Exception&) {
    return;
  }
  const std::string once = Save(&root);
  Root again;
  vcl::TReadOnlyStream pipe(once, 61);
  nodrel::ReadCollectionFromStream(&again, &pipe);
  if (Save(&again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SetUpTrees();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadInto<nodrel::TNodrel>(bytes);
  ReadInto<demo::TTaskItem>(bytes);
  return 0;
}
