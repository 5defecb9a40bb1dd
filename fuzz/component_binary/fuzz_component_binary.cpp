// Fuzzes the binary component reader and the binary/resource-to-text converters: any input must
// end in success or an exception of the host's family, without leaks or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../../host/tests/component_samples.cpp"  // the sample classes the corpus was written from
#include "../../host/tests/component_samples.h"
#include "demo/items.h"
#include "nodrel/rootcollection.h"
#include "vcl/componentstream.h"
#include "vcl/objecttext.h"
#include "vcl/testing/streams.h"

namespace {

template <class F>
void Guard(F&& f) {
  try {
    f();
  } catch (const vcl::Exception&) {
  }
}

void Feed(std::string_view bytes) {
  using namespace vcl;
  Guard([&] {  // into a given instance
    samples::TSampleRoot root(nullptr);
    TMemoryStream s;
    samples::Load(s, bytes);
    ReadComponent(s, &root);
  });
  Guard([&] {  // by class name, from a stream that cannot seek
    TReadOnlyStream s(bytes, 13);
    ReadComponent(s);
  });
  Guard([&] {
    nodrel::TRootCollection rc(nullptr);
    TMemoryStream s;
    samples::Load(s, bytes);
    rc.LoadFromStream(&s);
  });
  for (TValueTags tags : {TValueTags::Classic, TValueTags::Unicode}) {
    Guard([&] {
      TMemoryStream in, out;
      samples::Load(in, bytes);
      TObjectTextOptions options;
      options.Tags = tags;
      ObjectBinaryToText(in, out, options);
    });
  }
  Guard([&] {
    TMemoryStream in, out;
    samples::Load(in, bytes);
    ObjectResourceToText(in, out);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    samples::RegisterSamples();
    vcl::RegisterClass(nodrel::TRootCollection::StaticClass());
    demo::RegisterDemoClasses();
    return true;
  }();
  (void)registered;
  Feed(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
