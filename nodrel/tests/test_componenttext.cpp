// Component text: SaveComponentToText and LoadComponentFromText over the host conversions.
#include <gtest/gtest.h>

#include "demo/items.h"
#include "nodrel/componenttext.h"
#include "nodrel/rootcollection.h"
#include "nodrel/streaming.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

using namespace vcl;
using nodrel::LoadComponentFromText;
using nodrel::SaveComponentToText;
using nodrel::TRootCollection;

// A component that sits in a parent, as a control on a form does.
class TPlaced : public TComponent {
  VCL_CLASS(TPlaced, TComponent)
 public:
  using TComponent::TComponent;
  int32_t Width = 0;
  TComponent* Parent = nullptr;
  // Counts calls of SetParentComponent. Tests write Parent directly when setting up, so the count
  // shows only what loading did.
  int ParentSets = 0;
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return Parent; }
  void SetParentComponent(TComponent* parent) override {
    Parent = parent;
    ++ParentSets;
  }
};

}  // namespace

// Width is the one property added here. A text that names Height therefore fails in the reader,
// not in the parser.
VCL_PUBLISHED(TPlaced, vcl::Prop("Width", &TPlaced::Width))

namespace {

std::string TreeBytes(nodrel::TNodrel* root) {
  TMemoryStream s;
  nodrel::WriteCollectionToStream(root, &s);
  return std::string(s.View());
}

class ComponentText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    RegisterClasses({TRootCollection::StaticClass(), TPlaced::StaticClass()});
  }
};

TEST_F(ComponentText, RootCollectionThroughText) {
  TRootCollection rc(nullptr);
  rc.SetName("RootCollection1");
  auto* note = static_cast<demo::TNoteItem*>(rc.GetCollection()->Add("n", "TNoteItem"));
  note->SetTitle(std::string(80, 'q'));  // long enough to wrap in the hex block
  note->Add("t", "TTaskItem");
  const std::string text = SaveComponentToText(&rc);
  // rfind with position 0 can match only at the start, so this tests the prefix without searching
  // the whole text.
  EXPECT_EQ(text.rfind("object RootCollection1: TRootCollection\r\n  items = {\r\n    ", 0), 0u);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 5), "end\r\n");

  // Line breaks of any kind load alike.
  auto replaceBreaks = [&](const std::string& to) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\r\n") == 0) {
        out += to;
        // Skips the LF of the pair just replaced; the loop's own step then moves past the CR.
        ++i;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  for (const std::string& variant : {text, replaceBreaks("\n"), replaceBreaks("\r")}) {
    TRootCollection back(nullptr);
    nodrel::TNodrel* root = back.GetCollection();
    LoadComponentFromText(variant, &back);
    // The tree is read into the collection the component already had, so pointers to its root
    // taken before the load stay good.
    EXPECT_EQ(back.GetCollection(), root);
    EXPECT_EQ(back.GetName(), "RootCollection1");
    EXPECT_EQ(TreeBytes(root), TreeBytes(rc.GetCollection()));
  }
}

TEST_F(ComponentText, KeepsTheParentWhileReading) {
  TComponent form(nullptr);
  TPlaced placed(nullptr);
  placed.SetName("P1");
  // Set through the field, which leaves ParentSets at 0. The 1 expected after the load is then the
  // load putting the parent back.
  placed.Parent = &form;
  placed.Width = 40;
  const std::string text = SaveComponentToText(&placed);
  EXPECT_EQ(text, "object P1: TPlaced\r\n  Width = 40\r\nend\r\n");
  // Cleared so that the 40 checked below can only come from the text.
  placed.Width = 0;
  LoadComponentFromText(text, &placed);
  EXPECT_EQ(placed.Width, 40);
  EXPECT_EQ(placed.Parent, &form);
  EXPECT_EQ(placed.ParentSets, 1);

  TPlaced orphan(nullptr);
  // The text also shows that plain LF breaks and a missing break after the last end are accepted.
  LoadComponentFromText("object P2: TPlaced\nend", &orphan);
  EXPECT_EQ(orphan.ParentSets, 0);  // no parent: none is set
  EXPECT_EQ(orphan.GetName(), "P2");
}

TEST_F(ComponentText, FailuresLeaveTheComponentAsDescribed) {
  TPlaced placed(nullptr);
  placed.SetName("Keep");
  // Differs from the 9 in both texts below, so the value tells whether the property was reached.
  placed.Width = 7;
  // Not text of a component: the parser's error, nothing touched.
  EXPECT_THROW(LoadComponentFromText("object X: TPlaced\n  Width 9\nend\n", &placed), EParserError);
  EXPECT_EQ(placed.Width, 7);
  // The text calls the component X, so the old name shows that not even the header was applied.
  EXPECT_EQ(placed.GetName(), "Keep");
  // A property the class lacks: the reader's error; what came before it was read.
  EXPECT_THROW(
      LoadComponentFromText("object Keep: TPlaced\n  Width = 9\n  Height = 1\nend\n", &placed),
      EReadError);
  // Properties are set in the order of the text and are not rolled back: Width has gone from 7 to
  // 9 by the time Height fails.
  EXPECT_EQ(placed.Width, 9);
  // The loading state must end on the error path too, or the component would go on counting as
  // being loaded.
  EXPECT_FALSE(placed.ComponentState().Contains(csLoading));
}

}  // namespace
