// Fuzzes the binary component reader and the binary/resource-to-text converters: any input must
// end in success or an exception of the host's family, without leaks or undefined behaviour, and
// a component that was read must write a stream that reads back to the same component.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "../../host/tests/component_samples.cpp"  // the sample classes the corpus was written from
#include "../../host/tests/component_samples.h"
#include "../component_check.h"
#include "../tree_setup.h"
#include "nodrel/rootcollection.h"
#include "vcl/componentstream.h"
#include "vcl/objecttext.h"
#include "vcl/testing/streams.h"

namespace {

// A reader on a stream that cannot seek takes one byte a call: inputs up to this size are read
// that way too, larger ones (the same code past the buffer) only from memory.
constexpr size_t kPipeLimit = 512;

// Whether f ran to its end; an exception of the host's family is the input's fault.
template <class F>
bool Guard(F&& f) {
  try {
    f();
    return true;
  } catch (const vcl::Exception&) {
    return false;
  }
}

void Feed(std::string_view bytes) {
  using namespace vcl;
  {
    samples::TSampleRoot root(nullptr);  // into a given instance
    if (Guard([&] {
          TMemoryStream s;
          samples::Load(s, bytes);
          ReadComponent(s, &root);
        }))
      fuzzing::CheckWrittenReadsBack(&root);
  }
  std::unique_ptr<TComponent> byName;
  if (Guard([&] {  // by class name, from a stream that cannot seek while that stays cheap
        if (bytes.size() <= kPipeLimit) {
          TReadOnlyStream s(bytes, 13);
          byName = ReadComponent(s);
        } else {
          TMemoryStream s;
          samples::Load(s, bytes);
          byName = ReadComponent(s);
        }
      }))
    fuzzing::CheckWrittenReadsBack(byName.get());
  {
    nodrel::TRootCollection rc(nullptr);
    if (Guard([&] {
          TMemoryStream s;
          samples::Load(s, bytes);
          rc.LoadFromStream(&s);
        }))
      fuzzing::CheckWrittenReadsBack(&rc);
  }
  Guard([&] {  // under one tag flavour or the other, by the input's length
    TMemoryStream in, out;
    samples::Load(in, bytes);
    TObjectTextOptions options;
    options.Tags = bytes.size() % 2 == 0 ? TValueTags::Classic : TValueTags::Unicode;
    ObjectBinaryToText(in, out, options);
  });
  Guard([&] {
    TMemoryStream in, out;
    samples::Load(in, bytes);
    ObjectResourceToText(in, out);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SetUpTrees();
  static const bool registered = [] {
    samples::RegisterSamples();
    vcl::RegisterClass(nodrel::TRootCollection::StaticClass());
    return true;
  }();
  (void)registered;
  Feed(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
