/*
 * Grows a tree breadth first, creating each child by class name and filling its properties from
 * its number alone, so equal counts give equal trees.
 */
#include "demo_tree.h"

#include <string>
#include <vector>

#include "demo/items.h"
#include "vcl/registry.h"

namespace benchdemo {

void RegisterClasses() {
  static const bool done = [] {
    demo::RegisterDemoClasses();
    vcl::RegisterClass(nodrel::TNodrel::StaticClass());
    return true;
  }();
  (void)done;
}

void FillNode(nodrel::TNodrel* node, int i) {
  // Unchecked cast: the node must be a TNoteItem or a descendant, not a plain TNodrel.
  auto* note = static_cast<demo::TNoteItem*>(node);
  note->SetPriority(i);
  note->SetTitle("note " + std::to_string(i));
  if (auto* task = dynamic_cast<demo::TTaskItem*>(node)) {
    task->SetCaption("task");
    task->SetDone(i % 3 == 0);
    task->SetEstimate(i * 0.5);
    task->SetFlags(demo::TTaskFlags{demo::tfUrgent});
    // Keeps the low eight bits: node 300 gets progress 44.
    task->SetProgress(static_cast<uint8_t>(i));
    task->SetSize(static_cast<uint32_t>(i) * 7);
    task->SetState(demo::tsActive);
    task->SetWeight(static_cast<int16_t>(i));
    // GetTags makes the lists on first use, so only one task in five carries them.
    if (i % 10 == 1) task->GetTags()->Add("tag");
  }
}

std::unique_ptr<nodrel::TNodrel> BuildDemoTree(int nodes) {
  RegisterClasses();
  auto root = std::make_unique<nodrel::TNodrel>();
  std::vector<nodrel::TNodrel*> level{root.get()};
  size_t parent = 0;
  for (int i = 1; i < nodes; ++i) {
    nodrel::TNodrel* p = level[parent];
    nodrel::TNodrel* child = p->Add("", i % 2 ? "TTaskItem" : "TNoteItem");
    FillNode(child, i);
    level.push_back(child);
    // Node 10 fills the root, so node 11 goes below node 1.
    if (p->GetCount() == kFanOut) ++parent;
  }
  return root;
}

}  // namespace benchdemo
