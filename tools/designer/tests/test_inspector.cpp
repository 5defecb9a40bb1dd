// The object inspector on the sample's items: an editor per property kind, refused text, the
// commit when the focus moves, and strings of another encoding.
#include "designer_test.h"
#include "vcl/typinfo.h"

namespace {

// The sample form opened, with its first task ("Buy bread", index path 0.0) selected.
class InspectorTest : public designertest::DesignerTest {
 protected:
  void SetUp() override {
    DesignerTest::SetUp();
    Start({std::string(SAMPLES_DIR) + "/sample.form"});
    ASSERT_TRUE(W()->Select("RootCollection1:0.0"));
    ASSERT_EQ(W()->Selection()->ClassName(), "TTaskItem");
  }
  std::string Stored(const char* prop) {
    return vcl::GetStrProp(W()->Selection(), vcl::GetPropInfo(W()->Selection(), prop));
  }
  // What clicking the value opens: "fixed list", "list", "line", or "none".
  std::string Opened(const std::string& path) {
    QWidget* w = OpenValue(path);
    if (w == nullptr) return "none";
    for (QComboBox* c : w->findChildren<QComboBox*>())
      if (c->isVisible()) return c->isEditable() ? "list" : "fixed list";
    for (QLineEdit* l : w->findChildren<QLineEdit*>())
      if (l->isVisible()) return "line";
    return "none";
  }
};

TEST_F(InspectorTest, EachKindOfPropertyGetsItsEditor) {
  std::vector<std::string> names;
  for (int i = 0; i < I()->Tree()->topLevelItemCount(); ++i)
    names.push_back(I()->Tree()->topLevelItem(i)->text(0).toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Caption", "Done", "Estimate", "Flags", "Links",
                                             "Marker", "Priority", "Progress", "Size", "State",
                                             "Style", "Tags", "Title", "Weight"}));
  struct TRow {
    std::string path, value, opened;
    std::vector<std::string> values;  // of a list
  };
  const std::vector<std::string> boolean = {"False", "True"};
  const TRow rows[] = {
      {"Caption", "Buy bread", "line", {}},
      {"Done", "True", "fixed list", boolean},
      {"Estimate", "0.25", "line", {}},
      {"Flags", "[tfUrgent]", "line", {}},
      {"Flags.tfUrgent", "True", "fixed list", boolean},
      {"Flags.tfReview", "False", "fixed list", boolean},
      {"Links", "(TCollection)", "none", {}},
      {"Marker", "*", "line", {}},
      {"Size", "1", "line", {}},
      {"State", "tsDone", "fixed list", {"tsActive", "tsDone", "tsNew"}},
      {"Style", "(TTaskStyle)", "none", {}},
      {"Style.Bold", "True", "fixed list", boolean},
      {"Style.Color", "255", "line", {}},
      {"Tags", "(TStrings)", "none", {}},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(I()->ValueText(r.path), r.value);
    EXPECT_EQ(Opened(r.path), r.opened);
    EXPECT_EQ(I()->Values(I()->FindRow(r.path)), r.values);
  }
  EXPECT_EQ(I()->FindRow("Style")->childCount(), 2);
  EXPECT_EQ(I()->FindRow("Flags")->childCount(), 3);
  // The component's own: text, and the tree's "..." beside a value that takes no text.
  ASSERT_TRUE(W()->Select("RootCollection1"));
  EXPECT_EQ(Opened("Tag"), "line");
  EXPECT_NE(OpenValue<QToolButton>("Collection", "ellipsis"), nullptr);
  EXPECT_TRUE(Shown(vcl::MB_ICONERROR).empty());
}

TEST_F(InspectorTest, RefusedTextIsReportedAndChangesNothing) {
  struct TRow {
    std::string path, text, message;
  };
  const TRow rows[] = {
      {"Priority", "abc", "'abc' is not a valid integer value"},
      {"Progress", "256", "Value must be between 0 and 255"},
      {"Weight", "40000", "Value must be between -32768 and 32767"},
      {"Estimate", "1,5", "'1,5' is not a valid floating point value"},
      {"Estimate", "1e99999", "Invalid property value"},
      {"State", "tsGone", "Invalid property value"},
      {"Flags", "[tfUrgent,tfNope]", "Invalid property value"},
      {"Flags.tfBlocked", "maybe", "Invalid property value"},
      {"Marker", "ab", "Invalid property value"},
      {"Style.Color", "red", "'red' is not a valid integer value"},
      {"Links", "x", "Invalid property value"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.path + " = " + r.text);
    const std::string before = I()->ValueText(r.path);
    EXPECT_FALSE(I()->SetValueText(r.path, r.text));
    EXPECT_EQ(Shown(vcl::MB_ICONERROR), std::vector<std::string>{r.message});
    EXPECT_EQ(I()->ValueText(r.path), before);
  }
  EXPECT_FALSE(W()->IsModified());
  EXPECT_FALSE(W()->CanUndo());
  ASSERT_TRUE(W()->Select("RootCollection1"));
  EXPECT_FALSE(I()->SetValueText("Collection", "(None)"));
  EXPECT_EQ(Shown(vcl::MB_ICONERROR), std::vector<std::string>{"Invalid property value"});
}

TEST_F(InspectorTest, TypedTextIsTakenWhenAnotherRowBecomesCurrent) {
  auto* line = OpenValue<QLineEdit>("Title");
  ASSERT_NE(line, nullptr);
  line->selectAll();
  QTest::keyClicks(line, "Rye");
  OpenValue("Priority");  // no Return: the click on another row commits
  EXPECT_EQ(Stored("Title"), "Rye");
  // A set typed as text shows in its members at once.
  TypeValue("Flags", "[ tfreview , tfUrgent ]");
  EXPECT_EQ(I()->ValueText("Flags"), "[tfUrgent,tfReview]");
  EXPECT_EQ(I()->ValueText("Flags.tfReview"), "True");
  EXPECT_EQ(I()->ValueText("Flags.tfBlocked"), "False");
  EXPECT_TRUE(W()->IsModified());
}

TEST_F(InspectorTest, BytesOfAnotherEncodingStayUnlessEdited) {
  ASSERT_TRUE(W()->Select("RootCollection1:0.1"));
  ASSERT_EQ(Stored("Caption"), "Caf\xE9 au lait");              // the sample's 8-bit text
  EXPECT_EQ(I()->ValueText("Caption"), "Caf\xC3\xA9 au lait");  // shown as its characters
  OpenValue("Caption");
  OpenValue("Done");  // looked at, moved on: nothing changed
  EXPECT_EQ(Stored("Caption"), "Caf\xE9 au lait");
  EXPECT_FALSE(W()->IsModified());
  TypeValue("Caption", "Caf\xC3\xA9 cr\xC3\xA8me");
  EXPECT_EQ(Stored("Caption"), "Caf\xC3\xA9 cr\xC3\xA8me");  // what is typed is UTF-8
}

}  // namespace
