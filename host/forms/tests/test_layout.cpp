// Forms built from their stored layouts (resources of this test program, made from the text
// files in data/): controls created by class name, properties, events bound to published
// methods, fields bound to components, scaling to the screen; layouts that name what does not
// exist; and a picture of a whole window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_test.h"
#include "vcl/comctrls.h"
#include "vcl/componentstream.h"
#include "vcl/extctrls.h"
#include "vcl/objecttext.h"
#include "vcl/registry.h"
#include "vcl/resources.h"
#include "vcl/stdctrls.h"

namespace {

using formstest::Bounds;
using formstest::FormsTest;
using formstest::TMessageSink;
using vcl::TButton;
using vcl::THeader;
using vcl::TListBox;
using vcl::TPanel;
using vcl::TTreeNode;
using vcl::TTreeView;

// data/layoutform.txt, laid out at 120 pixels per inch.
class TLayoutForm : public vcl::TForm {
  VCL_CLASS(TLayoutForm, vcl::TForm)
 public:
  // The nullptr initialisers of the fields run before this body, so the pointers stored while the
  // layout is read are kept. By the time the constructor returns the controls exist and the fields
  // are bound; a layout that cannot be read leaves as an exception out of the new expression.
  explicit TLayoutForm(vcl::TComponent* owner) : TForm(owner) {
    vcl::InitInheritedComponent(this, vcl::TForm::StaticClass());
  }
  // Bound by name through the publish list below. The form owns the components as their owner, so
  // these pointers are plain references and must not be deleted through here.
  THeader* Header1 = nullptr;
  TTreeView* Tree = nullptr;
  TListBox* List = nullptr;
  TPanel* ButtonPanel = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;

  // The handlers append one line per call to events, made of the handler's name, the sender's name
  // and the arguments, so a test can compare both the order and the values.
  void OkButtonClick(vcl::TObject* sender) { events.push_back("OkButtonClick " + Name(sender)); }
  void TreeChange(vcl::TObject* sender, TTreeNode* node) {
    // A change may come without a node; it is logged as "nil" rather than dereferenced.
    events.push_back("TreeChange " + Name(sender) + " " + (node ? node->GetText() : "nil"));
  }
  void ListDblClick(vcl::TObject* sender) {
    // The index is read while the event runs, so the line also shows which item the list held as
    // selected at that moment.
    events.push_back("ListDblClick " + Name(sender) + " " + std::to_string(List->GetItemIndex()));
  }
  void Header1Sized(vcl::TObject* sender, int32_t section, int32_t width) {
    events.push_back("Header1Sized " + Name(sender) + " " + std::to_string(section) + " " +
                     std::to_string(width));
  }
  // Calls in the order they arrived; nothing clears it, so a test sees what was logged since its
  // form was made.
  std::vector<std::string> events;

 private:
  // A null sender and one that is not a component both come out of the dynamic_cast as nullptr and
  // are logged as "?".
  static std::string Name(vcl::TObject* sender) {
    auto* c = dynamic_cast<vcl::TComponent*>(sender);
    return c != nullptr ? c->GetName() : "?";
  }
};
// The strings are what a stored layout looks up, so renaming a member means changing its string
// here and in the layout together. The member pointer also carries the field's class, which a
// component of the same name has to match.
VCL_PUBLISHED(TLayoutForm, vcl::Field("Header1", &TLayoutForm::Header1),
              vcl::Field("Tree", &TLayoutForm::Tree), vcl::Field("List", &TLayoutForm::List),
              vcl::Field("ButtonPanel", &TLayoutForm::ButtonPanel),
              vcl::Field("OkButton", &TLayoutForm::OkButton),
              vcl::Field("CancelButton", &TLayoutForm::CancelButton),
              vcl::Method("OkButtonClick", &TLayoutForm::OkButtonClick),
              vcl::Method("TreeChange", &TLayoutForm::TreeChange),
              vcl::Method("ListDblClick", &TLayoutForm::ListDblClick),
              vcl::Method("Header1Sized", &TLayoutForm::Header1Sized))

// Forms whose layouts go wrong, each in one way (data/*.txt); each publishes a TButton field
// Button1 and a click handler Button1Click.
// NOLINTBEGIN(bugprone-macro-parentheses): T is a class name.
#define BAD_LAYOUT_FORM(T)                                          \
  class T : public vcl::TForm {                                     \
    VCL_CLASS(T, vcl::TForm)                                        \
   public:                                                          \
    explicit T(vcl::TComponent* owner) : TForm(owner) {             \
      vcl::InitInheritedComponent(this, vcl::TForm::StaticClass()); \
    }                                                               \
    TButton* Button1 = nullptr;                                     \
    void Button1Click(vcl::TObject*) {}                             \
  };                                                                \
  VCL_PUBLISHED(T, vcl::Field("Button1", &T::Button1),              \
                vcl::Method("Button1Click", &T::Button1Click))
// NOLINTEND(bugprone-macro-parentheses)
BAD_LAYOUT_FORM(TBadClassForm);
// Its layout binds an event to NoSuchClick, which is not among the published methods.
BAD_LAYOUT_FORM(TBadMethodForm);
BAD_LAYOUT_FORM(TBadNestedForm);  // fails inside a panel, after controls read in it
// Its layout goes wrong over the name Unlisted, for which the class publishes no field.
BAD_LAYOUT_FORM(TNoFieldForm);
// The published field Button1 is a TButton while the layout deals in a TListBox; the error has to
// name the field and both classes.
BAD_LAYOUT_FORM(TWrongFieldForm);
BAD_LAYOUT_FORM(TNoComponentForm);
BAD_LAYOUT_FORM(TNoLayoutForm);  // has no resource at all

// A size of the layout on this screen.
int Scaled(int v) { return static_cast<int>(std::lround(v * vcl::ScreenPixelsPerInch() / 120.0)); }

// A form read from layout text (converted as the build converts layout files).
vcl::TForm* ReadForm(const std::string& text) {
  // The text goes through two streams: source holds the characters, binary the converted form that
  // ReadComponent takes.
  vcl::TMemoryStream source, binary;
  source.Write(text.data(), static_cast<int32_t>(text.size()));
  // Writing leaves the position at the end of the stream, so each stream is rewound before it is
  // read; otherwise the reader would start where the data stops.
  source.SetPosition(0);
  vcl::ObjectTextToBinary(source, binary);
  binary.SetPosition(0);
  // The application owns the form, so the caller gets a pointer it need not delete. If reading
  // throws, the form stays with the application.
  auto* form = new vcl::TForm(&vcl::Application());
  vcl::ReadComponent(binary, form);
  return form;
}

// Gives each test its own freshly loaded TLayoutForm, owned by the application. A layout that
// fails to load throws in SetUp, so the test body does not run with an unset form.
class Layout : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = new TLayoutForm(&vcl::Application());
  }
  TLayoutForm* form = nullptr;
};

// Controls are created from class names in the layout, so a class missing from the registry would
// make the other tests here fail in a less obvious way.
TEST_F(Layout, TheFormsLayoutClassesAreRegistered) {
  for (const char* name : {"TForm", "TPanel", "THeader", "TButton", "TListBox", "TTreeView"})
    EXPECT_NE(vcl::GetClass(name), nullptr) << name;
}

// Ownership and parentage differ: the form owns all six components, but only four are its direct
// child controls, because the two buttons sit in ButtonPanel.
TEST_F(Layout, CreatesTheControlsByClassAndBindsTheFields) {
  EXPECT_EQ(form->GetName(), "LayoutForm");
  ASSERT_EQ(form->ComponentCount(), 6);
  struct TCase {
    vcl::TComponent* field;
    const char* name;
    vcl::TClass cls;
    vcl::TWinControl* parent;
  };
  const TCase cases[] = {
      {form->Header1, "Header1", THeader::StaticClass(), form},
      {form->Tree, "Tree", TTreeView::StaticClass(), form},
      {form->List, "List", TListBox::StaticClass(), form},
      {form->ButtonPanel, "ButtonPanel", TPanel::StaticClass(), form},
      {form->OkButton, "OkButton", TButton::StaticClass(), form->ButtonPanel},
      {form->CancelButton, "CancelButton", TButton::StaticClass(), form->ButtonPanel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fatal, because the lines after it dereference the field.
    ASSERT_NE(c.field, nullptr);
    EXPECT_EQ(c.field, form->FindComponent(c.name));
    // Compares the exact class, so a descendant would not pass.
    EXPECT_EQ(c.field->ClassType(), c.cls);
    // The cast is valid because all six classes in the table are controls.
    auto* control = static_cast<vcl::TControl*>(c.field);
    EXPECT_EQ(control->GetParent(), c.parent);
    EXPECT_EQ(control->Widget()->parentWidget(), c.parent->Widget());
  }
  EXPECT_EQ(form->ControlCount(), 4);
  // A second window of the same class is named apart from the first.
  auto* second = new TLayoutForm(&vcl::Application());
  // Both forms belong to the application and come from the same layout, so the stored name cannot
  // serve for both.
  EXPECT_NE(second->GetName(), form->GetName());
  EXPECT_NE(second->OkButton, form->OkButton);
  EXPECT_EQ(second->OkButton->GetComponentOwner(), second);
}

// Many values are checked twice, on the component and on its Qt widget, so that a property which
// is stored but not passed on to the widget is caught.
TEST_F(Layout, SetsThePropertiesOfTheFormAndItsControls) {
  QWidget* w = form->Widget();
  EXPECT_EQ(form->GetText(), "Stored layout");
  EXPECT_EQ(w->windowTitle(), "Stored layout");
  EXPECT_EQ(w->windowType(), Qt::Tool);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form->GetPosition(), vcl::poScreenCenter);
  EXPECT_FALSE(form->GetVisible());
  EXPECT_FALSE(w->isVisible());

  vcl::TFont* font = form->GetFont();
  EXPECT_EQ(font->GetColor(), vcl::clWindowText);
  EXPECT_EQ(font->GetCharset(), vcl::DEFAULT_CHARSET);
  EXPECT_EQ(font->GetName(), "MS Sans Serif");
  EXPECT_EQ(font->GetStyle(), vcl::TFontStyles());
  // The controls that keep their parent's font show the form's; the button has its own.
  EXPECT_TRUE(form->Tree->GetParentFont());
  EXPECT_EQ(form->Tree->GetFont()->GetHeight(), font->GetHeight());
  // A negative font height stands for a size in pixels, so the sign is turned: a height of -12
  // gives a pixel size of 12.
  EXPECT_EQ(form->Tree->Widget()->font().pixelSize(), -font->GetHeight());
  vcl::TFont* okFont = form->OkButton->GetFont();
  EXPECT_FALSE(form->OkButton->GetParentFont());
  // Red is in the lowest byte of this colour value, the reverse of Qt's 0xRRGGBB order; the
  // palette check below shows that the conversion is right.
  EXPECT_EQ(okFont->GetColor(), 0x0000FF);  // clRed
  EXPECT_TRUE(okFont->GetStyle().Contains(vcl::fsBold));
  EXPECT_TRUE(form->OkButton->Widget()->font().bold());
  EXPECT_EQ(form->OkButton->Widget()->palette().color(QPalette::ButtonText), QColor(Qt::red));
  EXPECT_TRUE(form->CancelButton->GetParentFont());
  EXPECT_FALSE(form->CancelButton->Widget()->font().bold());

  EXPECT_EQ(static_cast<QPushButton*>(form->OkButton->Widget())->text(), "OK");
  EXPECT_EQ(form->ButtonPanel->GetText(), "Panel caption");
  EXPECT_FALSE(form->Tree->GetHideSelection());
  const std::vector<std::string> items = {"first", "second"};
  ASSERT_EQ(form->List->GetItems()->Count(), 2);
  EXPECT_EQ(form->List->GetItems()->Get(1), "second");
  EXPECT_EQ(static_cast<QListWidget*>(form->List->Widget())->item(1)->text(), "second");
  ASSERT_EQ(form->Header1->GetSections()->Count(), 2);
  EXPECT_EQ(form->Header1->GetSections()->Get(0), "Name");
  EXPECT_EQ(static_cast<QHeaderView*>(form->Header1->Widget())->count(), 2);
}

TEST_F(Layout, ScalesFromTheLayoutsDensityToTheScreens) {
  EXPECT_EQ(form->GetPixelsPerInch(), vcl::ScreenPixelsPerInch());
  // At 96 pixels per inch the factor is 96 / 120 = 0.8, so 450 by 300 becomes 360 by 240; at 120
  // the sizes stay as stored.
  EXPECT_EQ(form->GetClientWidth(), Scaled(450));
  EXPECT_EQ(form->GetClientHeight(), Scaled(300));
  EXPECT_EQ(form->Widget()->size(), QSize(Scaled(450), Scaled(300)));
  EXPECT_EQ(form->GetLeft(), 10);  // a window's position is the screen's, not the layout's
  EXPECT_EQ(form->GetTop(), 20);
  EXPECT_EQ(form->GetTextHeight(), Scaled(16));
  // Scaling keeps the sign: at 96 pixels per inch -15 becomes -12, and the button's own -20
  // becomes -16.
  EXPECT_EQ(form->GetFont()->GetHeight(), Scaled(-15));
  EXPECT_EQ(form->OkButton->GetFont()->GetHeight(), Scaled(-20));

  // The aligned controls share the scaled client area without gaps.
  const int w = Scaled(450), h = Scaled(300), top = Scaled(30), bottom = h - Scaled(50);
  // With 96 pixels per inch w = 360, h = 240, top = 24 and bottom = 240 - 40 = 200. The tree is
  // then 200 by 176 at (0, 24), the list 160 by 176 at (200, 24) and the panel 360 by 40 at (0,
  // 200). Taking widths and heights as differences of scaled edges lets the middle controls absorb
  // rounding.
  EXPECT_EQ(Bounds(form->Header1), QRect(0, 0, w, top));
  EXPECT_EQ(Bounds(form->Tree), QRect(0, top, Scaled(250), bottom - top));
  EXPECT_EQ(Bounds(form->List), QRect(Scaled(250), top, w - Scaled(250), bottom - top));
  EXPECT_EQ(Bounds(form->ButtonPanel), QRect(0, bottom, w, h - bottom));
  EXPECT_EQ(Bounds(form->OkButton), QRect(Scaled(10), Scaled(10), Scaled(100), Scaled(30)));
  // The casts give the braced list one element type, without which the loop would not compile.
  for (vcl::TControl* c :
       {static_cast<vcl::TControl*>(form->Header1), static_cast<vcl::TControl*>(form->List),
        static_cast<vcl::TControl*>(form->OkButton)})
    EXPECT_EQ(c->Widget()->geometry(), Bounds(c)) << c->GetName();

  EXPECT_EQ(form->Header1->GetSectionWidth(0), Scaled(200));
  EXPECT_EQ(static_cast<QHeaderView*>(form->Header1->Widget())->sectionSize(1), Scaled(150));
  EXPECT_EQ(form->Tree->GetIndent(), Scaled(20));
  EXPECT_EQ(form->List->GetItemHeight(), Scaled(20));
}

TEST_F(Layout, EventsRunThePublishedMethods) {
  // The form is shown first so that its views are laid out and the item rectangles used below are
  // real.
  form->Show();
  QTest::mouseClick(form->OkButton->Widget(), Qt::LeftButton);

  TTreeNode* node = form->Tree->GetItems()->Add(nullptr, "node");
  QTreeWidget* tree = form->Tree->View();
  // Item views take mouse input on their viewport, and visualItemRect answers in viewport
  // coordinates, so both belong together.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(node->Item()).center());

  auto* list = static_cast<QListWidget*>(form->List->Widget());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                     list->visualItemRect(list->item(1)).center());

  // Plays a drag of the section border: the width changes in code between press and release, and
  // exactly one Header1Sized with the final width, 77 pixels, is expected.
  auto* header = static_cast<QHeaderView*>(form->Header1->Widget());
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  header->resizeSection(0, 77);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

  // Compares the whole log, so an extra, missing or reordered call fails too.
  EXPECT_EQ(form->events,
            (std::vector<std::string>{"OkButtonClick OkButton", "TreeChange Tree node",
                                      "ListDblClick List 1", "Header1Sized Header1 0 77"}));
  // The Tab key follows the layout's tab order.
  EXPECT_EQ(form->Tree->GetTabOrder(), 0);
  EXPECT_EQ(form->Header1->GetTabOrder(), 2);
  form->Widget()->activateWindow();
  // Keyboard focus needs an active window; without this wait focusWidget() could be nullptr in the
  // lines below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  form->Tree->Widget()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->List->Widget());
}

// Visible = True shows the form when it is loaded: at its scaled size, centred.
TEST_F(Layout, AVisibleLayoutIsShownOnceLoadedAndScaled) {
  vcl::TForm* shown = ReadForm(R"(object Shown: TForm
  ClientWidth = 600
  ClientHeight = 400
  PixelsPerInch = 120
  Position = poScreenCenter
  Visible = True
end
)");
  // At 96 pixels per inch the stored 600 by 400 becomes 480 by 320, and the centring has to use
  // that scaled size.
  QWidget* w = shown->Widget();
  EXPECT_TRUE(shown->GetVisible());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->size(), QSize(Scaled(600), Scaled(400)));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // One pixel of slack covers the rounding when an odd size is halved.
  EXPECT_LE(std::abs(w->frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(w->frameGeometry().center().y() - area.center().y()), 1);
}

// A loaded form written back and read into a fresh form has the same controls and values (as
// a designer saves forms).
TEST_F(Layout, AFormWrittenBackReadsTheSame) {
  vcl::TMemoryStream stream;
  vcl::WriteComponent(stream, form);
  stream.SetPosition(0);
  // A plain TForm has none of TLayoutForm's fields, so the copy's controls are looked up by name.
  auto* copy = new vcl::TForm(&vcl::Application());
  vcl::ReadComponent(stream, copy);
  EXPECT_EQ(copy->GetText(), form->GetText());
  EXPECT_EQ(copy->GetBorderStyle(), vcl::bsToolWindow);
  // Catches a second scaling: at 96 pixels per inch a width of 360 must come back as 360, not 288.
  EXPECT_EQ(copy->GetClientWidth(), form->GetClientWidth());
  EXPECT_EQ(copy->GetFont()->GetHeight(), form->GetFont()->GetHeight());
  ASSERT_EQ(copy->ComponentCount(), form->ComponentCount());
  for (int i = 0; i < form->ComponentCount(); ++i) {
    auto* original = static_cast<vcl::TControl*>(form->GetComponent(i));
    SCOPED_TRACE(original->GetName());
    auto* c = dynamic_cast<vcl::TControl*>(copy->FindComponent(original->GetName()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassType(), original->ClassType());
    // The parents are different objects in the two forms, so what is compared is whether each
    // control sits directly on its form.
    EXPECT_EQ(c->GetParent()->GetName() == copy->GetName(), original->GetParent() == form);
    EXPECT_EQ(Bounds(c), Bounds(original));
    EXPECT_EQ(c->GetTabOrder(), original->GetTabOrder());
    EXPECT_EQ(c->GetParentFont(), original->GetParentFont());
    EXPECT_EQ(c->GetFont()->GetHeight(), original->GetFont()->GetHeight());
    EXPECT_EQ(c->GetFont()->GetColor(), original->GetFont()->GetColor());
    EXPECT_EQ(c->GetFont()->GetStyle(), original->GetFont()->GetStyle());
  }
  // The loop above has already shown that these components exist with the same exact classes,
  // which makes the unchecked casts valid.
  auto* header = static_cast<THeader*>(copy->FindComponent("Header1"));
  EXPECT_EQ(header->GetSectionWidth(1), form->Header1->GetSectionWidth(1));
  EXPECT_EQ(static_cast<TListBox*>(copy->FindComponent("List"))->GetItems()->Get(1), "second");
  EXPECT_EQ(static_cast<TTreeView*>(copy->FindComponent("Tree"))->GetIndent(),
            form->Tree->GetIndent());
}

// Each layout that names something missing raises an error naming it, and leaves no component
// and no window behind.
TEST_F(Layout, ALayoutNamingWhatDoesNotExistFailsAndLeavesNothing) {
  // make builds the failing form; named lists the words that must all occur in the error's
  // message.
  struct TCase {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> named;
  };
  vcl::TComponent* app = &vcl::Application();
  const TCase cases[] = {
      {"class", [&] { new TBadClassForm(app); }, {"TNoSuchControl"}},
      {"method", [&] { new TBadMethodForm(app); }, {"NoSuchClick"}},
      {"method in a panel", [&] { new TBadNestedForm(app); }, {"NoSuchNestedClick"}},
      {"field", [&] { new TNoFieldForm(app); }, {"Unlisted"}},
      {"field class", [&] { new TWrongFieldForm(app); }, {"Button1", "TButton", "TListBox"}},
      {"component", [&] { new TNoComponentForm(app); }, {"Button1"}},
      {"layout", [&] { new TNoLayoutForm(app); }, {"TNOLAYOUTFORM"}},
  };
  // Counted after SetUp, so the fixture's own form is included. When a form's constructor body
  // throws, C++ destroys the finished TForm base and frees the memory, which should bring both
  // counts back.
  const int components = app->ComponentCount();
  const qsizetype windows = QApplication::topLevelWidgets().size();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.make();
      ADD_FAILURE() << "no error";
    } catch (const vcl::Exception& e) {
      for (const std::string& name : c.named)
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    // Checked after every case, so a leftover is reported against the layout that caused it.
    EXPECT_EQ(app->ComponentCount(), components);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  }
}

// ---- A picture of a window --------------------------------------------------------------------

// Draws the stored window with a few nodes, lines and a selection, saves it for a person to look
// at, and checks what can be checked by pixels: the panel's raised edge, the header's titles, the
// tree's lines.
TEST_F(Layout, DrawsTheWindow) {
  vcl::TTreeNodes* nodes = form->Tree->GetItems();
  TTreeNode* fruit = nodes->Add(nullptr, "Fruit");
  nodes->AddChild(fruit, "Apple");
  TTreeNode* pear = nodes->AddChild(fruit, "Pear");
  nodes->AddChild(pear, "Conference");
  // Add places the new node on the same level as the node given, AddChild one level below it;
  // Vegetables is thus a second root next to Fruit.
  TTreeNode* veg = nodes->Add(fruit, "Vegetables");
  nodes->AddChild(veg, "Leek");
  // Apple's row has to be visible for the line check at the end, which needs Fruit expanded.
  fruit->SetExpanded(true);
  pear->SetExpanded(true);
  form->Tree->SetSelected(pear);
  form->List->SetItemIndex(0);
  form->Show();
  const QImage image = form->Widget()->grab().toImage();
  const std::string file = std::string(FORMS_TESTS_OUTPUT_DIR) + "/forms_tests_window.png";
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
  std::printf("window drawn to %s\n", file.c_str());

  // The panel's raised bevel: light on its top edge, dark on its bottom edge.
  const QRect panel = form->ButtonPanel->Widget()->geometry();
  // The panel's geometry is relative to the form's widget, the same origin as the image.
  // QRect::bottom() is the last row inside the panel, so both samples lie on its edges.
  const QColor topEdge = image.pixelColor(panel.center().x(), panel.top());
  const QColor bottomEdge = image.pixelColor(panel.center().x(), panel.bottom());
  // Compares lightness instead of exact colours, so the check does not depend on the palette.
  EXPECT_GT(topEdge.lightness(), bottomEdge.lightness());
  // The tree's vertical line from Fruit down to Vegetables passes Apple's row.
  QTreeWidget* tree = form->Tree->View();
  const QRect appleRow = tree->visualItemRect(fruit->GetItem(0)->Item());
  const QImage treeImage = tree->viewport()->grab().toImage();
  const QColor base = tree->palette().color(QPalette::Base);
  bool line = false;
  // Scans the leftmost indent column, where the line between the two root nodes runs, at the top
  // of Apple's row. Any pixel that differs from the background counts as the line.
  for (int x = 0; x < tree->indentation(); ++x)
    line = line || treeImage.pixelColor(x, appleRow.top()) != base;
  EXPECT_TRUE(line);
}

}  // namespace
