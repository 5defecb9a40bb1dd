// The GUI part of an installed morvane: the tree editor window, built from the stored layout
// that the static library carries as a resource, on a small tree. Run it with a display or
// with QT_QPA_PLATFORM=offscreen. Exits 0 when the window came up on the tree.
#include <cstdio>
#include <exception>
#include <string>

#include <nodrel/nodrel.h>
#include <nodreled/nodreled.h>
#include <vcl/application.h>
#include <vcl/forms.h>

int main() {
  nodrel::initialization();
  // Messages (the unit's unload notice among them) go to standard error, not to a modal box.
  vcl::Application().SetMessageBoxHandler([](const std::string& text, const std::string&, int) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return vcl::IDOK;
  });
  bool ok = false;
  try {
    vcl::EnsureGui();
    nodrel::TNodrel root;
    root.Add("First", "TNodrel")->Add("Inner", "TNodrel");
    nodreled::TNodrelEdit* window = nodreled::CreateNodrelEdit(&root, nullptr);
    ok = window->DeptsTree != nullptr && window->EditedCollection == &root;
    if (!ok) std::fprintf(stderr, "consumer_editor: the window did not come up on the tree\n");
    vcl::Application().DestroyComponents();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer_editor: %s\n", e.what());
  }
  vcl::ShutdownGui();
  nodrel::Finalization();
  if (ok) std::puts("consumer_editor: the tree editor window came up on the tree");
  return ok ? 0 : 1;
}
