// What the designer's tests share: a session started as the program starts (settings in a
// temporary directory), message boxes recorded, and the clicks a developer makes in the main
// window, the inspector and the tree editor window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "designerwindow.h"
#include "files.h"
#include "formfile.h"
#include "gui_test.h"
#include "inspector.h"
#include "session.h"
#include "vcl/comctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

namespace designertest {

class DesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::EnsureGui();
    char pattern[] = "/tmp/designer-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    sink = std::make_unique<formstest::TMessageSink>();
  }
  void TearDown() override {
    Quit();
    sink.reset();
    std::filesystem::remove_all(dir);
  }

  // Starts a session with the settings kept in the test's directory.
  designer::TDesignerSession& Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--settings", Path("settings")});
    session = std::make_unique<designer::TDesignerSession>(designer::ParseCommandLine(args));
    QApplication::processEvents();
    return *session;
  }
  void Quit() {
    if (session != nullptr) session->Quit();
    session.reset();
  }
  designer::TDesignerWindow* W() const { return session->Window(); }
  designer::TObjectInspector* I() const { return W()->Inspector(); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // The texts of the message boxes shown so far with the icon (MB_ICON...), and forgets them.
  std::vector<std::string> Shown(int icon) {
    std::vector<std::string> texts;
    // Reports made from inside a widget come from the loop, after the widget's own queued work
    // (an item view commits what was typed from the loop too).
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    for (const auto& s : sink->shown)
      if ((s.flags & 0xF0) == icon) texts.push_back(s.text);
    sink->shown.clear();
    return texts;
  }

  // ---- The main window

  void ClickPalette(const std::string& className) {
    QToolButton* button = W()->PaletteButton(className);
    ASSERT_NE(button, nullptr) << className;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The main window becomes the active one, as a click on it makes it; its shortcuts apply.
  void Activate() {
    QApplication::setActiveWindow(W());
    W()->Surface()->setFocus();
  }
  void ClickSurface(const vcl::TComponent* component) {
    Activate();
    QListWidget* s = W()->Surface();
    QListWidgetItem* item = W()->SurfaceItem(component);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(s->viewport(), Qt::LeftButton, {}, s->visualItemRect(item).center());
  }

  // Clicks the value cell of the inspector's row at path: the row becomes current and its value
  // opens for editing. Answers the editing widget of the kind asked for (nullptr when none).
  template <class W = QWidget>
  W* OpenValue(const std::string& path, const char* name = nullptr) {
    QTreeWidget* t = I()->Tree();
    QTreeWidgetItem* row = I()->FindRow(path);
    EXPECT_NE(row, nullptr) << path;
    if (row == nullptr) return nullptr;
    t->scrollToItem(row);
    const QPoint at(t->header()->sectionViewportPosition(1) + 20,
                    t->visualItemRect(row).center().y());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    for (W* w : t->viewport()->findChildren<W*>())
      if (w->isVisible() && (name == nullptr || w->objectName() == name)) return w;
    return nullptr;
  }
  // Types text over the row's value and presses Return.
  void TypeValue(const std::string& path, const std::string& text) {
    QLineEdit* line = OpenValue<QLineEdit>(path);
    ASSERT_NE(line, nullptr) << path;
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    const QString typed = QString::fromStdString(text);
    bool ascii = true;
    for (QChar c : typed) ascii = ascii && c.unicode() < 0x80;
    if (ascii)
      QTest::keyClicks(line, typed);
    else
      line->insert(typed);  // what a keyboard layout or an input method would give
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
  }
  // Picks value from the row's drop-down list with the keyboard.
  void PickValue(const std::string& path, const std::string& value) {
    QComboBox* list = OpenValue<QComboBox>(path);
    ASSERT_NE(list, nullptr) << path;
    const int at = list->findText(QString::fromStdString(value));
    ASSERT_GE(at, 0) << value;
    while (list->currentIndex() != at)
      QTest::keyClick(list, list->currentIndex() < at ? Qt::Key_Down : Qt::Key_Up);
    QApplication::processEvents();
  }
  // Presses the row's "..." button.
  void PressEllipsis(const std::string& path) {
    QToolButton* button = OpenValue<QToolButton>(path, "ellipsis");
    ASSERT_NE(button, nullptr) << path;
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }

  // ---- The tree editor window (the application's newest form)

  static vcl::TCustomForm* EditorWindow() {
    vcl::TApplication& app = vcl::Application();
    for (int i = app.ComponentCount() - 1; i >= 0; --i)
      if (auto* f = dynamic_cast<vcl::TCustomForm*>(app.GetComponent(i))) return f;
    return nullptr;
  }
  template <class C>
  static C* Control(const char* name) {
    vcl::TCustomForm* f = EditorWindow();
    return f != nullptr ? dynamic_cast<C*>(f->FindComponent(name)) : nullptr;
  }
  static vcl::TTreeView* EditorTree() { return Control<vcl::TTreeView>("DeptsTree"); }
  static void Press(const char* button) {
    auto* b = Control<vcl::TButton>(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b->Widget(), Qt::LeftButton);
  }
  static void ClickClass(const std::string& className) {
    auto* list = static_cast<QListWidget*>(Control<vcl::TListBox>("DeptList")->Widget());
    const auto found = list->findItems(QString::fromStdString(className), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << className;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
  }
  // Clicks the node at an index path ("0.1") of the editor window's tree.
  static void ClickNode(const std::string& path) {
    vcl::TTreeView* tree = EditorTree();
    ASSERT_NE(tree, nullptr);
    vcl::TTreeNode* node = nullptr;
    std::vector<vcl::TTreeNode*> top;
    for (int i = 0; i < tree->GetItems()->Count(); ++i)
      if (tree->GetItems()->GetItem(i)->GetParent() == nullptr)
        top.push_back(tree->GetItems()->GetItem(i));
    for (size_t start = 0; start <= path.size();) {
      const size_t dot = std::min(path.find('.', start), path.size());
      const int index = std::stoi(path.substr(start, dot - start));
      if (node != nullptr) node->SetExpanded(true);
      node =
          node == nullptr
              ? (index < static_cast<int>(top.size()) ? top[static_cast<size_t>(index)] : nullptr)
              : node->GetItem(index);
      ASSERT_NE(node, nullptr) << path;
      start = dot + 1;
    }
    QTreeWidget* view = tree->View();
    view->scrollToItem(node->Item());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualItemRect(node->Item()).center());
  }
  // The editor window's tree: the class of each node, children in brackets.
  static std::string TreeText() {
    vcl::TTreeView* tree = EditorTree();
    return tree != nullptr ? formstest::TreeViewText(tree) : "(no window)";
  }

  std::string dir;
  std::unique_ptr<formstest::TMessageSink> sink;
  std::unique_ptr<designer::TDesignerSession> session;
};

}  // namespace designertest
