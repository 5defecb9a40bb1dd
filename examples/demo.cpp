// Builds a small tree of mixed item classes and prints it as an outline, depth first, with each
// node's class, ID, caption path, index path and identity path.
#include <cstdio>
#include <memory>
#include <string>

#include "demo/items.h"
#include "nodrel/nodrel.h"

namespace {

void PrintOutline(const nodrel::TNodrel& root) {
  std::printf("%-28s %-10s %3s  %-28s %-8s %s\n", "outline", "class", "ID", "path", "index",
              "identity path");
  for (const nodrel::TNodrel* n = &root; n != nullptr; n = n->GetNext()) {
    const std::string label = std::string(2 * static_cast<size_t>(n->GetLevel()), ' ') +
                              (n->Caption().empty() ? "(no caption)" : n->Caption());
    std::printf("%-28s %-10s %3d  %-28s %-8s %s\n", label.c_str(), n->GetDisplayName().c_str(),
                n->ID(), n->GetPath().c_str(), n->GetIndexPath().c_str(), n->GetIDPath().c_str());
  }
}

}  // namespace

int main() {
  nodrel::initialization();
  demo::RegisterDemoClasses();
  {
    nodrel::TNodrel root;
    root.SetCaption("Launch");
    nodrel::TNodrel* design = root.Add("Design", "TNoteItem");
    static_cast<demo::TNoteItem*>(design)->SetTitle("What we build");
    auto* sketch = static_cast<demo::TTaskItem*>(design->Add("Sketch", "TTaskItem"));
    sketch->SetDone(true);
    design->Add("Review", "TTaskItem");
    nodrel::TNodrel* build = root.Add("Build", "TNoteItem");
    build->Add("Parser", "TTaskItem");
    auto* tests = new demo::TTaskItem(build);  // construction with a parent appends it
    tests->SetCaption("Tests");
    root.Insert(0, "TNodrel")->SetCaption("Goals");
    build->AlphaSort(false);

    int changes = 0;
    root.SetonChange([&changes](nodrel::TNodrel*) { ++changes; });
    build->Add("Docs", "TTaskItem");  // reported by Build to its parent's handler

    PrintOutline(root);
    std::printf("\n%d change report(s); Launch.Build.Tests is %s\n", changes,
                root.GetItemOnPath("Launch.Build.Tests") == tests ? "found" : "missing");

    nodrel::TLevels levels(&root);
    for (int depth = 0; depth < levels.GetDepth(); ++depth)
      std::printf("depth %d: %d node(s)\n", depth, levels.GetLevel(depth)->GetCount());
    std::printf("leaves: %d\n", levels.Leaves()->GetCount());
  }
  std::fflush(stdout);
  nodrel::Finalization();  // shows the unload notice
  return 0;
}
