// The check shared by the component stream targets: a component that was read writes a stream
// that reads back, by class name, to a component that writes the same bytes. Any failure in it
// is ours, not the input's, so nothing is caught.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "vcl/componentstream.h"
#include "vcl/stream.h"

namespace fuzzing {

inline std::string Written(vcl::TComponent* component) {
  vcl::TMemoryStream s;
  vcl::WriteComponent(s, component);
  return std::string(s.View());
}

inline void CheckWrittenReadsBack(vcl::TComponent* read) {
  const std::string once = Written(read);
  vcl::TMemoryStream s;
  s.WriteBuffer(once);
  s.SetPosition(0);
  const std::unique_ptr<vcl::TComponent> again = vcl::ReadComponent(s);
  if (Written(again.get()) != once) std::abort();
}

}  // namespace fuzzing
