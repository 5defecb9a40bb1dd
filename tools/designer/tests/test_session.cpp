// A developer's session from start to end, built once against each host library: the same
// clicks with morvane5 or morvane4 loaded give the same files, byte for byte.
#include <cstdio>

#include "designer_test.h"
#include "vcl/packages.h"

namespace {

using designertest::DesignerTest;

std::string Golden(const std::string& name) {
  return designer::ReadWholeFile(std::string(DATA_DIR) + "/" + name);
}

// The nodrel tool's outline of a form file, and its exit status.
std::pair<int, std::string> NodrelShow(const std::string& file) {
  const std::string command = std::string(NODREL_TOOL) + " show --from form '" + file + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(DesignerTest, BuildsATreeOnAFormSavesItAndOpensItAgain) {
  Start();
  std::vector<std::string> loaded;
  for (const vcl::TLoadedPackage& p : vcl::LoadedPackages()) loaded.push_back(p.Name);
  EXPECT_EQ(loaded, (std::vector<std::string>{PACKAGE_NAME, DEMO_PACKAGE_NAME}));
  EXPECT_EQ(W()->windowTitle().toStdString(), "Untitled - Morvane Designer");

  // A TRootCollection from the palette, then its Collection's "..." opens the tree editor.
  ClickPalette("TRootCollection");
  ASSERT_EQ(W()->Root()->ComponentCount(), 1);
  vcl::TComponent* holder = W()->Root()->GetComponent(0);
  EXPECT_EQ(holder->GetName(), "RootCollection1");
  EXPECT_EQ(W()->Selection(), holder);
  EXPECT_EQ(I()->ValueText("Collection"), "(TNodrel)");
  const int windows = vcl::Application().ComponentCount();
  PressEllipsis("Collection");
  ASSERT_EQ(vcl::Application().ComponentCount(), windows + 1);
  ASSERT_NE(EditorTree(), nullptr);

  // Items of both classes, as siblings and as children.
  ClickClass("TNoteItem");
  Press("Add");
  ClickClass("TTaskItem");
  ClickNode("0");
  Press("Button2");  // Add as Child
  ClickNode("0.0");
  Press("Add");
  ClickClass("TNoteItem");
  ClickNode("0.1");
  Press("Button2");
  ClickClass("TTaskItem");
  Press("Add");  // nothing selected after an addition: at the top
  EXPECT_EQ(TreeText(), "TNoteItem[TTaskItem TTaskItem[TNoteItem]] TTaskItem");
  EXPECT_EQ(W()->windowTitle().toStdString(), "Untitled* - Morvane Designer");

  // An item selected in the editor window shows its class's published properties.
  ClickNode("0.1");
  ASSERT_NE(W()->Selection(), nullptr);
  EXPECT_EQ(W()->Selection()->ClassName(), "TTaskItem");
  EXPECT_EQ(I()->Caption()->text().toStdString(), "TTaskItem in RootCollection1");
  TypeValue("Title", "Bakery");
  PickValue("State", "tsDone");
  TypeValue("Estimate", "2.5");
  PickValue("Style.Bold", "True");
  PickValue("Flags.tfReview", "True");
  TypeValue("Weight", "-7");
  TypeValue("Priority", "many");  // refused: the host's message, the value as it was
  EXPECT_EQ(Shown(vcl::MB_ICONERROR),
            std::vector<std::string>{"'many' is not a valid integer value"});
  EXPECT_EQ(I()->ValueText("Priority"), "0");
  EXPECT_EQ(I()->ValueText("Title"), "Bakery");
  EXPECT_EQ(I()->ValueText("State"), "tsDone");
  EXPECT_EQ(I()->ValueText("Flags"), "[tfReview]");
  ClickNode("0");
  EXPECT_EQ(W()->Selection()->ClassName(), "TNoteItem");
  TypeValue("Priority", "3");

  // Saved as the binary stream (through Save As and its dialog) and as component text.
  W()->ChooseFile = [&](bool save) { return save ? Path("session") : std::string(); };
  W()->Action("saveAs")->trigger();
  EXPECT_EQ(W()->FileName(), Path("session.form"));
  EXPECT_EQ(W()->windowTitle().toStdString(), "session.form - Morvane Designer");
  ASSERT_TRUE(W()->SaveFile(Path("session.form.txt")));
  EXPECT_EQ(designer::ReadWholeFile(Path("session.form")), Golden("session.form"));
  EXPECT_EQ(designer::ReadWholeFile(Path("session.form.txt")), Golden("session.form.txt"));
  EXPECT_TRUE(Shown(vcl::MB_ICONERROR).empty());

  // Quitting unloads the packages: the unload notice shows once.
  Quit();
  EXPECT_TRUE(vcl::LoadedPackages().empty());
  EXPECT_EQ(Shown(vcl::MB_ICONINFORMATION).size(), 1u);

  // Started again: either file gives the same form, and the item its values.
  Start({Path("session.form")});
  EXPECT_EQ(W()->windowTitle().toStdString(), "session.form - Morvane Designer");
  EXPECT_EQ(designer::FormToBytes(W()->Root(), designer::TFormFormat::Binary),
            Golden("session.form"));
  ASSERT_TRUE(W()->Select("RootCollection1:0.1"));
  EXPECT_EQ(TreeText(), "TNoteItem[TTaskItem TTaskItem[TNoteItem]] TTaskItem");
  EXPECT_EQ(I()->ValueText("Title"), "Bakery");
  EXPECT_EQ(I()->ValueText("Estimate"), "2.5");
  EXPECT_EQ(I()->ValueText("Style.Bold"), "True");
  ASSERT_TRUE(W()->OpenFile(Path("session.form.txt")));
  EXPECT_EQ(designer::FormToBytes(W()->Root(), designer::TFormFormat::Binary),
            Golden("session.form"));
  EXPECT_TRUE(Shown(vcl::MB_ICONERROR).empty());

  // The nodrel tool reads the tree out of the saved form.
  const auto [status, outline] = NodrelShow(Path("session.form"));
  EXPECT_EQ(status, 0) << outline;
  EXPECT_EQ(outline, Golden("session.outline"));
}

}  // namespace
