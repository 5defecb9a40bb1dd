// TNodrel::Assign: a deep copy through the tree stream format, so that the copy holds exactly
// what saving and reloading the source would.
#include "filer_engine.h"
#include "nodrel/node.h"

namespace nodrel {

namespace {

bool IsProperDescendant(const TNodrel* node, const TNodrel* ancestor) noexcept {
  for (const TNodrel* p = node->GetParent(); p != nullptr; p = p->GetParent())
    if (p == ancestor) return true;
  return false;
}

}  // namespace

void TNodrel::Assign(vcl::TPersistent* source) {
  auto* tree = dynamic_cast<TNodrel*>(source);
  if (tree == nullptr) return vcl::TPersistent::Assign(source);

  BeginUpdate();
  try {
    detail::TScratchBuffer scratch;
    detail::TOutBuffer& bytes = *scratch;
    // A source inside this subtree would go with the Clear: copy it out first. Any other source
    // is written after the Clear, so a source that is this node (or an ancestor) is written
    // without this node's old children.
    const bool inside = IsProperDescendant(tree, this);
    if (inside) detail::TTreeWriter(bytes).WriteObject(tree);
    Clear();
    if (!inside) detail::TTreeWriter(bytes).WriteObject(tree);
    detail::TSpanReader in(bytes.Data(), bytes.Size());
    detail::TTreeReader(in, 0).ReadObject(this);  // our own bytes: no depth bound
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace nodrel
