// Fuzzes the text parser of component streams: any input ends in a binary stream or an
// EParserError; the text written for that binary is a fixed point of text -> binary -> text, and
// a component read from that binary writes a stream that reads back to the same component.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../host/tests/component_samples.cpp"
#include "../../host/tests/component_samples.h"
#include "../component_check.h"
#include "vcl/componentstream.h"
#include "vcl/objecttext.h"

namespace {

std::string TextToBinary(std::string_view text) {
  vcl::TMemoryStream in, out;
  samples::Load(in, text);
  vcl::ObjectTextToBinary(in, out);
  return std::string(out.View());
}

std::string BinaryToText(std::string_view binary) {
  vcl::TMemoryStream in, out;
  samples::Load(in, binary);
  vcl::ObjectBinaryToText(in, out);
  return std::string(out.View());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    samples::RegisterSamples();
    return true;
  }();
  (void)registered;
  std::string binary;
  try {
    binary = TextToBinary(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vcl::EParserError&) {
    return 0;
  }
  // Whatever parses converts back, and its text is stable from then on.
  const std::string text = BinaryToText(binary);
  const std::string again = BinaryToText(TextToBinary(text));
  if (again != text) std::abort();
  samples::TSampleRoot root(nullptr);
  try {
    vcl::TMemoryStream s;
    samples::Load(s, binary);
    vcl::ReadComponent(s, &root);
  } catch (const vcl::Exception&) {
    return 0;
  }
  fuzzing::CheckWrittenReadsBack(&root);
  return 0;
}
