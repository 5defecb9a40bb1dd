// The standard controls driven as a user would: buttons, list boxes, tree views, headers and
// panels, through the host API, mouse and keyboard.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "gui_test.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/stdctrls.h"

namespace {

using formstest::Bounds;
using formstest::FormsTest;
using formstest::TMessageSink;
using vcl::TButton;
using vcl::TForm;
using vcl::THeader;
using vcl::TListBox;
using vcl::TPanel;
using vcl::TTreeNode;
using vcl::TTreeView;

// Reads the strings out by index, so one comparison of the result checks count, order and text
// together.
std::vector<std::string> Lines(const vcl::TStrings& s) {
  std::vector<std::string> lines;
  for (int i = 0; i < s.Count(); ++i) lines.push_back(s.Get(i));
  return lines;
}

// Parent and owner are separate because they may differ: the panel tests put a control inside a
// panel while the form owns it. The raw pointer is not the caller's to free; tests delete a
// control only where its destruction is the subject.
template <class T>
T* AddTo(vcl::TWinControl* parent, vcl::TComponent* owner) {
  auto* c = new T(owner);
  c->SetParent(parent);
  return c;
}

// ---- TButton ----------------------------------------------------------------------------------

class Button : public FormsTest {};

// Mouse and keyboard must lead to the same handler, so one click and one press of Space leave two
// entries, both naming the button as sender.
TEST_F(Button, CaptionIsTheTextShownAndAClickRunsOnClick) {
  TForm* form = NewForm();
  auto* button = AddTo<TButton>(form, form);
  button->SetText("&Add");
  // The static_cast is unchecked: it relies on TButton wrapping a QPushButton. The ampersand stays
  // in the text on both sides, because Qt marks the shortcut letter the same way.
  EXPECT_EQ(static_cast<QPushButton*>(button->Widget())->text(), "&Add");
  EXPECT_EQ(button->GetText(), "&Add");
  std::vector<vcl::TObject*> senders;
  button->OnClick = [&](vcl::TObject* sender) { senders.push_back(sender); };
  form->Show();
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  // The key goes straight to the button's widget, so this step does not depend on where the focus
  // is.
  QTest::keyClick(button->Widget(), Qt::Key_Space);
  EXPECT_EQ(senders, (std::vector<vcl::TObject*>{button, button}));
  // Without a handler a click does nothing.
  button->OnClick = nullptr;
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  EXPECT_EQ(senders.size(), 2u);
}

// The Tab key walks the controls in TabOrder; setting a TabOrder moves the control there and
// renumbers the others.
TEST_F(Button, TabMovesTheFocusInTabOrder) {
  TForm* form = NewForm();
  std::vector<TButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    buttons.push_back(AddTo<TButton>(form, form));
    buttons.back()->SetBounds(10, 10 + 30 * i, 75, 25);
  }
  // Lists each button's TabOrder in order of creation, not in tab order: {1, 2, 0} means that the
  // button made last comes first.
  auto tabOrders = [&] {
    std::vector<int> orders;
    for (TButton* b : buttons) orders.push_back(b->GetTabOrder());
    return orders;
  };
  EXPECT_EQ(tabOrders(), (std::vector<int>{0, 1, 2}));
  // Moving the last button to 0 pushes the other two up by one, from 0 and 1 to 1 and 2.
  buttons[2]->SetTabOrder(0);
  EXPECT_EQ(tabOrders(), (std::vector<int>{1, 2, 0}));
  // From {1, 2, 0}, taking out buttons[0] leaves buttons[2] at 0 and buttons[1] at 1, so the
  // clamped position is 2.
  buttons[0]->SetTabOrder(99);  // past the end: last
  EXPECT_EQ(tabOrders(), (std::vector<int>{2, 1, 0}));

  form->Show();
  form->Widget()->activateWindow();
  // Qt reports a focus widget only while one of its windows is active, and the loop below sends
  // its keys to that widget, so the test must stop here if activation fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  buttons[2]->Widget()->setFocus();
  std::vector<QWidget*> visited;
  for (int i = 0; i < 3; ++i) {
    // Each Tab goes to whichever control has the focus now, so every step starts where the last
    // one ended. Starting from buttons[2], the third press wraps round to it again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(visited, (std::vector<QWidget*>{buttons[1]->Widget(), buttons[0]->Widget(),
                                            buttons[2]->Widget()}));
  // A control that leaves closes the gap.
  delete buttons[1];
  // The vector still holds the pointer to the deleted button, and tabOrders reads every entry, so
  // it has to be erased before the next call.
  buttons.erase(buttons.begin() + 1);
  // The remaining entries are buttons[0] and the former buttons[2]. Their orders were 2 and 0 and
  // close up to 1 and 0.
  EXPECT_EQ(tabOrders(), (std::vector<int>{1, 0}));
}

// ---- TListBox ---------------------------------------------------------------------------------

class ListBox : public FormsTest {
 protected:
  // Each test starts from a shown form with three lines and no selection. The form must be shown
  // before the mouse tests ask for line positions.
  void SetUp() override {
    FormsTest::SetUp();
    form = NewForm();
    box = AddTo<TListBox>(form, form);
    box->SetBounds(0, 0, 200, 200);
    for (const char* line : {"alpha", "beta", "gamma"}) box->GetItems()->Add(line);
    view = static_cast<QListWidget*>(box->Widget());
    form->Show();
  }
  // The point is in viewport coordinates, so clicks that use it must be sent to view->viewport(),
  // not to the view. The line must exist, since item() returns null past the end.
  QPoint LineCentre(int line) const { return view->visualItemRect(view->item(line)).center(); }
  TForm* form = nullptr;
  TListBox* box = nullptr;
  QListWidget* view = nullptr;
};

TEST_F(ListBox, ItemsAreTheLinesShown) {
  vcl::TStrings* items = box->GetItems();
  // Reads the texts from the Qt widget itself, while Lines reads them through TStrings. Comparing
  // both shows that the host list and the view have not drifted apart.
  auto shown = [&] {
    std::vector<std::string> lines;
    for (int i = 0; i < view->count(); ++i) lines.push_back(view->item(i)->text().toStdString());
    return lines;
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  // Traced: deleting 1 leaves alpha, gamma; inserting at 0 gives zero, alpha, gamma; putting at 2
  // replaces gamma. Each index refers to the list as the step before left it.
  items->Delete(1);
  items->Insert(0, "zero");
  items->Put(2, "GAMMA");
  EXPECT_EQ(Lines(*items), (std::vector<std::string>{"zero", "alpha", "GAMMA"}));
  EXPECT_EQ(shown(), Lines(*items));
  EXPECT_EQ(items->IndexOf("alpha"), 1);

  vcl::TStringList source;
  source.Add("one");
  source.Add("two");
  box->SetItems(&source);
  source.Add("three");  // a copy was taken
  // The items pointer fetched at the start is still used after SetItems: assigning replaces the
  // lines, not the list object.
  EXPECT_EQ(Lines(*items), (std::vector<std::string>{"one", "two"}));
  items->Clear();
  EXPECT_EQ(view->count(), 0);
}

TEST_F(ListBox, ItemsOutsideTheListRaiseEListError) {
  vcl::TStrings* items = box->GetItems();
  // With three lines the valid indexes are 0 to 2. Insert accepts one more, 3, which appends; 4 is
  // the first position it refuses.
  EXPECT_THROW(items->Get(3), vcl::EListError);
  EXPECT_THROW(items->Get(-1), vcl::EListError);
  EXPECT_THROW(items->Put(3, "x"), vcl::EListError);
  EXPECT_THROW(items->Delete(3), vcl::EListError);
  EXPECT_THROW(items->Insert(4, "x"), vcl::EListError);
  EXPECT_NO_THROW(items->Insert(3, "last"));
  // Only the one valid Insert may have changed the list, so three lines became four.
  EXPECT_EQ(items->Count(), 4);
}

TEST_F(ListBox, ItemIndexIsTheSelectedLineOrMinusOne) {
  EXPECT_EQ(box->GetItemIndex(), -1);
  box->SetItemIndex(2);
  EXPECT_EQ(box->GetItemIndex(), 2);
  // The index is checked against the widget's own selection too, so a value merely stored on the
  // host side would not pass.
  EXPECT_TRUE(view->item(2)->isSelected());
  box->SetItemIndex(-1);
  EXPECT_EQ(box->GetItemIndex(), -1);
  EXPECT_TRUE(view->selectedItems().isEmpty());

  // A valid line is selected first so that the loop can show that a refused index leaves the
  // selection as it was.
  box->SetItemIndex(1);
  // -1 is the only negative index allowed, as it clears the selection; -2 must fail like the
  // indexes past the end.
  for (int bad : {-2, 3, 100}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(box->SetItemIndex(bad), vcl::EListError);
    EXPECT_EQ(box->GetItemIndex(), 1);
  }
  // Lines inserted or deleted before it move the selection with its line.
  box->GetItems()->Insert(0, "first");
  // The selected line is beta. Inserting above it moves beta from 1 to 2, and deleting that new
  // line moves it back to 1.
  EXPECT_EQ(box->GetItemIndex(), 2);
  box->GetItems()->Delete(0);
  EXPECT_EQ(box->GetItemIndex(), 1);
  // The selected line deleted, or all lines cleared: nothing selected.
  box->GetItems()->Delete(1);
  EXPECT_EQ(box->GetItemIndex(), -1);
  box->SetItemIndex(0);
  box->GetItems()->Clear();
  EXPECT_EQ(box->GetItemIndex(), -1);
  EXPECT_THROW(box->SetItemIndex(0), vcl::EListError);
}

TEST_F(ListBox, AClickSelectsAndADoubleClickRunsOnDblClickOnThatLine) {
  int clicks = 0;
  std::vector<int> doubleClicked;
  box->OnClick = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, box);
    ++clicks;
  };
  box->OnDblClick = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, box);
    // The index is read inside the handler, which shows that the selection has already moved when
    // OnDblClick runs.
    doubleClicked.push_back(box->GetItemIndex());
  };
  // Item views take their mouse input on the viewport, so the event goes there.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, LineCentre(1));
  EXPECT_EQ(box->GetItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(doubleClicked.empty());

  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, LineCentre(2));
  EXPECT_EQ(doubleClicked, std::vector<int>{2});
  EXPECT_EQ(box->GetItemIndex(), 2);
}

TEST_F(ListBox, ItemHeightIsTheHeightOfEveryLine) {
  box->SetItemHeight(21);
  // Added after the height was set, to show that the height also applies to later lines and not
  // just to those present at the time.
  box->GetItems()->Add("added later");
  for (int i = 0; i < view->count(); ++i)
    EXPECT_EQ(view->visualItemRect(view->item(i)).height(), 21) << i;
  EXPECT_EQ(LineCentre(3).y() - LineCentre(0).y(), 3 * 21);
}

// ---- TTreeView --------------------------------------------------------------------------------

// a > (a1, a2), b, c: each with its own data.
class TreeView : public FormsTest {
 protected:
  // Builds the tree in an order different from the one shown: a, a1, b, a2, c. The tests can
  // therefore tell a node's position from its time of creation.
  void SetUp() override {
    FormsTest::SetUp();
    form = NewForm(300, 300);
    tree = AddTo<TTreeView>(form, form);
    tree->SetAlign(vcl::alClient);
    vcl::TTreeNodes* nodes = tree->GetItems();
    // Only the addresses of the data elements matter. Each node gets a different one, so a mix-up
    // between nodes shows.
    a = nodes->AddObject(nullptr, "a", &data[0]);
    a1 = nodes->AddChildObject(a, "a1", &data[1]);
    b = nodes->AddObject(a, "b", &data[2]);             // after a: top level
    a2 = nodes->AddObject(a1, "a2", &data[3]);          // after a1: under a
    c = nodes->AddChildObject(nullptr, "c", &data[4]);  // top level
    // Qt gives no useful rectangle for an item under a collapsed parent, so a must be expanded
    // before a1 or a2 can be clicked or measured.
    a->SetExpanded(true);
    view = tree->View();
    // Set only after the nodes are added, so building the tree records nothing. The handler also
    // checks on every call that the selection already equals the node it is given.
    tree->OnChange = [this](vcl::TObject* sender, TTreeNode* node) {
      EXPECT_EQ(sender, tree);
      EXPECT_EQ(tree->GetSelection(), node);
      changes.push_back(node);
      if (node != nullptr) changedTexts.push_back(node->GetText());
    };
    form->Show();
  }
  // The rectangle is in viewport coordinates, and the node must be visible with its parents
  // expanded.
  QPoint Centre(const TTreeNode* node) const { return view->visualItemRect(node->Item()).center(); }
  void Click(const TTreeNode* node) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, Centre(node));
  }
  TForm* form = nullptr;
  TTreeView* tree = nullptr;
  QTreeWidget* view = nullptr;
  int data[5] = {};
  TTreeNode *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *c = nullptr;
  // The nodes passed to OnChange in the order of the calls, null included. The texts are copied
  // during the call, so they can still be compared after the nodes are gone.
  std::vector<TTreeNode*> changes;
  std::vector<std::string> changedTexts;
};

TEST_F(TreeView, AddObjectAddsALastSiblingAndAddChildObjectALastChild) {
  vcl::TTreeNodes* nodes = tree->GetItems();
  ASSERT_EQ(nodes->Count(), 5);
  // Count and GetItem number the nodes depth first, children right after their parent: a2 is 2
  // although it was added after b.
  const std::vector<TTreeNode*> depthFirst = {a, a1, a2, b, c};
  for (int i = 0; i < nodes->Count(); ++i)
    EXPECT_EQ(nodes->GetItem(i), depthFirst[static_cast<size_t>(i)]) << i;
  // The whole-tree list throws for a bad index, unlike a node's own GetItem, which returns null
  // for a missing child further down.
  EXPECT_THROW(nodes->GetItem(5), vcl::EListError);
  EXPECT_EQ(nodes->GetFirstNode(), a);

  struct TCase {
    TTreeNode* node;
    TTreeNode* parent;
    int index, level;
    std::string text;
    void* data;
  };
  // Index counts among siblings and level counts from 0 at the top, so a2 is index 1, level 1. The
  // data elements follow the order of creation, which is why a2 has data[3] and b has data[2].
  const TCase cases[] = {{a, nullptr, 0, 0, "a", &data[0]},
                         {a1, a, 0, 1, "a1", &data[1]},
                         {a2, a, 1, 1, "a2", &data[3]},
                         {b, nullptr, 1, 0, "b", &data[2]},
                         {c, nullptr, 2, 0, "c", &data[4]}};
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(t.node->GetParent(), t.parent);
    EXPECT_EQ(t.node->GetIndex(), t.index);
    EXPECT_EQ(t.node->Level(), t.level);
    EXPECT_EQ(t.node->GetText(), t.text);
    EXPECT_EQ(t.node->GetData(), t.data);
    EXPECT_EQ(t.node->Item()->text(0).toStdString(), t.text);  // what the view shows
  }
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a->GetItem(1), a2);
  EXPECT_EQ(a->GetItem(2), nullptr);

  a2->SetText("renamed");
  a2->SetData(&data[0]);
  EXPECT_EQ(a2->Item()->text(0), "renamed");
  EXPECT_EQ(a2->GetData(), &data[0]);
  // Nothing was selected, so adding, renaming and changing data must not have run OnChange.
  EXPECT_TRUE(changes.empty());
}

TEST_F(TreeView, AUserClickSelectsTheNodeAndRunsOnChange) {
  EXPECT_EQ(tree->GetSelection(), nullptr);
  Click(a2);
  EXPECT_EQ(tree->GetSelection(), a2);
  EXPECT_TRUE(a2->GetSelected());
  Click(c);
  EXPECT_EQ(tree->GetSelection(), c);
  // One call for each click that moved the selection, in order.
  EXPECT_EQ(changes, (std::vector<TTreeNode*>{a2, c}));
  Click(c);  // the selected node again: no change
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(TreeView, OnChangeGetsNullWhenClearEmptiesAViewWithASelection) {
  Click(a1);
  // The click itself recorded a1. It is dropped here so that only the calls made by Clear are
  // judged.
  changes.clear();
  tree->GetItems()->Clear();
  EXPECT_EQ(tree->GetItems()->Count(), 0);
  EXPECT_EQ(tree->GetSelection(), nullptr);
  EXPECT_EQ(tree->GetItems()->GetFirstNode(), nullptr);
  // At least one call is required but the exact number is left open; each one must pass null, as
  // no node survives to be reported.
  ASSERT_FALSE(changes.empty());
  for (TTreeNode* n : changes) EXPECT_EQ(n, nullptr);
  // The emptied view fills again.
  TTreeNode* fresh = tree->GetItems()->Add(nullptr, "fresh");
  // The handler's own checks run on this click too, so the refilled view must report its new node
  // as sender and selection agree.
  Click(fresh);
  EXPECT_EQ(tree->GetSelection(), fresh);
}

// A deleted node never reaches OnChange (the handler reads each node it gets).
TEST_F(TreeView, DeletingTheSelectedNodeDropsItFromTheSelection) {
  Click(a1);
  changes.clear();
  // Both records are emptied so that the a1 click is not mistaken for an effect of the deletion.
  changedTexts.clear();
  tree->GetItems()->Delete(a);  // with a1 and a2
  EXPECT_EQ(tree->GetItems()->Count(), 2);
  EXPECT_EQ(tree->GetItems()->GetFirstNode(), b);
  // a1 was destroyed along with its parent, so its pointer is only compared here and must not be
  // dereferenced.
  EXPECT_NE(tree->GetSelection(), a1);
  // The view may move the selection to a surviving node or to none. Either is accepted: b and c
  // are the only survivors, and a null node adds no text.
  for (const std::string& t : changedTexts) EXPECT_TRUE(t == "b" || t == "c") << t;
}

TEST_F(TreeView, SetSelectedSelectsOnlyNodesOfThisView) {
  tree->SetSelected(b);
  EXPECT_EQ(tree->GetSelection(), b);
  // A selection made by the program runs OnChange just as a user's click does.
  EXPECT_EQ(changes, std::vector<TTreeNode*>{b});
  tree->SetSelected(nullptr);
  EXPECT_EQ(tree->GetSelection(), nullptr);
  // A second tree on the same form supplies a node that is valid but belongs to another view,
  // which SetSelected must refuse rather than select.
  auto* other = AddTo<TTreeView>(form, form);
  TTreeNode* foreign = other->GetItems()->Add(nullptr, "foreign");
  EXPECT_THROW(tree->SetSelected(foreign), vcl::EInvalidOperation);
}

TEST_F(TreeView, IndentIsTheStepOfEachLevel) {
  // The values go up and then down, so a smaller step has to take effect after a larger one.
  for (int indent : {19, 30, 8}) {
    SCOPED_TRACE(indent);
    tree->SetIndent(indent);
    EXPECT_EQ(tree->GetIndent(), indent);
    // a is at level 0 and a1 at level 1, so the distance between their left edges is exactly one
    // step.
    EXPECT_EQ(view->visualItemRect(a1->Item()).left() - view->visualItemRect(a->Item()).left(),
              indent);
  }
}

// HideSelection false: the selected node keeps its highlight while another window is active.
TEST_F(TreeView, HideSelectionFalseKeepsTheHighlightWhenInactive) {
  tree->SetSelected(b);
  TForm* other = NewForm(50, 50);
  other->Show();
  other->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(other->Widget()));
  // The test is meaningless if the tree's window is still active, because the active colours would
  // then be painted whatever the setting.
  ASSERT_FALSE(view->isActiveWindow());
  const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
  // Reads a pixel near the left edge of b's row from a fresh grab of the viewport, so that the
  // painted result is checked and not just the palette.
  auto shownColour = [&] {
    const QImage image = view->viewport()->grab().toImage();
    const QRect row = view->visualItemRect(b->Item());
    return image.pixelColor(row.left() + 1, row.center().y());
  };
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    tree->SetHideSelection(hide);
    // Each comparison must equal !hide: with false the inactive highlight is the active colour,
    // with true it must differ. Running false first also shows that the setting can be switched
    // back.
    EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight) == highlight, !hide);
    EXPECT_EQ(shownColour() == highlight, !hide) << shownColour().name().toStdString();
  }
}

TEST_F(TreeView, LabelsAreEditedInPlaceByDefault) {
  ASSERT_FALSE(tree->GetReadOnly());
  tree->SetSelected(a1);
  // SetSelected recorded a change; it is dropped so that the later check sees only what editing
  // caused.
  changes.clear();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F2);
  // While an item is being edited, its editor is the index widget of the current index. A null
  // here means that F2 opened no editor.
  auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "a1");
  // With everything selected, the typed text replaces the old label instead of being added to it.
  editor->selectAll();
  QTest::keyClicks(editor, "first child");
  QTest::keyClick(editor, Qt::Key_Return);
  // The text may be committed only after the key event has returned, so the test keeps processing
  // events for up to two seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return a1->GetText() == "first child"; }, 2000));
  // Only the text changed: the node, its data, the others and the selection stay.
  EXPECT_EQ(a1->GetData(), &data[1]);
  // The lookup from the Qt item back to its node must still lead to the same object.
  EXPECT_EQ(tree->GetItems()->NodeOf(a1->Item()), a1);
  EXPECT_EQ(tree->GetItems()->Count(), 5);
  EXPECT_EQ(a->GetText(), "a");
  EXPECT_EQ(a2->GetText(), "a2");
  EXPECT_EQ(tree->GetSelection(), a1);
  EXPECT_TRUE(changes.empty());

  // Escape keeps the old text.
  QTest::keyClick(view, Qt::Key_F2);
  editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "discarded");
  QTest::keyClick(editor, Qt::Key_Escape);
  // Lets pending events run, so that the editor has closed and any late commit of the discarded
  // text would show.
  QTest::qWait(20);
  EXPECT_EQ(a1->GetText(), "first child");
  EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr);
}

TEST_F(TreeView, ReadOnlyViewsAndNodesAddedToThemDoNotEdit) {
  tree->SetReadOnly(true);
  // Added while the view is read-only, since new nodes must take on the current setting and not
  // the default.
  TTreeNode* added = tree->GetItems()->AddChild(b, "added");
  for (TTreeNode* node : {a1, added}) {
    SCOPED_TRACE(node->GetText());
    tree->SetSelected(node);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr);
  }
  tree->SetReadOnly(false);
  // The current node is still the one added while read-only, so this shows that clearing the flag
  // also reaches such nodes.
  QTest::keyClick(view, Qt::Key_F2);
  EXPECT_NE(qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex())), nullptr);
}

TEST_F(TreeView, OnChangeDoesNotRunWhileTheFormIsDestroyed) {
  Click(b);
  // b stays selected, so taking the tree apart has a selection to lose and thus a reason to report
  // a change. The vector belongs to the fixture and outlives the form.
  changes.clear();
  delete form;
  EXPECT_TRUE(changes.empty());
}

// ---- THeader ----------------------------------------------------------------------------------

class Header : public FormsTest {
 protected:
  // Two sections, each 100 wide at first, in a form 400 wide, which leaves room to drag the last
  // edge to the right.
  void SetUp() override {
    FormsTest::SetUp();
    form = NewForm(400, 100);
    header = AddTo<THeader>(form, form);
    header->SetAlign(vcl::alTop);
    header->GetSections()->Add("Name");
    header->GetSections()->Add("Value");
    view = static_cast<QHeaderView*>(header->Widget());
    header->OnSized = [this](vcl::TObject* sender, int32_t section, int32_t width) {
      EXPECT_EQ(sender, header);
      sized.emplace_back(section, width);
    };
    form->Show();
  }
  // Where section's right edge is in the view.
  QPoint Edge(int section) const {
    // The -1 picks the last pixel inside the section. With two sections of 100 pixels, Edge(0) is
    // x 99 and Edge(1) is x 199. The result changes when a section is resized.
    return {view->sectionViewportPosition(section) + view->sectionSize(section) - 1,
            view->height() / 2};
  }
  TForm* form = nullptr;
  THeader* header = nullptr;
  QHeaderView* view = nullptr;
  // One pair of section and width for each OnSized call.
  std::vector<std::pair<int, int>> sized;
};

TEST_F(Header, SectionsAreTheTitlesShownWithTheirWidths) {
  ASSERT_EQ(view->count(), 2);
  EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Value");
  EXPECT_EQ(header->GetSectionWidth(0), 100);
  header->SetSectionWidth(1, 140);
  EXPECT_EQ(header->GetSectionWidth(1), 140);
  EXPECT_EQ(view->sectionSize(1), 140);
  EXPECT_EQ(view->sectionSize(0), 100);
  header->GetSections()->Add("Third");
  EXPECT_EQ(view->count(), 3);
  // Adding a section must not reset the widths already set; only the new one gets the initial 100.
  EXPECT_EQ(view->sectionSize(1), 140);
  EXPECT_EQ(header->GetSectionWidth(2), 100);
  // There are three sections by now, so 3 is the first index past the end.
  for (int bad : {-1, 3}) {
    EXPECT_THROW(header->GetSectionWidth(bad), vcl::EListError);
    EXPECT_THROW(header->SetSectionWidth(bad, 10), vcl::EListError);
  }
  EXPECT_TRUE(sized.empty());  // the program's own changes are no user resizing
}

TEST_F(Header, OnSizedRunsOnceWhenTheUserLetsGo) {
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, Edge(0));
  // Resizing the view between press and release stands in for the steps of a drag. Two steps must
  // give a single report, made on release, with the last width.
  view->resizeSection(0, 150);
  view->resizeSection(0, 170);
  EXPECT_TRUE(sized.empty());
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, Edge(0));
  EXPECT_EQ(sized, (std::vector<std::pair<int, int>>{{0, 170}}));
  EXPECT_EQ(header->GetSectionWidth(0), 170);

  // A click without resizing reports nothing.
  sized.clear();
  // x 20 is well inside section 0, which is now 170 wide, and so away from any edge that could
  // start a resize.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, view->height() / 2));
  EXPECT_TRUE(sized.empty());
}

TEST_F(Header, DraggingASectionEdgeReportsTheFinalWidth) {
  // Taken once before the drag, because Edge(1) would move along with the section.
  const QPoint start = Edge(1);
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
  // The offsets count from the start, not from the previous step, so the width passes through 110
  // and 125 and ends at 140.
  for (int dx : {10, 25, 40}) QTest::mouseMove(view->viewport(), start + QPoint(dx, 0));
  EXPECT_TRUE(sized.empty());
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(40, 0));
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_EQ(sized[0].first, 1);
  EXPECT_EQ(sized[0].second, 140);
  EXPECT_EQ(header->GetSectionWidth(1), 140);
  EXPECT_EQ(view->sectionSize(1), 140);
}

// ---- TPanel -----------------------------------------------------------------------------------

class Panel : public FormsTest {};

TEST_F(Panel, HoldsControlsPlacedInsideIt) {
  TForm* form = NewForm();
  auto* panel = AddTo<TPanel>(form, form);
  panel->SetBounds(10, 20, 200, 100);
  // The panel is the parent but the form is the owner, so the button is counted among the panel's
  // controls while the form keeps it as a component.
  auto* button = AddTo<TButton>(panel, form);
  button->SetBounds(5, 6, 50, 25);
  form->Show();
  EXPECT_EQ(panel->ControlCount(), 1);
  EXPECT_EQ(panel->GetControl(0), button);
  EXPECT_THROW(panel->GetControl(1), vcl::EListError);
  EXPECT_EQ(button->GetParent(), panel);
  EXPECT_EQ(button->Widget()->parentWidget(), panel->Widget());
  // A control's position is relative to its parent: 10 + 5 across and 20 + 6 down in the form.
  EXPECT_EQ(button->Widget()->mapTo(form->Widget(), QPoint(0, 0)), QPoint(15, 26));
  EXPECT_TRUE(button->Widget()->isVisible());
  panel->SetVisible(false);
  // Only the panel was hidden; the button disappears with it because Qt hides the children of a
  // hidden widget.
  EXPECT_FALSE(button->Widget()->isVisible());
  panel->SetVisible(true);

  button->SetParent(form);
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_EQ(button->Widget()->parentWidget(), form->Widget());
  // The same numbers are kept under the new parent, so the button now sits at 5, 6 of the form
  // instead of 15, 26.
  EXPECT_EQ(Bounds(button), QRect(5, 6, 50, 25));

  // A panel inside the panel gives the indirect case: making it the parent of its own container
  // would close a loop, just as a control that is its own parent would.
  auto* inner = AddTo<TPanel>(panel, form);
  EXPECT_THROW(panel->SetParent(panel), vcl::EInvalidOperation);
  EXPECT_THROW(panel->SetParent(inner), vcl::EInvalidOperation);
  EXPECT_EQ(panel->GetParent(), form);
}

TEST_F(Panel, BevelOuterIsTheFrame) {
  TForm* form = NewForm();
  auto* panel = AddTo<TPanel>(form, form);
  // The cast relies on the panel's widget being a QFrame, which carries both the shape and the
  // shadow checked here.
  auto* frame = static_cast<QFrame*>(panel->Widget());
  EXPECT_EQ(panel->GetBevelOuter(), vcl::bvRaised);
  EXPECT_EQ(frame->frameShadow(), QFrame::Raised);
  panel->SetBevelOuter(vcl::bvLowered);
  EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
  panel->SetBevelOuter(vcl::bvNone);
  // Having no bevel is expressed through the shape of the frame; its shadow is not looked at.
  EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);
}

// Controls inside a container destroyed before them go with it (their owner forgets them), so
// that none is left without its widget; their handlers do not run on the way.
TEST_F(Panel, ControlsInsideADestroyedPanelGoWithIt) {
  TForm* form = NewForm();
  auto* panel = AddTo<TPanel>(form, form);
  auto* tree = AddTo<TTreeView>(panel, form);
  auto* inner = AddTo<TPanel>(panel, form);
  AddTo<TButton>(inner, form);
  // Selected before OnChange is set, so the counter starts at 0 and counts only calls made during
  // the destruction.
  tree->SetSelected(tree->GetItems()->Add(nullptr, "selected"));
  int changes = 0;
  tree->OnChange = [&](vcl::TObject*, TTreeNode*) { ++changes; };
  // QPointer turns null when its widget is destroyed, so the check after the delete does not have
  // to touch the tree object, which is gone by then.
  const QPointer<QWidget> treeWidget = tree->Widget();
  delete panel;
  EXPECT_TRUE(treeWidget.isNull());
  // The form owned all four controls: the panel, the tree, the inner panel and its button. A count
  // of 0 shows that nested ones were removed too.
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->ControlCount(), 0);
  EXPECT_EQ(changes, 0);
}

}  // namespace
