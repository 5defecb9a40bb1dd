// The tree editor window, driven as a person would: clicks on the buttons, on tree nodes and
// list lines, a double click in the list, a header section dragged wider.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "demo/items.h"
#include "gui_test.h"
#include "nodrel/classlist.h"
#include "nodreled/nodreled.h"
#include "vcl/registry.h"

namespace {

using nodrel::TNodrel;
using nodreled::TNodrelEdit;

// A designer that records what the window tells it.
class TRecordingDesigner : public vcl::IFormDesigner {
 public:
  void Modified() override { ++modified; }
  void SelectComponent(vcl::TPersistent* instance) override {
    selected.push_back(instance);
    current = instance;
  }
  vcl::TPersistent* GetSelection() const override { return current; }
  // Counts notifications, so a test can tell one press from a handler that ran twice.
  int modified = 0;
  // The full history in order, null selections included.
  std::vector<vcl::TPersistent*> selected;
  // What GetSelection answers; the window reads it when it frees removed branches.
  vcl::TPersistent* current = nullptr;
};

// An item class that the item class list offers but the class registry does not know.
class TUnregisteredItem : public TNodrel {
  VCL_CLASS(TUnregisteredItem, TNodrel)
 public:
  using TNodrel::TNodrel;
};
VCL_PUBLISHED(TUnregisteredItem)

class NodrelEdit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nodrel::initialization();
    // Puts TNoteItem and TTaskItem into the class list, the two lines the tests expect in a new
    // window.
    demo::RegisterDemoClasses();
  }
  static void TearDownTestSuite() {
    // TearDown has reset the handler by now, and Finalization shows a notice: without this one a
    // real message box would wait for a click.
    vcl::Application().SetMessageBoxHandler(
        [](const std::string&, const std::string&, int) { return vcl::IDOK; });
    nodrel::Finalization();
  }
  void SetUp() override {
    // Records error messages instead of showing them, so that a failing press cannot block the
    // test in a modal box.
    vcl::Application().SetMessageBoxHandler(
        [this](const std::string& text, const std::string&, int flags) {
          shown.push_back({text, flags});
          return vcl::IDOK;
        });
    // Groceries (Note) > Bakery (Task), Cafe (Task); Ideas (Note) > plain > nested (Note)
    root = std::make_unique<TNodrel>(nullptr);
    groceries = root->Add("Groceries", "TNoteItem");
    bakery = groceries->Add("Bakery", "TTaskItem");
    cafe = groceries->Add("Cafe", "TTaskItem");
    ideas = root->Add("Ideas", "TNoteItem");
    plain = ideas->Add("plain", "TNodrel");
    nested = plain->Add("nested", "TNoteItem");
    designer = std::make_shared<TRecordingDesigner>();
    // Taken before a window opens, so that later counts show how many windows the application
    // still owns.
    baseComponents = vcl::Application().ComponentCount();
  }
  void TearDown() override {
    // Windows go before the tree, so that freeing the tree does not make open windows empty and
    // close themselves.
    vcl::Application().DestroyComponents();
    root.reset();
    // The handler captures this fixture and must not outlive it.
    vcl::Application().SetMessageBoxHandler(nullptr);
  }

  // Needs a designer: without one EditNodrel runs modal and the window is already destroyed when
  // it returns. A new window is the application's last component, which is how it is found here.
  TNodrelEdit* Open(const vcl::IFormDesignerRef& with) {
    nodreled::EditNodrel(root.get(), with);
    auto* form = dynamic_cast<TNodrelEdit*>(
        vcl::Application().GetComponent(vcl::Application().ComponentCount() - 1));
    EXPECT_NE(form, nullptr);
    return form;
  }
  TNodrelEdit* Open() { return Open(designer); }

  static QTreeWidget* Tree(TNodrelEdit* f) { return f->DeptsTree->View(); }
  static QListWidget* List(TNodrelEdit* f) {
    return static_cast<QListWidget*>(f->DeptList->Widget());
  }

  static void Press(vcl::TButton* button) { QTest::mouseClick(button->Widget(), Qt::LeftButton); }
  // Clicks the tree node that stands for item.
  static void ClickNode(TNodrelEdit* f, TNodrel* item) {
    // The index runs over nodes at every depth, so nested items such as Cafe are found as well.
    for (int i = 0; i < f->DeptsTree->GetItems()->Count(); ++i) {
      vcl::TTreeNode* node = f->DeptsTree->GetItems()->GetItem(i);
      if (node->GetData() != item) continue;
      // A node under a collapsed parent has no place on screen to click, so its ancestors are
      // opened first.
      for (vcl::TTreeNode* p = node->GetParent(); p != nullptr; p = p->GetParent())
        p->SetExpanded(true);
      const QRect r = Tree(f)->visualItemRect(node->Item());
      // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
      // to the tree widget.
      QTest::mouseClick(Tree(f)->viewport(), Qt::LeftButton, {}, r.center());
      return;
    }
    ADD_FAILURE() << "no node for " << item->Caption();
  }
  // Looks the line up by its text, so tests do not depend on the order of the classes. With twice
  // set, the line must end up selected as well, because the double click handler reads the list's
  // item index.
  static void ClickLine(TNodrelEdit* f, const std::string& line, bool twice = false) {
    for (int i = 0; i < List(f)->count(); ++i) {
      if (List(f)->item(i)->text().toStdString() != line) continue;
      const QPoint at = List(f)->visualItemRect(List(f)->item(i)).center();
      if (twice)
        QTest::mouseDClick(List(f)->viewport(), Qt::LeftButton, {}, at);
      else
        QTest::mouseClick(List(f)->viewport(), Qt::LeftButton, {}, at);
      return;
    }
    ADD_FAILURE() << "no line " << line;
  }
  // The view as text: one class name per node, children in brackets.
  static std::string ViewText(TNodrelEdit* f) { return formstest::TreeViewText(f->DeptsTree); }
  // Writes the tree in the notation of ViewText, so comparing the two strings shows whether the
  // view matches. Groceries with its two tasks gives "TNoteItem[TTaskItem TTaskItem]"; captions do
  // not appear.
  static std::string TreeText(const TNodrel* n) {
    std::string out;
    for (int i = 0; i < n->GetCount(); ++i) {
      if (i > 0) out += " ";
      TNodrel* c = n->GetItem(i);
      out += c->ClassName();
      if (c->GetCount() > 0) out += "[" + TreeText(c) + "]";
    }
    return out;
  }
  // The state a rebuild leaves behind, since it creates new nodes: a true result after a press
  // means that neither selection nor expansion was carried over.
  static bool NoneSelectedAllCollapsed(TNodrelEdit* f) {
    if (f->DeptsTree->GetSelection() != nullptr) return false;
    for (int i = 0; i < f->DeptsTree->GetItems()->Count(); ++i)
      if (f->DeptsTree->GetItems()->GetItem(i)->GetExpanded()) return false;
    return true;
  }

  struct TShown {
    std::string text;
    int flags;
  };
  std::vector<TShown> shown;
  // Owns the sample items; tests that delete the tree reset this pointer themselves, which
  // TearDown tolerates.
  std::unique_ptr<TNodrel> root;
  // Plain pointers into root's tree, dangling once a test deletes the item or the tree.
  TNodrel *groceries, *bakery, *cafe, *ideas, *plain, *nested;
  std::shared_ptr<TRecordingDesigner> designer;
  int baseComponents = 0;
};

// The tree built by SetUp in the notation of ViewText and TreeText, used to show that a press
// changed nothing.
constexpr const char* kSampleView = "TNoteItem[TTaskItem TTaskItem] TNoteItem[TNodrel[TNoteItem]]";

TEST_F(NodrelEdit, LayoutMatchesItsTableScaledToTheScreen) {
  TNodrelEdit* f = Open();
  const int ppi = vcl::ScreenPixelsPerInch();
  // Converts a size given for 120 pixels per inch to the screen's, rounding to the nearest pixel.
  // At 96 pixels per inch, 31 becomes (2976 + 60) / 120 = 25, where the exact value is 24.8.
  auto s = [&](int v) { return (v * ppi + 60) / 120; };
  struct TRow {
    vcl::TControl* control;
    int left, top, width, height;
    vcl::TAlign align;
    int tabOrder;
  };
  // Positions are relative to the parent: the buttons' rows count from Panel1, the others from the
  // window.
  const TRow rows[] = {
      {f->Header1, 0, 0, 450, 31, vcl::alTop, 3},
      {f->DeptsTree, 0, 31, 255, 231, vcl::alLeft, 0},
      {f->DeptList, 255, 31, 195, 231, vcl::alClient, 1},
      {f->Panel1, 0, 262, 450, 51, vcl::alBottom, 2},
      {f->Add, 4, 7, 83, 31, vcl::alNone, 0},
      {f->Button2, 96, 7, 111, 31, vcl::alNone, 1},
      {f->Button1, 214, 7, 111, 31, vcl::alNone, 2},
      {f->Closebtn, 331, 7, 111, 31, vcl::alNone, 3},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.control->GetName());
    // The aligned ones are placed by the align engine from the scaled sizes: within a pixel.
    EXPECT_NEAR(r.control->GetLeft(), s(r.left), 1);
    EXPECT_NEAR(r.control->GetTop(), s(r.top), 1);
    EXPECT_NEAR(r.control->GetWidth(), s(r.width), 1);
    EXPECT_NEAR(r.control->GetHeight(), s(r.height), 1);
    EXPECT_EQ(r.control->GetAlign(), r.align);
    EXPECT_EQ(r.control->GetTabOrder(), r.tabOrder);
  }
  EXPECT_EQ(f->Panel1, f->Add->GetParent());
  EXPECT_EQ(f->Panel1, f->Closebtn->GetParent());
  EXPECT_EQ(f->GetClientWidth(), s(450));
  EXPECT_EQ(f->GetClientHeight(), s(313));
  EXPECT_EQ(f->GetBorderStyle(), vcl::bsToolWindow);
  EXPECT_EQ(f->GetFormStyle(), vcl::fsStayOnTop);
  EXPECT_EQ(f->GetPosition(), vcl::poScreenCenter);
  EXPECT_TRUE(f->Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(f->Widget()->minimumSize(), f->Widget()->maximumSize());  // not resizable
  EXPECT_EQ(f->GetText(), "Editing TNodrel");
  EXPECT_EQ(f->GetFont()->GetName(), "MS Sans Serif");
  // Scaled first and negated afterwards, because integer division truncates towards zero: at 96
  // pixels per inch this gives -11, while s(-14) would give -10.
  EXPECT_EQ(f->GetFont()->GetHeight(), -s(14));
  EXPECT_EQ(f->GetFont()->GetColor(), vcl::clWindowText);
  EXPECT_EQ(f->Add->GetText(), "Add");
  EXPECT_EQ(f->Button2->GetText(), "Add as Child");
  EXPECT_EQ(f->Button1->GetText(), "Delete");
  EXPECT_EQ(f->Closebtn->GetText(), "Close");
  EXPECT_EQ(f->Panel1->GetText(), "");
  ASSERT_EQ(f->Header1->GetSections()->Count(), 2);
  EXPECT_EQ(f->Header1->GetSections()->Get(0), "Nodrel");
  EXPECT_EQ(f->Header1->GetSections()->Get(1), "Available classes for addition");
  // The section starts at 206 although the tree is 255 wide; Header1Sized makes them equal only
  // when the section is resized.
  EXPECT_NEAR(f->Header1->GetSectionWidth(0), s(206), 1);
  EXPECT_NEAR(f->Header1->GetSectionWidth(1), s(144), 1);
  EXPECT_FALSE(f->DeptsTree->GetHideSelection());
  EXPECT_EQ(f->DeptsTree->GetIndent(), s(19));
  EXPECT_TRUE(f->DeptsTree->GetShowLines());
  EXPECT_TRUE(f->DeptsTree->GetShowButtons());
  EXPECT_FALSE(f->DeptsTree->GetReadOnly());
  EXPECT_EQ(f->DeptList->GetItemHeight(), s(16));
  EXPECT_EQ(nodreled::NodrelEdit, nullptr);
}

TEST_F(NodrelEdit, ShowsTheTreeByClassNameAndTheClassList) {
  TNodrelEdit* f = Open();
  EXPECT_EQ(ViewText(f), kSampleView);
  EXPECT_EQ(f->DeptsTree->GetItems()->GetFirstNode()->GetData(), groceries);
  ASSERT_EQ(f->DeptList->GetItems()->Count(), 2);
  EXPECT_EQ(f->DeptList->GetItems()->Get(0), "TNoteItem");
  EXPECT_EQ(f->DeptList->GetItems()->Get(1), "TTaskItem");
  // No class is chosen at first, so a press on "Add" right after opening adds nothing.
  EXPECT_EQ(f->DeptList->GetItemIndex(), -1);
  EXPECT_TRUE(NoneSelectedAllCollapsed(f));
  EXPECT_TRUE(f->Widget()->isVisible());  // modeless with a designer
  // Filling the view while opening is not a change to the tree and must not be reported as one.
  EXPECT_EQ(designer->modified, 0);
}

// Where a press puts the new item, by what is selected.
TEST_F(NodrelEdit, PressesAddWhereTheSelectionSays) {
  enum TPress { kAdd, kAddAsChild, kDoubleClick };
  struct TRow {
    const char* name;
    TPress press;
    int selected;  // 0 none, 1 top-level Groceries, 2 nested Cafe
    int receiver;  // 0 root, 1 Groceries, 2 Cafe
  };
  const TRow rows[] = {
      {"add, nothing selected", kAdd, 0, 0},
      {"child, nothing selected", kAddAsChild, 0, 0},
      {"double click, nothing selected", kDoubleClick, 0, 0},
      {"add, top-level selected", kAdd, 1, 0},
      {"child, top-level selected", kAddAsChild, 1, 1},
      {"double click, top-level selected", kDoubleClick, 1, 0},
      {"add, nested selected", kAdd, 2, 1},
      {"child, nested selected", kAddAsChild, 2, 2},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row needs a fresh tree, so the fixture's set-up and tear-down run once more per row.
    // The framework's own calls around the test stay harmless: SetUp replaces the earlier tree,
    // and a second TearDown finds nothing left to destroy.
    SetUp();
    TNodrelEdit* f = Open();
    // Built after SetUp, which has just replaced the items; selected and receiver both index this
    // array.
    TNodrel* const targets[] = {root.get(), groceries, cafe};
    if (r.selected != 0) ClickNode(f, targets[r.selected]);
    // Counted after the click on the node, which itself reports a selection, so that the check
    // below sees only what the press and the rebuild send.
    const size_t selections = designer->selected.size();
    if (r.press == kDoubleClick) {
      ClickLine(f, "TTaskItem", true);
    } else {
      ClickLine(f, "TTaskItem");
      Press(r.press == kAdd ? f->Add : f->Button2);
    }
    TNodrel* receiver = targets[r.receiver];
    // New items are appended, so the receiver's last child is the added one. For "add, nested
    // selected" Cafe is selected and the receiver is its parent, Groceries.
    TNodrel* added = receiver->GetLastChild();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ClassName(), "TTaskItem");
    EXPECT_EQ(added->Caption(), "TTaskItem");
    // Exactly one, for the double click too: it must not add or notify twice.
    EXPECT_EQ(designer->modified, 1);
    EXPECT_EQ(designer->selected.size(), selections);  // the rebuild selects nothing
    EXPECT_EQ(ViewText(f), TreeText(root.get()));
    EXPECT_TRUE(NoneSelectedAllCollapsed(f));
    TearDown();
  }
}

TEST_F(NodrelEdit, PressesWithoutAClassChangeNothingButStillNotify) {
  TNodrelEdit* f = Open();
  ClickNode(f, groceries);
  const vcl::TTreeNode* before = f->DeptsTree->GetSelection();
  Press(f->Add);
  Press(f->Button2);
  // Aims just above the list's lower edge, below its two lines, so the double click meets no
  // class.
  QTest::mouseDClick(List(f)->viewport(), Qt::LeftButton, {}, QPoint(5, List(f)->height() - 5));
  EXPECT_EQ(TreeText(root.get()), kSampleView);
  // A rebuild would have cleared the selection, so an unchanged node proves there was none.
  EXPECT_EQ(f->DeptsTree->GetSelection(), before);  // not rebuilt
  // One notification for each of the three presses, though none of them added an item.
  EXPECT_EQ(designer->modified, 3);
}

TEST_F(NodrelEdit, PressesWithoutADesignerNotifyNobody) {
  // Modal without a designer: pressed from inside its own event loop, then closed.
  bool ran = false;
  // Queued before EditNodrel, which blocks in its modal loop; the timer fires inside that loop
  // while the window is open.
  QTimer::singleShot(0, [&] {
    auto* f = dynamic_cast<TNodrelEdit*>(
        vcl::Application().GetComponent(vcl::Application().ComponentCount() - 1));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Modal());
    ClickLine(f, "TNoteItem");
    Press(f->Add);
    // Ends the modal loop; without it EditNodrel would not return.
    Press(f->Closebtn);
    ran = true;
  });
  nodreled::EditNodrel(root.get(), nullptr);
  // Guards against a pass in which the timer's checks were skipped.
  EXPECT_TRUE(ran);
  EXPECT_EQ(vcl::Application().ComponentCount(), baseComponents);  // destroyed before return
  EXPECT_EQ(root->GetLastChild()->ClassName(), "TNoteItem");
  // Groceries, Ideas and the item added from the modal window.
  EXPECT_EQ(root->GetCount(), 3);
}

TEST_F(NodrelEdit, DeleteRemovesTheBranchAndKeepsItUntilTheWindowGoes) {
  TNodrelEdit* f = Open();
  // With no node selected ItemOf gives null, so the tree stays as it is, yet the designer is still
  // notified.
  Press(f->Button1);  // nothing selected
  EXPECT_EQ(TreeText(root.get()), kSampleView);
  EXPECT_EQ(designer->modified, 1);

  ClickNode(f, groceries);
  Press(f->Button1);
  EXPECT_EQ(TreeText(root.get()), "TNoteItem[TNodrel[TNoteItem]]");
  EXPECT_EQ(ViewText(f), TreeText(root.get()));
  EXPECT_EQ(designer->modified, 2);
  EXPECT_EQ(groceries->GetCollection(), nullptr);
  // Only the link to the parent is cut; Bakery and Cafe leave with their branch.
  EXPECT_EQ(groceries->GetCount(), 2);  // with its own children
  ASSERT_EQ(f->RemovedBranches().size(), 1u);
  EXPECT_TRUE(NoneSelectedAllCollapsed(f));

  // The designer still has the removed item's child selected: it is told to select nothing
  // before the branch is freed with the window (LeakSanitizer sees the rest).
  designer->SelectComponent(cafe);
  vcl::Application().DestroyComponents();
  EXPECT_EQ(designer->current, nullptr);
}

TEST_F(NodrelEdit, AddOfAClassTheRegistryLacksChangesNothing) {
  // Enters the class in the item class list alone, so the window offers a name that cannot be
  // created.
  nodrel::RegisterNodrelClass(TUnregisteredItem::StaticClass());
  TNodrelEdit* f = Open();
  // The open window keeps its copied line, while later tests get the class list back as it was.
  nodrel::UnRegisterNodrelClass(TUnregisteredItem::StaticClass());
  ClickNode(f, groceries);
  ClickLine(f, "TUnregisteredItem");
  Press(f->Button2);
  // The exception leaves AddItem and reaches the application, which reports it in a message box.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Class TUnregisteredItem not found");
  // In Windows message box flags the icon occupies bits 4 to 7; the mask drops the buttons in the
  // low four bits.
  EXPECT_EQ(shown[0].flags & 0xF0, vcl::MB_ICONERROR);
  EXPECT_EQ(TreeText(root.get()), kSampleView);
  EXPECT_EQ(groceries->UpdateCount(), 0);                         // the batch was closed
  EXPECT_EQ(f->DeptsTree->GetSelection()->GetData(), groceries);  // not rebuilt
  // The exception left AddItem before the call to Modified.
  EXPECT_EQ(designer->modified, 0);
  // The unknown class is still the selected line, so this press fails the same way and again
  // notifies nobody.
  Press(f->Add);  // the window still works
  EXPECT_EQ(designer->modified, 0);
  ClickLine(f, "TNoteItem");
  Press(f->Add);
  EXPECT_EQ(designer->modified, 1);
}

TEST_F(NodrelEdit, SelectingANodeSelectsItsItemInTheDesigner) {
  TNodrelEdit* f = Open();
  ClickNode(f, cafe);
  // Opening the collapsed ancestors on the way must not count as a selection, hence exactly two
  // entries below.
  ClickNode(f, nested);
  ASSERT_EQ(designer->selected.size(), 2u);
  EXPECT_EQ(designer->selected[0], cafe);
  EXPECT_EQ(designer->selected[1], nested);
  // The view emptied while a node is selected reports a change without a node: nothing sent.
  f->RefreshDeptsTree();
  EXPECT_EQ(designer->selected.size(), 2u);
  EXPECT_EQ(f->DeptsTree->GetSelection(), nullptr);
}

TEST_F(NodrelEdit, ResizingTheFirstHeaderSectionSizesTheTree) {
  TNodrelEdit* f = Open();
  auto* header = static_cast<QHeaderView*>(f->Header1->Widget());
  auto drag = [&](int section, int width) {
    // The resize happens between a mouse press and a release, as in a drag, and passes through a
    // width 10 pixels short: 290, then 300.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    header->resizeSection(section, width - 10);
    header->resizeSection(section, width);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  };
  const int listWidth = f->DeptList->GetWidth();
  drag(0, 300);
  EXPECT_EQ(f->DeptsTree->GetWidth(), 300);
  EXPECT_EQ(f->DeptList->GetLeft(), 300);  // the list fills the rest
  EXPECT_EQ(f->DeptList->GetWidth(), f->GetClientWidth() - 300);
  // Header1Sized ignores every section but the first, so the tree keeps its 300 pixels.
  drag(1, 40);
  EXPECT_EQ(f->DeptsTree->GetWidth(), 300);
  // The list gave way when the tree grew. At 120 pixels per inch it shrinks from 195 to 450 - 300
  // = 150.
  EXPECT_NE(f->DeptList->GetWidth(), listWidth);
  EXPECT_EQ(f->DeptList->GetWidth(), f->GetClientWidth() - 300);
}

TEST_F(NodrelEdit, ModelessWindowsStayAndAreIndependent) {
  TNodrelEdit* a = Open();
  TNodrelEdit* b = Open();
  EXPECT_NE(a, b);
  ClickLine(a, "TNoteItem");
  // The watch reports destruction and not additions, so the other window is not told of the new
  // item.
  Press(a->Add);
  EXPECT_EQ(ViewText(a), TreeText(root.get()));
  EXPECT_EQ(ViewText(b), kSampleView);  // until b rebuilds
  b->RefreshDeptsTree();
  EXPECT_EQ(ViewText(b), TreeText(root.get()));
  Press(a->Closebtn);
  EXPECT_FALSE(a->Widget()->isVisible());
  // Closing a modeless window only hides it; both remain components of the application.
  EXPECT_EQ(vcl::Application().ComponentCount(), baseComponents + 2);
}

TEST_F(NodrelEdit, LabelsEditedInPlaceChangeOnlyTheView) {
  TNodrelEdit* f = Open();
  vcl::TTreeNode* node = f->DeptsTree->GetItems()->GetFirstNode();
  ClickNode(f, groceries);
  node->EditText();
  // The view edits a label in a line edit created as its child, which is how the test gets hold of
  // it.
  auto* editor = Tree(f)->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // Selects the old label, so that the typed text replaces it instead of being added to it.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "Renamed");
  EXPECT_EQ(editor->text().toStdString(), "Renamed");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the view commits the edit from its event queue
  EXPECT_EQ(node->GetText(), "Renamed");
  // No handler writes an edited label back to the item, so the rebuild below brings the class name
  // back.
  EXPECT_EQ(groceries->Caption(), "Groceries");
  f->RefreshDeptsTree();
  EXPECT_EQ(ViewText(f), kSampleView);
}

TEST_F(NodrelEdit, ClassesRegisteredLaterAreMissing) {
  TNodrelEdit* f = Open();
  nodrel::RegisterNodrelClass(TNodrel::StaticClass());
  EXPECT_EQ(f->DeptList->GetItems()->Count(), 2);
  // A second window copies the list as it is now: the two demo classes and TNodrel.
  EXPECT_EQ(Open()->DeptList->GetItems()->Count(), 3);
  // The class list outlives this test, and others expect exactly two lines in it.
  nodrel::UnRegisterNodrelClass(TNodrel::StaticClass());
}

TEST_F(NodrelEdit, NoTreeOpensNoWindow) {
  EXPECT_THROW(nodreled::EditNodrel(nullptr, designer), nodrel::ENodrelError);
  // The null check precedes the creation of the window, so the application gains no component.
  EXPECT_EQ(vcl::Application().ComponentCount(), baseComponents);
}

// A tree or an item destroyed behind an open window: nothing follows a freed pointer.
TEST_F(NodrelEdit, ItemsDestroyedBehindTheWindowAreNeverFollowed) {
  TNodrelEdit* f = Open();
  // Leaves the view with a selected node whose item is about to be destroyed.
  ClickNode(f, cafe);
  delete groceries;  // cafe with it
  ClickLine(f, "TTaskItem");
  Press(f->Add);  // the selected node's item is gone: nothing is added
  Press(f->Button2);
  Press(f->Button1);
  EXPECT_EQ(TreeText(root.get()), "TNoteItem[TNodrel[TNoteItem]]");
  // Presses on the dead node change nothing but still notify, once each.
  EXPECT_EQ(designer->modified, 3);

  root.reset();  // the edited tree: the window empties and closes
  EXPECT_EQ(f->EditedCollection, nullptr);
  EXPECT_EQ(f->DeptsTree->GetItems()->Count(), 0);
  EXPECT_FALSE(f->Widget()->isVisible());
  // With the edited tree gone and no node left to select, neither press has anything to act on;
  // both still notify, which takes the count from 3 to 5.
  Press(f->Add);
  Press(f->Button1);
  EXPECT_EQ(designer->modified, 5);
}

TEST_F(NodrelEdit, ABranchDestroyedAfterDeleteIsNotFreedAgain) {
  TNodrelEdit* f = Open();
  ClickNode(f, ideas);
  Press(f->Button1);
  ASSERT_EQ(f->RemovedBranches().size(), 1u);
  // The destruction reaches NodeDestroyed, which takes the branch out of removed_; otherwise the
  // window would delete it again when it goes.
  delete ideas;
  EXPECT_TRUE(f->RemovedBranches().empty());
  ClickNode(f, groceries);
  Press(f->Button1);
  // Outlives the window, which is destroyed below, and frees Groceries at the end of the test.
  TNodrel adopter(nullptr);
  groceries->SetNodrel(&adopter);  // taken over: the window must leave it to its new parent
  vcl::Application().DestroyComponents();
  // The window saw that the branch has a parent again and left it alone.
  EXPECT_EQ(adopter.GetCount(), 1);
}

}  // namespace

namespace {

// In a program with a GUI, the unit's shut-down shows its notice in a real message box.
TEST(NodrelUnloadNotice, ShowsAsARealMessageBoxInAGuiProgram) {
  vcl::EnsureGui();
  nodrel::initialization();  // a start-up of our own, so that ours is the last shut-down
  // Without a handler the application shows a real message box.
  vcl::Application().SetMessageBoxHandler(nullptr);
  bool seen = false;
  // Queued first because Finalization blocks while its box is open; the timer then runs inside the
  // box's own event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_FALSE(box->text().isEmpty());
    seen = true;
    // Closes the box, which lets Finalization return.
    box->button(QMessageBox::Ok)->click();
  });
  nodrel::Finalization();
  EXPECT_TRUE(seen);
}

}  // namespace
