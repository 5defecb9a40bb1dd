// Shared helpers of the tree model tests: a handler that records its calls and the sample tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nodrel/node.h"
#include "vcl/registry.h"

namespace nodrel::testing {

// Records every node a handler is called with.
struct TRecorder {
  std::vector<TNodrel*> calls;
  TNodrelOnChange Handler() {
    return [this](TNodrel* item) { calls.push_back(item); };
  }
  std::vector<TNodrel*> Take() { return std::exchange(calls, {}); }
};

// R with children A and B; A with children A1 and A2; each captioned with its name.
struct TSample {
  std::unique_ptr<TNodrel> root = std::make_unique<TNodrel>();
  TNodrel* R = root.get();
  TNodrel* A;
  TNodrel* A1;
  TNodrel* A2;
  TNodrel* B;
  TSample() {
    vcl::RegisterClass(TNodrel::StaticClass());
    R->SetCaption("R");
    A = R->Add("A", "TNodrel");
    A1 = A->Add("A1", "TNodrel");
    A2 = A->Add("A2", "TNodrel");
    B = R->Add("B", "TNodrel");
  }
};

// Captions of the children, in order.
inline std::vector<std::string> Captions(const TNodrel* node) {
  std::vector<std::string> out;
  for (int i = 0; i < node->GetCount(); ++i) out.push_back(node->GetItem(i)->Caption());
  return out;
}

}  // namespace nodrel::testing
