// An editing session end to end in one process: the window is driven from inside its modal loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "demo/items.h"
#include "edit_session.h"
#include "forms.h"
#include "io.h"
#include "nodreled/nodreled.h"

namespace {

using namespace nodreltool;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EditSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { demo::RegisterDemoClasses(); }
  void SetUp() override {
    // ctest runs the cases side by side: each has files of its own.
    dir = ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    file = dir + ".json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Slurp reads it back.
    std::ofstream(file)
        << R"({"children": [{"class": "TNoteItem", "properties": {"Title": "x"}}]})";
    original = Slurp(file);
  }
  // While the window is open: optionally add a TTaskItem at the top level, then close.
  static void WhenOpen(bool add) {
    // The zero-delay timer fires only once an event loop runs, so WhenOpen must be called before
    // RunEditSession, which blocks in the window's modal loop. By then WhenOpen has returned,
    // hence add is captured by value.
    QTimer::singleShot(0, [add] {
      vcl::TApplication& app = vcl::Application();
      // Takes the application's newest component, so the edit window must be the last one created;
      // the cast yields null for anything else.
      auto* form = dynamic_cast<nodreled::TNodrelEdit*>(app.GetComponent(app.ComponentCount() - 1));
      ASSERT_NE(form, nullptr);
      if (add) {
        // Index 1 has to be the entry for TTaskItem: the first test checks the class of the item
        // that Add creates.
        form->DeptList->SetItemIndex(1);
        QTest::mouseClick(form->Add->Widget(), Qt::LeftButton);
      }
      QTest::mouseClick(form->Closebtn->Widget(), Qt::LeftButton);
    });
  }
  std::string dir, file, original;
};

TEST_F(EditSession, AChangedTreeIsWrittenBackInItsOwnForm) {
  WhenOpen(true);
  RunEditSession(TEditOptions{
      .file = file, .from = "", .rootClass = "TNodrel", .out = "", .screenshot = "", .select = ""});
  const std::string saved = Slurp(file);
  EXPECT_NE(saved, original);
  EXPECT_EQ(saved.front(), '{');  // still JSON
  auto root = Load(file, "", "TNodrel");
  // The one note from SetUp plus the added task; the new item comes last, at index 1.
  ASSERT_EQ(root->GetCount(), 2);
  EXPECT_EQ(root->GetItem(1)->ClassName(), "TTaskItem");
}

TEST_F(EditSession, AnUnchangedTreeWritesNothing) {
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  WhenOpen(false);
  RunEditSession(TEditOptions{
      .file = file, .from = "", .rootClass = "TNodrel", .out = "", .screenshot = "", .select = ""});
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // Equal bytes alone would not show that nothing was written: saving the same content through a
  // temporary and a rename leaves the text equal but gives the path another inode.
  EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced by a rename
  EXPECT_EQ(Slurp(file), original);
}

TEST_F(EditSession, OutputGoesToOutAndTheInputStays) {
  const std::string out = dir + ".out";
  // Drops what an earlier run may have left, so the Load below can only succeed on a file this
  // session wrote.
  std::remove(out.c_str());
  WhenOpen(true);
  RunEditSession(TEditOptions{.file = file,
                              .from = "json",
                              .rootClass = "TNodrel",
                              .out = out,
                              .screenshot = "",
                              .select = ""});
  EXPECT_EQ(Slurp(file), original);
  EXPECT_EQ(Load(out, "json", "TNodrel")->GetCount(), 2);
}

}  // namespace
