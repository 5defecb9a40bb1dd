// The application object with the real message box, the align engine, and forms: window kinds,
// placement, modeless and modal display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "gui_test.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/registry.h"
#include "vcl/stdctrls.h"

namespace {

using formstest::Bounds;
using formstest::FormsTest;
using formstest::TMessageSink;
using formstest::WhenModal;
using vcl::TButton;
using vcl::TForm;
using vcl::TPanel;

// ---- Application ------------------------------------------------------------------------------

TEST(Application, EnsureGuiStartsOneQtApplication) {
  // EnsureGui may be called any number of times: the first call starts Qt if needed, and later
  // ones must leave the existing instance alone.
  vcl::EnsureGui();
  QCoreApplication* first = QCoreApplication::instance();
  ASSERT_NE(qobject_cast<QApplication*>(first), nullptr);
  vcl::EnsureGui();
  EXPECT_EQ(QCoreApplication::instance(), first);
  // A control made afterwards uses the same application.
  TForm form(nullptr);
  // The form has no owner and lives on the stack, so it is destroyed at the end of the test.
  EXPECT_EQ(QCoreApplication::instance(), first);
}

// A program that made its own Qt application before any form gets the whole forms layer on it:
// the controls stored layouts name, and the real message box; once that application is gone
// the box is written to standard error.
TEST(Application, AQtApplicationTheProgramMadeIsUsed) {
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static, and
  // the name is a writable array rather than a literal.
  static int argc = 1;
  static char name[] = "own";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> own;
  // Qt allows only one application object at a time. If an earlier test has started it, own stays
  // null and the test goes on with the existing one.
  if (QCoreApplication::instance() == nullptr) own = std::make_unique<QApplication>(argc, argv);
  QCoreApplication* app = QCoreApplication::instance();
  vcl::EnsureGui();
  EXPECT_EQ(QCoreApplication::instance(), app);
  // Found by name, so the control classes must be registered even though EnsureGui did not create
  // the Qt application itself.
  EXPECT_NE(vcl::GetClass("TTreeView"), nullptr);
  bool dialog = false;
  // Set up before the call to MessageBox, which does not return until the dialog is closed; the
  // callback closes it from within.
  WhenModal([&](QWidget* modal) {
    dialog = qobject_cast<QMessageBox*>(modal) != nullptr;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  EXPECT_EQ(vcl::Application().MessageBox("Text", "Caption", vcl::MB_OKCANCEL), vcl::IDCANCEL);
  EXPECT_TRUE(dialog);
  if (!own) return;  // another test started Qt first: nothing more to see here
  // Widgets must not outlive their QApplication, so every form the application object still owns
  // goes first.
  vcl::Application().DestroyComponents();
  own.reset();
  ::testing::internal::CaptureStderr();
  // With no Qt there is nobody to ask: the call returns at once with IDOK, although the flags also
  // offer Cancel.
  EXPECT_EQ(vcl::Application().MessageBox("After Qt", "Caption", vcl::MB_OKCANCEL), vcl::IDOK);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("After Qt"), std::string::npos);
}

// With no sink installed the box is Qt's own dialog, modal, with the flags' icon and buttons;
// the answer is the button the user clicked.
TEST(Application, MessageBoxShowsAModalDialogAndAnswersTheButtonClicked) {
  vcl::EnsureGui();
  using B = QMessageBox::StandardButton;
  // One row gives the flags, the buttons and icon they must produce, the button to click and the
  // answer expected for it.
  struct TCase {
    int flags;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    B click;
    int answer;
  };
  // Each button set appears once, and the clicked button varies, so an answer that ignored the
  // click would fail. The last row has no icon flag and expects no icon.
  const TCase cases[] = {
      {vcl::MB_OK | vcl::MB_ICONINFORMATION, B::Ok, QMessageBox::Information, B::Ok, vcl::IDOK},
      {vcl::MB_OKCANCEL | vcl::MB_ICONWARNING, B::Ok | B::Cancel, QMessageBox::Warning, B::Cancel,
       vcl::IDCANCEL},
      {vcl::MB_ABORTRETRYIGNORE | vcl::MB_ICONERROR, B::Abort | B::Retry | B::Ignore,
       QMessageBox::Critical, B::Ignore, vcl::IDIGNORE},
      {vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION, B::Yes | B::No | B::Cancel,
       QMessageBox::Question, B::Yes, vcl::IDYES},
      {vcl::MB_YESNO | vcl::MB_ICONQUESTION, B::Yes | B::No, QMessageBox::Question, B::No,
       vcl::IDNO},
      {vcl::MB_RETRYCANCEL, B::Retry | B::Cancel, QMessageBox::NoIcon, B::Retry, vcl::IDRETRY},
  };
  // Passes a null handler so that the real dialog is shown, and stops the test if the call returns
  // a handler that is not empty.
  ASSERT_FALSE(vcl::Application().SetMessageBoxHandler(nullptr));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.flags);
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr) << modal->metaObject()->className();
      EXPECT_EQ(box->text(), "Line one\nline two");
      EXPECT_EQ(box->windowTitle(), "Caption");
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->standardButtons(), c.buttons);
      QAbstractButton* button = box->button(c.click);
      // Without the expected button the box is rejected, since otherwise the modal call would
      // never return and the test would hang.
      if (button == nullptr) return box->reject();
      QTest::mouseClick(button, Qt::LeftButton);
    });
    // The text goes in with a carriage return and line feed, and the dialog must show a plain line
    // feed, as the callback checks.
    EXPECT_EQ(vcl::Application().MessageBox("Line one\r\nline two", "Caption", c.flags), c.answer);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// Escape answers Cancel where there is one; a box with only OK answers OK.
TEST(Application, MessageBoxEscapeAnswersCancelOrOk) {
  vcl::EnsureGui();
  // All three boxes get the same key; only the buttons on offer decide the answer.
  const std::pair<int, int> cases[] = {{vcl::MB_OK, vcl::IDOK},
                                       {vcl::MB_OKCANCEL, vcl::IDCANCEL},
                                       {vcl::MB_YESNOCANCEL, vcl::IDCANCEL}};
  for (const auto& [flags, answer] : cases) {
    SCOPED_TRACE(flags);
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(vcl::Application().MessageBox("Text", "", flags), answer);
  }
}

TEST(Application, MessageBoxWithoutCaptionShowsTheApplicationTitle) {
  vcl::EnsureGui();
  vcl::Application().SetTitle("Morvane test");
  QString title;
  // The title is copied while the dialog is open, because the dialog no longer exists once
  // MessageBox has returned.
  WhenModal([&](QWidget* modal) {
    title = modal->windowTitle();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  vcl::Application().MessageBox("Text", "", vcl::MB_OK);
  // The application object is shared by all tests, so the title is put back before the check,
  // whatever its outcome.
  vcl::Application().SetTitle("");
  EXPECT_EQ(title, "Morvane test");
}

TEST(Application, HandleExceptionShowsTheMessageAsAnErrorAndIgnoresEAbort) {
  // Takes the messages in place of the dialog, so the calls below return without anyone having to
  // close a box.
  TMessageSink sink;
  vcl::Application().HandleException(vcl::Exception("Disk full"));
  vcl::Application().HandleException(std::runtime_error("from the library"));
  // Raises no message at all, which is why three calls leave only two entries.
  vcl::Application().HandleException(vcl::EAbort("silent"));
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text, "Disk full");
  EXPECT_EQ(sink.shown[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
  EXPECT_EQ(sink.shown[1].text, "from the library");
}

class ApplicationWindow : public FormsTest {};

// An exception leaving a click handler reaches the application's message box; the window goes
// on working.
TEST_F(ApplicationWindow, ExceptionFromOnClickReachesTheSinkAndTheWindowStaysUsable) {
  // Must exist before the click, or the error would open a real modal dialog and block the test.
  TMessageSink sink;
  TForm* form = NewForm();
  auto* button = new TButton(form);
  button->SetParent(form);
  int clicks = 0;
  button->OnClick = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, button);
    // Only the first click throws; the second shows that the button still works and adds no
    // further message.
    if (++clicks == 1) throw vcl::EInvalidOperation("First click fails");
  };
  form->Show();
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  ASSERT_EQ(clicks, 1);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "First click fails");
  // The mask keeps the icon bits and drops those that choose the buttons, so this checks only that
  // the message is shown as an error.
  EXPECT_EQ(sink.shown[0].flags & 0xF0, vcl::MB_ICONERROR);
  EXPECT_TRUE(form->Widget()->isVisible());

  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(sink.shown.size(), 1u);
}

TEST_F(ApplicationWindow, DestroyComponentsDestroysTheOwnedForms) {
  TForm* first = NewForm();
  TForm* second = NewForm();
  auto* button = new TButton(second);
  button->SetParent(second);
  first->Show();
  // Guarded pointers, so that the destruction of the widgets can be checked without touching the
  // deleted forms.
  const QPointer<QWidget> firstWindow = first->Widget();
  const QPointer<QWidget> buttonWidget = button->Widget();
  // Only the two forms are added to the count: the button is owned by its form, not by the
  // application.
  ASSERT_EQ(vcl::Application().ComponentCount(), baseComponents + 2);
  vcl::Application().DestroyComponents();
  // The count drops to 0 and not to baseComponents, as components that were there before the test
  // are destroyed as well. The second form, never shown, goes too.
  EXPECT_EQ(vcl::Application().ComponentCount(), 0);
  EXPECT_TRUE(firstWindow.isNull());
  EXPECT_TRUE(buttonWidget.isNull());
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// ---- Align engine -----------------------------------------------------------------------------

class Align : public FormsTest {
 protected:
  // Bounds and alignment are set before the parent, so the panel is aligned as it enters its
  // container. For an aligned panel only the sizes it keeps matter, such as the height for alTop.
  TPanel* Add(vcl::TWinControl* parent, vcl::TAlign align, QRect bounds) {
    // Climbs to the outermost parent, which is the form, so that nested panels are owned by the
    // form as well.
    vcl::TWinControl* form = parent;  // owns every control of the test
    while (form->GetParent() != nullptr) form = form->GetParent();
    auto* p = new TPanel(form);
    p->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    p->SetAlign(align);
    p->SetParent(parent);
    return p;
  }
  // The control's bounds, checked against its widget's.
  static QRect Placed(const vcl::TControl* c) {
    // Each layout check goes through here, so it covers both the host's bounds and the real
    // geometry of the widget.
    EXPECT_EQ(c->Widget()->geometry(), Bounds(c)) << c->ClassName();
    return Bounds(c);
  }
};

TEST_F(Align, EachAlignmentTakesItsEdgeOfTheClientArea) {
  struct TCase {
    vcl::TAlign align;
    QRect expected;
  };
  // The panel asks for 50 by 40 in a client area of 400 by 300. Top and bottom keep the height of
  // 40, so bottom starts at 260; left and right keep the width of 50, so right starts at 350.
  const TCase cases[] = {
      {vcl::alNone, {10, 20, 50, 40}},    {vcl::alTop, {0, 0, 400, 40}},
      {vcl::alBottom, {0, 260, 400, 40}}, {vcl::alLeft, {0, 0, 50, 300}},
      {vcl::alRight, {350, 0, 50, 300}},  {vcl::alClient, {0, 0, 400, 300}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(formstest::EnumName(c.align));
    TForm* form = NewForm(400, 300);
    // Aligned before and after it is placed in the form.
    TPanel* before = Add(form, c.align, {10, 20, 50, 40});
    EXPECT_EQ(Placed(before), c.expected);
    // Taken out of the form so that it uses up no room when the second panel is aligned.
    before->SetParent(nullptr);
    auto* after = new TPanel(form);
    after->SetBounds(10, 20, 50, 40);
    after->SetParent(form);
    // The opposite order from Add: the panel is already in the form when its alignment changes,
    // and it must end in the same place.
    after->SetAlign(c.align);
    EXPECT_EQ(Placed(after), c.expected);
  }
}

// Top, bottom, left, right, client, whatever the order of the controls; two of a kind stack in
// the order of the controls.
class AlignAll : public Align {
 protected:
  // The controls are added in nearly the reverse of the order of layout, client first, so a layout
  // that simply followed the order of creation would fail.
  void SetUp() override {
    Align::SetUp();
    form = NewForm(400, 300);
    client = Add(form, vcl::alClient, {0, 0, 10, 10});
    right = Add(form, vcl::alRight, {0, 0, 60, 10});
    left = Add(form, vcl::alLeft, {0, 0, 50, 10});
    bottom = Add(form, vcl::alBottom, {0, 0, 10, 40});
    top1 = Add(form, vcl::alTop, {0, 0, 10, 30});
    top2 = Add(form, vcl::alTop, {0, 0, 10, 20});
  }
  // The two top panels use 30 + 20 = 50 and the bottom one 40, which leaves h - 90 for the middle.
  // At 400 by 300 the client panel gets 400 - 60 - 50 = 290 by 210, starting at 50, 50.
  void ExpectLayout(int w, int h, int leftWidth = 50) {
    EXPECT_EQ(Placed(top1), QRect(0, 0, w, 30));
    EXPECT_EQ(Placed(top2), QRect(0, 30, w, 20));
    EXPECT_EQ(Placed(bottom), QRect(0, h - 40, w, 40));
    EXPECT_EQ(Placed(left), QRect(0, 50, leftWidth, h - 90));
    EXPECT_EQ(Placed(right), QRect(w - 60, 50, 60, h - 90));
    EXPECT_EQ(Placed(client), QRect(leftWidth, 50, w - 60 - leftWidth, h - 90));
  }
  TForm* form = nullptr;
  TPanel *client = nullptr, *right = nullptr, *left = nullptr, *bottom = nullptr, *top1 = nullptr,
         *top2 = nullptr;
};

TEST_F(AlignAll, LaysOutTopBottomLeftRightThenClient) { ExpectLayout(400, 300); }

TEST_F(AlignAll, FollowsTheFormWhenTheUserOrTheProgramResizesIt) {
  form->Show();
  form->Widget()->resize(500, 420);  // as the window manager does
  // The resize is made on the widget behind the form's back, and the event that tells the form may
  // come later, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->GetClientWidth() == 500; }, 2000));
  EXPECT_EQ(form->GetClientHeight(), 420);
  ExpectLayout(500, 420);

  // Width and height are set one after the other, so the controls are laid out again in between;
  // only the final result is checked.
  form->SetClientWidth(300);
  form->SetClientHeight(200);
  EXPECT_EQ(form->Widget()->size(), QSize(300, 200));
  ExpectLayout(300, 200);
}

TEST_F(AlignAll, ClientFollowsWhenALeftControlChangesWidth) {
  left->SetWidth(80);
  // The client panel now starts at 80 and shrinks to 400 - 60 - 80 = 260.
  ExpectLayout(400, 300, 80);
  // An aligned control moved by the program goes back to its place.
  client->SetBounds(5, 5, 20, 20);
  ExpectLayout(400, 300, 80);
}

TEST_F(AlignAll, InvisibleControlsTakeNoRoom) {
  left->SetVisible(false);
  top1->SetVisible(false);
  // The form has not been shown, so isVisible would be false for any control; isVisibleTo asks
  // whether the panel would appear along with the form.
  EXPECT_FALSE(left->Widget()->isVisibleTo(form->Widget()));
  EXPECT_EQ(Placed(top2), QRect(0, 0, 400, 20));
  // With top1 and left gone, only 20 at the top, 40 at the bottom and 60 on the right are taken:
  // 400 - 60 = 340 wide and 300 - 60 = 240 high.
  EXPECT_EQ(Placed(client), QRect(0, 20, 340, 240));
  EXPECT_EQ(Placed(right), QRect(340, 20, 60, 240));
  left->SetVisible(true);
  top1->SetVisible(true);
  ExpectLayout(400, 300);
}

// A container aligned in the form aligns its own controls when the form changes its size.
TEST_F(Align, NestedContainersFollowTheForm) {
  TForm* form = NewForm(400, 300);
  TPanel* panel = Add(form, vcl::alBottom, {0, 0, 10, 50});
  auto* button = new TButton(form);
  button->SetParent(panel);
  // alRight keeps the control's own width, so setting 75 decides the result: x is 400 - 75 = 325,
  // and the height is the panel's 50.
  button->SetWidth(75);
  button->SetAlign(vcl::alRight);
  EXPECT_EQ(Placed(button), QRect(325, 0, 75, 50));
  form->SetClientWidth(600);
  form->SetClientHeight(200);
  // The panel keeps its height and moves to 200 - 50 = 150. The button's position is relative to
  // the panel, so its top stays 0 and its x becomes 600 - 75 = 525.
  EXPECT_EQ(Placed(panel), QRect(0, 150, 600, 50));
  EXPECT_EQ(Placed(button), QRect(525, 0, 75, 50));
}

// ---- Forms --------------------------------------------------------------------------------------

class Form : public FormsTest {};

// A window cannot be resized by the user when its minimum and maximum both equal its current size.
bool FixedSize(const QWidget* w) {
  return w->minimumSize() == w->size() && w->maximumSize() == w->size();
}

TEST_F(Form, BorderStyleChoosesTheKindOfWindowAndWhetherItIsSizeable) {
  struct TCase {
    vcl::TFormBorderStyle style;
    Qt::WindowType type;
    bool fixed;
  };
  const TCase cases[] = {
      {vcl::bsSizeable, Qt::Window, false},  {vcl::bsSingle, Qt::Window, true},
      {vcl::bsDialog, Qt::Dialog, true},     {vcl::bsToolWindow, Qt::Tool, true},
      {vcl::bsSizeToolWin, Qt::Tool, false}, {vcl::bsNone, Qt::Window, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(formstest::EnumName(c.style));
    TForm* form = NewForm(200, 100);
    // Shown before the style changes, because Qt hides a window when its flags are changed and the
    // form has to bring it back.
    form->Show();
    form->SetBorderStyle(c.style);
    QWidget* w = form->Widget();
    EXPECT_TRUE(w->isVisible());  // changing the kind of window keeps it shown
    EXPECT_EQ(w->windowType(), c.type);
    EXPECT_EQ(w->windowFlags().testFlag(Qt::FramelessWindowHint), c.style == vcl::bsNone);
    EXPECT_EQ(w->size(), QSize(200, 100));
    EXPECT_EQ(FixedSize(w), c.fixed);
    // The program still sizes a fixed window.
    form->SetClientWidth(240);
    EXPECT_EQ(w->size(), QSize(240, 100));
    EXPECT_EQ(FixedSize(w), c.fixed);
    // Hides this case's window before the next one opens; the form itself stays.
    form->Close();
  }
}

TEST_F(Form, StayOnTopKeepsItsHintWhateverTheBorderStyle) {
  TForm* form = NewForm();
  form->SetFormStyle(vcl::fsStayOnTop);
  EXPECT_TRUE(form->Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Border style and form style share one set of window flags, so changing either must keep what
  // the other contributed. The last steps check the reverse: removing the hint leaves the tool
  // window.
  form->SetBorderStyle(vcl::bsToolWindow);
  EXPECT_TRUE(form->Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form->Widget()->windowType(), Qt::Tool);
  form->SetFormStyle(vcl::fsNormal);
  EXPECT_FALSE(form->Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form->Widget()->windowType(), Qt::Tool);
}

TEST_F(Form, ScreenCenterCentresTheWindowOnShow) {
  TForm* form = NewForm(300, 200);
  form->SetLeft(5);
  form->SetTop(7);
  form->SetPosition(vcl::poScreenCenter);
  EXPECT_EQ(form->Widget()->pos(), QPoint(5, 7));  // placed when shown, not before
  form->Show();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = form->Widget()->frameGeometry();
  // QRect::center works in whole pixels, so an odd size difference can put the two centres one
  // pixel apart.
  EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
  // The form must take over the position it was centred at, replacing the 5 and 7 set before.
  EXPECT_EQ(form->GetLeft(), frame.x());
  EXPECT_EQ(form->GetTop(), frame.y());
}

// Left and Top are the window's place on the screen, whether the program or the user moves it.
TEST_F(Form, LeftAndTopFollowTheWindow) {
  TForm* form = NewForm(200, 100);
  form->Show();
  QWidget* w = form->Widget();
  form->SetLeft(50);
  form->SetTop(60);
  // A window system may carry out a move later, so the position is polled for up to two seconds
  // instead of being read once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->pos() == QPoint(50, 60); }, 2000)) << w->x();
  w->move(120, 130);  // as the user drags it
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->GetLeft() == 120; }, 2000));
  EXPECT_EQ(form->GetTop(), 130);
  form->SetClientWidth(300);  // resizing leaves it where the user put it
  // Gives pending events a chance to run, so that a late move caused by the resize would be seen.
  QTest::qWait(10);
  EXPECT_EQ(w->pos(), QPoint(120, 130));
  EXPECT_EQ(form->GetLeft(), 120);
}

TEST_F(Form, ClientSizeIsTheWindowsInsideAndCaptionItsTitle) {
  TForm* form = NewForm(333, 222);
  form->SetText("Title");
  form->Show();
  EXPECT_EQ(form->Widget()->size(), QSize(333, 222));
  // Width and height equal the client size asked for: the window's frame is not counted.
  EXPECT_EQ(form->GetWidth(), 333);
  EXPECT_EQ(form->GetHeight(), 222);
  EXPECT_EQ(form->Widget()->windowTitle(), "Title");
}

TEST_F(Form, CloseHidesAModelessFormAndKeepsIt) {
  TForm* form = NewForm();
  EXPECT_FALSE(form->GetVisible());
  form->Show();
  EXPECT_TRUE(form->GetVisible());
  EXPECT_TRUE(form->Widget()->isVisible());
  form->Close();
  EXPECT_FALSE(form->GetVisible());
  EXPECT_FALSE(form->Widget()->isVisible());
  // The window's close button does the same.
  form->SetVisible(true);
  // That the form can be shown again after Close proves that closing only hid it.
  EXPECT_TRUE(form->Widget()->isVisible());
  form->Widget()->close();
  EXPECT_FALSE(form->GetVisible());
  EXPECT_FALSE(form->Widget()->isVisible());
  // The one extra component is this form, still owned by the application after being closed twice.
  EXPECT_EQ(vcl::Application().ComponentCount(), baseComponents + 1);
}

TEST_F(Form, ShowModalRunsUntilCloseOrAModalResult) {
  TForm* form = NewForm();
  auto* ok = new TButton(form);
  ok->SetParent(form);
  // The handler only sets a result; any value other than mrNone set while the form is modal ends
  // the loop.
  ok->OnClick = [&](vcl::TObject*) { form->SetModalResult(vcl::mrOk); };
  struct TCase {
    const char* how;
    std::function<void()> end;
    vcl::TModalResult result;
  };
  // The same form serves all four cases, so each run must also leave it fit for the next. 42 shows
  // that a result need not be one of the named constants.
  const TCase cases[] = {
      {"Close", [&] { form->Close(); }, vcl::mrCancel},
      {"window's close button", [&] { form->Widget()->close(); }, vcl::mrCancel},
      {"ModalResult", [&] { form->SetModalResult(42); }, 42},
      {"button", [&] { QTest::mouseClick(ok->Widget(), Qt::LeftButton); }, vcl::mrOk},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.how);
    bool ran = false;
    WhenModal([&](QWidget* modal) {
      // Without this flag the checks inside the callback could be skipped unnoticed if ShowModal
      // returned early.
      ran = true;
      EXPECT_EQ(modal, form->Widget());
      EXPECT_TRUE(form->Modal());
      // From the second case on, the form still holds the previous result, so ShowModal has to
      // reset it at the start or the loop would end at once.
      EXPECT_EQ(form->GetModalResult(), vcl::mrNone);
      c.end();
    });
    EXPECT_EQ(form->ShowModal(), c.result);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(form->GetModalResult(), c.result);
    EXPECT_FALSE(form->Widget()->isVisible());
    // The modality must be taken off again, or a later Show would block the other windows.
    EXPECT_EQ(form->Widget()->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(Form, ShowModalRefusesAVisibleOrModalForm) {
  TForm* form = NewForm();
  form->Show();
  EXPECT_THROW(form->ShowModal(), vcl::EInvalidOperation);
  form->Hide();
  bool threw = false;
  // Calls ShowModal again from within its own loop. The exception is caught here, so it does not
  // have to travel through Qt's event handling.
  WhenModal([&](QWidget*) {
    try {
      form->ShowModal();
    } catch (const vcl::EInvalidOperation&) {
      threw = true;
    }
    // Ends the outer loop, which the refused inner call must have left running; hence the mrCancel
    // below.
    form->Close();
  });
  EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
  EXPECT_TRUE(threw);
}

TEST_F(Form, AFormDestroyedWhileModalEndsTheLoop) {
  TForm* form = NewForm();
  auto* button = new TButton(form);
  button->SetParent(form);
  // Deleting the form also deletes the button whose click is still being handled, so neither may
  // be touched once the handler returns.
  button->OnClick = [&](vcl::TObject*) { delete form; };  // destroyed by its own handler
  WhenModal([&](QWidget*) { QTest::mouseClick(button->Widget(), Qt::LeftButton); });
  // The form is gone when the loop ends, so the answer cannot come from its ModalResult; mrCancel
  // is returned instead.
  EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
  EXPECT_EQ(vcl::Application().ComponentCount(), baseComponents);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Also when the application destroys its forms.
  TForm* second = NewForm();
  WhenModal([](QWidget*) { vcl::Application().DestroyComponents(); });
  EXPECT_EQ(second->ShowModal(), vcl::mrCancel);
  // Everything the application owned is gone, so the count is 0 here, while deleting the single
  // form above brought it back to baseComponents.
  EXPECT_EQ(vcl::Application().ComponentCount(), 0);
}

}  // namespace
