// The check shared by the targets of the nodrel tool: a tree that was read survives every form
// the tool writes. The bytes of each form are detected as that form and read back to a tree
// whose stream form is the same. Any failure in it is ours, not the input's.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms.h"
#include "vcl/typinfo.h"

namespace fuzzing {

// Whether a node holds a value JSON cannot say: an infinity or a NaN, or an enumeration ordinal
// without a name (the stream form carries both: it stores ordinals as they are).
inline bool HoldsWhatJsonCannotSay(nodrel::TNodrel* root) {
  std::vector<nodrel::TNodrel*> todo{root};
  while (!todo.empty()) {
    nodrel::TNodrel* node = todo.back();
    todo.pop_back();
    for (vcl::PPropInfo prop : vcl::GetPropList(node)) {
      const vcl::PTypeInfo type = prop->PropType;
      if (type->Kind == vcl::tkFloat && !std::isfinite(vcl::GetFloatProp(node, prop))) return true;
      if (type->Kind == vcl::tkEnumeration && type != vcl::TypeInfoOf<bool>() &&
          vcl::GetEnumName(type, static_cast<int>(vcl::GetOrdProp(node, prop))).empty())
        return true;
    }
    for (int i = 0; i < node->GetCount(); ++i) todo.push_back(node->GetItem(i));
  }
  return false;
}

inline void CheckEveryFormHolds(nodrel::TNodrel* root, bool lineBreaks) {
  const nodreltool::TWriteOptions options{lineBreaks};
  const nodreltool::TForm& stream = nodreltool::FindForm("stream");
  const std::string expected = nodreltool::WriteToBytes(stream, root, options);
  for (const nodreltool::TForm& form : nodreltool::Forms()) {
    std::string bytes;
    try {
      bytes = nodreltool::WriteToBytes(form, root, options);
    } catch (const nodreltool::TBadInput&) {
      // The component forms hold only a tree whose root is a plain node; JSON says no infinity,
      // NaN or unnamed ordinal. No other refusal is expected.
      if (form.name.starts_with("form") && root->ClassType() != nodrel::TNodrel::StaticClass())
        continue;
      if (form.name == "json" && HoldsWhatJsonCannotSay(root)) continue;
      throw;
    }
    if (nodreltool::DetectForm(bytes).name != form.name) std::abort();
    const auto back = form.read(bytes, root->ClassName());
    if (nodreltool::WriteToBytes(stream, back.get(), options) != expected) std::abort();
  }
}

}  // namespace fuzzing
