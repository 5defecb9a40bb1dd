// A first program on an installed morvane: an item class with published properties, a tree of
// it saved to a memory stream and loaded back into a fresh root, then compared. Exits 0 when
// the copy matches, 1 with a message otherwise.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include <nodrel/nodrel.h>
#include <vcl/registry.h>
#include <vcl/stream.h>

class TNoteItem : public nodrel::TNodrel {
  VCL_CLASS(TNoteItem, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;  // TNoteItem(TNodrel* parent)
  int32_t Priority = 0;
  std::string Title;
};
VCL_PUBLISHED(TNoteItem, vcl::Prop("Priority", &TNoteItem::Priority),
              vcl::Prop("Title", &TNoteItem::Title))

namespace {

bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "consumer: %s\n", what);
  return ok;
}

// Builds Groceries (priority 2) with Bread under it, and Call (priority 5), saves the tree,
// loads it into another root and checks classes, properties and shape.
bool RoundTrip() {
  nodrel::TNodrel root;
  auto* groceries = static_cast<TNoteItem*>(root.Add("", "TNoteItem"));  // by class name
  groceries->Priority = 2;
  groceries->Title = "Groceries";
  auto* bread = new TNoteItem(groceries);  // with a parent: owned by it
  bread->Title = "Bread";
  auto* call = new TNoteItem(&root);
  call->Priority = 5;
  call->Title = "Call";

  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(&root, &stream);
  stream.SetPosition(0);
  nodrel::TNodrel copy;
  nodrel::ReadCollectionFromStream(&copy, &stream);

  bool ok = Check(copy.GetCount() == 2, "the copy's root should have two children");
  const auto* first = ok ? dynamic_cast<const TNoteItem*>(copy.GetItem(0)) : nullptr;
  const auto* second = ok ? dynamic_cast<const TNoteItem*>(copy.GetItem(1)) : nullptr;
  ok = Check(first != nullptr && second != nullptr, "the children should be TNoteItems") &&
       Check(first->Priority == 2 && first->Title == "Groceries", "first child's properties") &&
       Check(second->Priority == 5 && second->Title == "Call", "second child's properties") &&
       Check(first->GetCount() == 1 && second->GetCount() == 0, "the grandchild") &&
       Check(dynamic_cast<const TNoteItem*>(first->GetItem(0)) != nullptr &&
                 static_cast<const TNoteItem*>(first->GetItem(0))->Title == "Bread",
             "the grandchild's class and title");
  return ok;
}

}  // namespace

int main() {
  nodrel::initialization();  // the unit's start-up: before any other call into it
  vcl::RegisterClass(TNoteItem::StaticClass());  // creatable by name, as loading needs
  bool ok = false;
  try {
    ok = RoundTrip();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
  }
  nodrel::Finalization();
  if (ok) std::puts("consumer: the tree came back as it was saved");
  return ok ? 0 : 1;
}
