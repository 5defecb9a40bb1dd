// The property editor of TNodrel properties and the unit's registration.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "demo/items.h"
#include "nodrel/classlist.h"
#include "nodrel/propedit.h"
#include "nodrel/rootcollection.h"
#include "nodreled/nodreled.h"
#include "vcl/registry.h"

namespace {

using nodrel::TNodrel;

// An application's component with a TNodrel property of its own, which may hold nothing.
class TOutlineHolder : public vcl::TComponent {
  VCL_CLASS(TOutlineHolder, vcl::TComponent)
 public:
  using TComponent::TComponent;
  // A plain pointer with no ownership: the holder never frees the tree or follows it, so a test
  // may hand it the address of a local node.
  TNodrel* GetOutline() const { return outline_; }
  void SetOutline(TNodrel* outline) { outline_ = outline; }

 private:
  TNodrel* outline_ = nullptr;
};
// Publishing the accessors under this name is what lets EditorOf find the property with
// GetPropInfo.
VCL_PUBLISHED(TOutlineHolder,
              vcl::Prop("Outline", &TOutlineHolder::GetOutline, &TOutlineHolder::SetOutline))

class TNullDesigner : public vcl::IFormDesigner {
 public:
  void Modified() override {}
  void SelectComponent(vcl::TPersistent*) override {}
  vcl::TPersistent* GetSelection() const override { return nullptr; }
};

class NodrelPropEdit : public ::testing::Test {
 protected:
  // Runs once for the suite, before any test: the demo classes have to be registered by the time a
  // test adds a child by class name.
  static void SetUpTestSuite() {
    vcl::EnsureGui();
    demo::RegisterDemoClasses();
    vcl::RegisterClass(nodrel::TRootCollection::StaticClass());
    nodrel::Register();
  }
  // Also runs after a failed ASSERT has left a test early, so windows still open then do not reach
  // the next test's component count.
  void TearDown() override { vcl::Application().DestroyComponents(); }

  std::unique_ptr<vcl::TPropertyEditor> EditorOf(vcl::TComponent* c, const char* prop) {
    return vcl::CreatePropertyEditor({c}, vcl::GetPropInfo(c, prop), designer);
  }
  vcl::IFormDesignerRef designer = std::make_shared<TNullDesigner>();
};

TEST_F(NodrelPropEdit, EveryTNodrelPropertyGetsItWithTheDialogAttribute) {
  TOutlineHolder holder(nullptr);
  nodrel::TRootCollection collection(nullptr);
  for (vcl::TComponent* c :
       {static_cast<vcl::TComponent*>(&holder), static_cast<vcl::TComponent*>(&collection)}) {
    const char* prop = c == &holder ? "Outline" : "Collection";
    SCOPED_TRACE(prop);
    auto editor = EditorOf(c, prop);
    // ASSERT rather than EXPECT, since the lines below dereference the editor.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ClassType(), nodrel::TNodrelPropEdit::StaticClass());
    EXPECT_EQ(editor->GetAttributes().Bits(), 4u);  // the dialog attribute alone
  }
}

TEST_F(NodrelPropEdit, ShowsNoneOrTNodrelWhateverTheTreesClass) {
  TOutlineHolder holder(nullptr);
  EXPECT_EQ(EditorOf(&holder, "Outline")->GetValue(), "(None)");
  // Declared after the holder and so destroyed before it; the holder's pointer then dangles for a
  // moment, but nothing reads it.
  demo::TNoteItem note(nullptr);  // a derived item class
  holder.SetOutline(&note);
  EXPECT_EQ(EditorOf(&holder, "Outline")->GetValue(), "(TNodrel)");
}

TEST_F(NodrelPropEdit, EditOpensANewModelessWindowEachTimeAndNoneWithoutATree) {
  TOutlineHolder holder(nullptr);
  // Windows are counted against this baseline, since the application may already own other
  // components.
  const int before = vcl::Application().ComponentCount();
  EditorOf(&holder, "Outline")->Edit();  // nothing to edit: no window
  EXPECT_EQ(vcl::Application().ComponentCount(), before);
  TNodrel tree(nullptr);
  tree.Add("a", "TNoteItem");
  holder.SetOutline(&tree);
  auto editor = EditorOf(&holder, "Outline");
  editor->Edit();
  editor->Edit();
  ASSERT_EQ(vcl::Application().ComponentCount(), before + 2);
  // Components are indexed from 0, so the first new one sits at the old count: with 0 before, the
  // two windows are at 0 and 1.
  auto* window = dynamic_cast<nodreled::TNodrelEdit*>(vcl::Application().GetComponent(before));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->EditedCollection, &tree);
  EXPECT_EQ(window->FormDesigner, designer);
  EXPECT_TRUE(window->Widget()->isVisible());
  // The windows refer to the local tree, which is gone by the time TearDown runs, so they are
  // destroyed here while it still lives.
  vcl::Application().DestroyComponents();
}

TEST_F(NodrelPropEdit, RegisterPutsTRootCollectionOnVarnekAlone) {
  EXPECT_EQ(vcl::PaletteComponents("VARNEK"),
            std::vector<vcl::TClass>{nodrel::TRootCollection::StaticClass()});
  int pagesWithIt = 0;
  // Each match adds 1, so a second entry, on this page or another, would make the sum 2.
  for (const std::string& page : vcl::PalettePages())
    for (vcl::TClass c : vcl::PaletteComponents(page))
      pagesWithIt += c == nodrel::TRootCollection::StaticClass();
  EXPECT_EQ(pagesWithIt, 1);
}

}  // namespace
