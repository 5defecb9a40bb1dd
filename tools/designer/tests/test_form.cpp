// Working on a form: components from the palette, renaming, deleting, the clipboard, undo, the
// save prompt and the files, with their failures.
#include <QClipboard>
#include <QMenu>
#include <fstream>

#include "designer_test.h"
#include "glyphs.h"
#include "settings.h"
#include "vcl/dsgnintf.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

using designertest::DesignerTest;

std::string Sample(const std::string& name) { return std::string(SAMPLES_DIR) + "/" + name; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the caller opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the names in the root's own order, so comparisons check the components' positions as well
// as their names.
std::vector<std::string> Names(const vcl::TComponent* root) {
  std::vector<std::string> names;
  for (int i = 0; i < root->ComponentCount(); ++i)
    names.push_back(root->GetComponent(i)->GetName());
  return names;
}

// A form with a RootCollection1 holding a note with a task under it, made in the editor window.
class FormTest : public DesignerTest {
 protected:
  // Goes through the same clicks as a developer and makes three undoable changes: the component,
  // the note and the task. It relies on the palette click leaving the new component selected,
  // because the "Collection" row is looked for in the inspector straight after it. The editor
  // window stays open, so tests can go on clicking its nodes.
  vcl::TComponent* AddTree() {
    ClickPalette("TRootCollection");
    // A new component is appended to the root's list, so the last one is the one just made.
    vcl::TComponent* holder = W()->Root()->GetComponent(W()->Root()->ComponentCount() - 1);
    PressEllipsis("Collection");
    ClickClass("TNoteItem");
    Press("Add");
    ClickClass("TTaskItem");
    // Button2 puts the new item under the current node, so the note at "0" is clicked first; the
    // task then stands at "0.0".
    ClickNode("0");
    Press("Button2");
    return holder;
  }
  std::string TextOf(vcl::TComponent* c) { return designer::ComponentToText(c); }
};

TEST_F(FormTest, PaletteButtonsAddUniquelyNamedComponentsWithThePackageGlyph) {
  Start();
  ASSERT_EQ(W()->Palette()->count(), 1);
  EXPECT_EQ(W()->Palette()->tabText(0).toStdString(), "VARNEK");
  for (int i = 0; i < 3; ++i) ClickPalette("TRootCollection");
  EXPECT_EQ(Names(W()->Root()),
            (std::vector<std::string>{"RootCollection1", "RootCollection2", "RootCollection3"}));
  // Deleting the middle one of three leaves a gap in the numbers, at 2, for the next component to
  // fill.
  ClickSurface(W()->Root()->GetComponent(1));
  QTest::keyClick(W()->Surface(), Qt::Key_Delete);
  ClickPalette("TRootCollection");  // the smallest free number again
  // The number is reused but the place is not: the new RootCollection2 stands last.
  EXPECT_EQ(Names(W()->Root()),
            (std::vector<std::string>{"RootCollection1", "RootCollection3", "RootCollection2"}));

  // The glyph is the package's bitmap with the colour of its bottom-left pixel clear; a class
  // without one gets a drawn tile.
  const QImage glyph = designer::ComponentGlyph(vcl::GetClass("TRootCollection"));
  ASSERT_EQ(glyph.size(), QSize(24, 24));
  EXPECT_EQ(qAlpha(glyph.pixel(0, 23)), 0);
  // Counts the fully opaque pixels among the 24 x 24 = 576, so a glyph that came out entirely
  // clear would fail.
  int opaque = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) opaque += qAlpha(glyph.pixel(x, y)) == 255;
  EXPECT_GT(opaque, 50);
  const QImage drawn = designer::ComponentGlyph(designer::TDataModule::StaticClass());
  EXPECT_EQ(drawn.size(), QSize(24, 24));
  EXPECT_NE(drawn, glyph);
}

TEST_F(FormTest, ComponentsAreRenamedInPlaceOrThroughTheNameProperty) {
  Start();
  ClickPalette("TRootCollection");
  ClickPalette("TRootCollection");
  vcl::TComponent* first = W()->Root()->GetComponent(0);
  struct TRow {
    std::string typed;
    std::string name;     // the name afterwards
    std::string message;  // the error shown, if any
  };
  // The rows run in order on one component: the first renames it to Outline, and each later one is
  // refused and has to leave that name. The last row differs from the second component's name in
  // case alone and still clashes.
  const TRow rows[] = {
      {"Outline", "Outline", ""},
      {"2nd", "Outline", "'2nd' is not a valid component name"},
      {"", "Outline", "'' is not a valid component name"},
      {"rootcollection2", "Outline", "A component named rootcollection2 already exists"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.typed);
    // Selected anew for each row, since F2 edits the surface's current item.
    W()->SelectObject(first);
    Activate();
    QTest::keyClick(W()->Surface(), Qt::Key_F2);
    QLineEdit* line = nullptr;
    // The item view's editor is a child of its viewport. The visible one is taken, as an editor
    // closed in an earlier row may still await its deletion.
    for (QLineEdit* l : W()->Surface()->viewport()->findChildren<QLineEdit*>())
      if (l->isVisible()) line = l;
    ASSERT_NE(line, nullptr);
    line->selectAll();
    // Clears the old name explicitly; in the row with the empty name the next call types nothing,
    // and the old text would otherwise stay.
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, QString::fromStdString(r.typed));
    QTest::keyClick(line, Qt::Key_Return);
    // Fetched before the names are compared because Shown runs the event loop, from which the
    // typed text may be committed and an error reported.
    const auto errors = Shown(vcl::MB_ICONERROR);
    EXPECT_EQ(first->GetName(), r.name);
    // After a refusal the surface has to show the old name again, not the rejected text.
    EXPECT_EQ(W()->SurfaceItem(first)->text().toStdString(), r.name);
    EXPECT_EQ(errors,
              r.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.message});
  }
  // The inspector's Name goes through the same rules; the form's own name too.
  EXPECT_FALSE(I()->SetValueText("Name", "RootCollection2"));
  EXPECT_EQ(Shown(vcl::MB_ICONERROR),
            std::vector<std::string>{"A component named RootCollection2 already exists"});
  EXPECT_EQ(I()->ValueText("Name"), "Outline");
  ASSERT_TRUE(W()->Select("DataModule1"));
  EXPECT_TRUE(I()->SetValueText("Name", "Shop"));
  EXPECT_EQ(W()->findChild<QLabel*>("surfaceCaption")->text().toStdString(), "Shop: TDataModule");
  // The star marks the unsaved changes, and "Untitled" stands for the file name the form does not
  // have yet.
  EXPECT_EQ(W()->windowTitle().toStdString(), "Untitled* - Morvane Designer");
}

// The selection here is an item inside the component's collection, not the component. Deleting the
// component destroys that item as well, so the selection and the inspector have to move to the
// form or they would refer to an object that is gone.
TEST_F(FormTest, DeletingAComponentWhoseItemIsSelectedSelectsTheFormFirst) {
  Start();
  vcl::TComponent* holder = AddTree();
  ClickNode("0.0");
  ASSERT_EQ(W()->Selection()->ClassName(), "TTaskItem");
  ASSERT_TRUE(W()->SurfaceItem(holder)->isSelected());  // the tree's component shows as current
  W()->Action("delete")->trigger();
  EXPECT_EQ(W()->Root()->ComponentCount(), 0);
  EXPECT_EQ(W()->Selection(), W()->Root());
  EXPECT_EQ(I()->Caption()->text().toStdString(), "DataModule1: TDataModule");
  // The window is closed but not destroyed: EditorWindow still finds the form, and its widget is
  // merely hidden.
  EXPECT_FALSE(EditorWindow()->Widget()->isVisible());  // the editor window closed with its tree
  // An empty text means that the tree is still there without nodes; a missing window would give
  // "(no window)".
  EXPECT_EQ(TreeText(), "");
  // The form itself is not deleted.
  EXPECT_FALSE(W()->DeleteSelection());
  // Asking the designer directly to delete the root raises an error, where DeleteSelection just
  // answers false.
  EXPECT_THROW(W()->Designer()->DeleteComponent(W()->Root()), vcl::EComponentError);
}

TEST_F(FormTest, CopyAndPasteGoThroughComponentTextWithUniqueNames) {
  Start();
  vcl::TComponent* holder = AddTree();
  // Taken before anything is copied, as the measure for both the clipboard and the pasted
  // component.
  const std::string original = TextOf(holder);
  ClickSurface(holder);
  QTest::keyClick(W()->Surface(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), original);
  EXPECT_TRUE(original.starts_with("object RootCollection1: TRootCollection\r\n  items = {"));
  QTest::keyClick(W()->Surface(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(Names(W()->Root()), (std::vector<std::string>{"RootCollection1", "RootCollection2"}));
  vcl::TComponent* pasted = W()->Root()->GetComponent(1);
  EXPECT_EQ(W()->Selection(), pasted);
  std::string copy = TextOf(pasted);  // compared under the original's name: the same tree
  ASSERT_TRUE(copy.starts_with("object RootCollection2:"));
  // "object RootCollection1" has 7 + 15 = 22 characters, so the replacement changes the name and
  // leaves the colon and all that follows.
  EXPECT_EQ(copy.replace(0, 22, "object RootCollection1"), original);
  // Into another form the name stays as it was; cut takes it away.
  ClickSurface(holder);
  QTest::keyClick(W()->Surface(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Names(W()->Root()), std::vector<std::string>{"RootCollection2"});
  // Answers the save question that NewForm asks about the changed form, so the form is dropped
  // unsaved.
  sink->answer = vcl::IDNO;
  ASSERT_TRUE(W()->NewForm());
  // The clipboard still holds the component that was cut, although its form is gone. The new form
  // has no RootCollection1, so nothing forces another name.
  ASSERT_NE(W()->Paste(), nullptr);
  EXPECT_EQ(Names(W()->Root()), std::vector<std::string>{"RootCollection1"});
  // Called for its side effect: it empties the record of message boxes, so the question is not
  // left among those counted below.
  Shown(vcl::MB_ICONQUESTION);

  // Text that is no component of the palette: a message, the form as it was.
  const char* bad[] = {
      "hello",
      "object DataModule2: TDataModule\r\nend\r\n",
      "object Foo1: TNoSuchComponent\r\nend\r\n",
      "object RootCollection5: TRootCollection\r\n  items = {zz}\r\nend\r\n",
  };
  // The texts fail at different points: no object text at all, a class that is registered but not
  // on the palette, a class nobody registered, and a palette class whose binary data is not
  // hexadecimal.
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    QGuiApplication::clipboard()->setText(text);
    const bool couldUndo = W()->CanUndo();
    EXPECT_EQ(W()->Paste(), nullptr);
    const auto errors = Shown(vcl::MB_ICONERROR);
    // Exactly one box per failure; a second report of the same error would fail here.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("The clipboard holds no component to paste:\n")) << errors[0];
    EXPECT_EQ(Names(W()->Root()), std::vector<std::string>{"RootCollection1"});
    EXPECT_EQ(W()->CanUndo(), couldUndo);
  }
}

TEST_F(FormTest, UndoAndRedoRestoreTheFormAndItsSelection) {
  Start();
  // Saving first gives the undo steps a saved state to return to, which the modified mark is
  // checked against below.
  ASSERT_TRUE(W()->SaveFile(Path("a.form")));
  EXPECT_FALSE(W()->CanUndo());
  vcl::TComponent* holder = AddTree();  // one component, then two items: three changes
  ClickSurface(holder);
  // The fourth change, and so the first to be undone.
  ASSERT_TRUE(I()->SetValueText("Tag", "5"));
  const std::string done = TextOf(holder);
  ASSERT_TRUE(W()->Undo());
  // Looked up by name instead of through holder, since an undo may rebuild the form's components
  // and leave the old pointer dangling.
  vcl::TComponent* again = W()->Root()->FindComponent("RootCollection1");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(W()->Selection(), again);
  EXPECT_EQ(I()->ValueText("Tag"), "0");
  ASSERT_TRUE(W()->Undo());  // the task goes
  ASSERT_TRUE(W()->Undo());  // the note goes
  ASSERT_TRUE(W()->Undo());  // the component goes: the form as saved
  EXPECT_FALSE(W()->CanUndo());
  EXPECT_EQ(W()->Root()->ComponentCount(), 0);
  // Back at the saved content the form counts as unmodified, though four changes were made and
  // undone since.
  EXPECT_FALSE(W()->IsModified());
  EXPECT_EQ(W()->windowTitle().toStdString(), "a.form - Morvane Designer");
  // Four redos match the four undos: the component, the note, the task and the Tag.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(W()->Redo());
  EXPECT_FALSE(W()->CanRedo());
  EXPECT_TRUE(W()->IsModified());
  ASSERT_EQ(W()->Root()->ComponentCount(), 1);
  // Compared as text, which covers the items and the Tag together without relying on object
  // addresses.
  EXPECT_EQ(TextOf(W()->Root()->GetComponent(0)), done);
  // A new change after an undo forgets what could be redone.
  W()->Action("undo")->trigger();
  EXPECT_TRUE(W()->Action("redo")->isEnabled());
  // Made while a redo is on offer, as the line before checks.
  ClickPalette("TRootCollection");
  EXPECT_FALSE(W()->CanRedo());
  EXPECT_FALSE(W()->Action("redo")->isEnabled());
}

TEST_F(FormTest, AChangedFormAsksBeforeItGoes) {
  struct TRow {
    int answer;
    bool closes;
    bool saved;
  };
  // Each answer gets a session of its own in the same directory, and each round saves a form
  // without components over kept.form before changing it.
  for (const TRow r : {TRow{vcl::IDCANCEL, false, false}, TRow{vcl::IDNO, true, false},
                       TRow{vcl::IDYES, true, true}}) {
    SCOPED_TRACE(r.answer);
    Start();
    ASSERT_TRUE(W()->SaveFile(Path("kept.form")));
    // The bytes before the change show whether closing wrote the file.
    const std::string before = designer::ReadWholeFile(Path("kept.form"));
    ClickPalette("TRootCollection");
    // Set before close, because the question is asked and answered inside that call.
    sink->answer = r.answer;
    W()->close();
    EXPECT_EQ(W()->isVisible(), !r.closes);
    EXPECT_EQ(Shown(vcl::MB_ICONQUESTION), std::vector<std::string>{"Save changes to kept.form?"});
    EXPECT_EQ(designer::ReadWholeFile(Path("kept.form")) != before, r.saved);
    // Answering No closes the window but saves nothing, so the form still counts as modified;
    // saving is what clears the mark.
    EXPECT_EQ(W()->IsModified(), !r.saved);
    // Ends the session without a question, also after Cancel, where the window is still open.
    Quit();
  }
  // Unchanged, nothing is asked; an untitled form saved on quitting asks for a name.
  Start();
  W()->close();
  EXPECT_FALSE(W()->isVisible());
  EXPECT_TRUE(Shown(vcl::MB_ICONQUESTION).empty());
  Quit();
  Start();
  ClickPalette("TRootCollection");
  // Stands in for the file dialog: it gives a name when asked for one to save to, and an empty
  // string, meaning cancelled, when asked for one to open.
  W()->ChooseFile = [&](bool save) { return save ? Path("named.txt") : std::string(); };
  sink->answer = vcl::IDYES;
  W()->close();
  EXPECT_FALSE(W()->isVisible());
  // The file starts with readable object text, as its .txt name asks for, and not with the binary
  // form.
  EXPECT_TRUE(designer::ReadWholeFile(Path("named.txt")).starts_with("object DataModule1"));
  // Closing merely hid the window, so the same one can be shown and used again.
  W()->show();
  ASSERT_TRUE(W()->NewForm());
  W()->ChooseFile = [](bool) { return std::string(); };  // the dialog cancelled: the form stays
  ClickPalette("TRootCollection");
  // The answer is still IDYES from above: saving is agreed to, but no name is chosen, so closing
  // is called off.
  W()->close();
  EXPECT_TRUE(W()->isVisible());
}

TEST_F(FormTest, AFileThatDoesNotParseChangesNothing) {
  Start();
  ClickPalette("TRootCollection");
  ASSERT_TRUE(W()->SaveFile(Path("good.form")));
  // A second component after the save leaves the form modified, so the rows can check that a
  // failed open resets neither the mark nor the content.
  ClickPalette("TRootCollection");
  const std::string good = designer::ReadWholeFile(Path("good.form"));
  struct TRow {
    std::string name;
    std::string bytes;  // none: the path is what it is
  };
  // A directory with a form's name: it exists but cannot be read as a file.
  std::filesystem::create_directory(Path("folder.form"));
  // The rows cover contents that cannot be read as a form, unknown classes, and a known class in
  // the wrong place, as the root or inside it. A "-" means that no file is written: one path is
  // missing and the other is the directory.
  const TRow rows[] = {
      {"empty.form", ""},
      {"garbage.form", "\x01\x02 not a form"},
      {"truncated.form", good.substr(0, good.size() / 2)},
      {"syntax.txt", "object DataModule1: TDataModule\r\n  object\r\nend\r\n"},
      {"unknown.txt", "object DataModule1: TDataModule\r\n  object A: TNoSuch\r\n  end\r\nend\r\n"},
      {"window.txt", "object Form1: TForm\r\nend\r\n"},
      {"holds.txt", "object DataModule1: TDataModule\r\n  object F: TForm\r\n  end\r\nend\r\n"},
      {"missing.form", "-"},
      {"folder.form", "-"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.bytes != "-") WriteBytes(Path(r.name), r.bytes);
    // The address is kept as well as the bytes: the same root object has to survive, not an equal
    // one read again.
    const designer::TDataModule* root = W()->Root();
    const std::string form = designer::FormToBytes(W()->Root(), designer::TFormFormat::Binary);
    EXPECT_FALSE(W()->OpenFile(Path(r.name)));
    const auto errors = Shown(vcl::MB_ICONERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Cannot open " + Path(r.name) + ":\n")) << errors[0];
    EXPECT_EQ(W()->Root(), root);
    EXPECT_EQ(designer::FormToBytes(W()->Root(), designer::TFormFormat::Binary), form);
    // The form still belongs to good.form, so a later save would not go to the file that failed to
    // open.
    EXPECT_EQ(W()->FileName(), Path("good.form"));
    EXPECT_TRUE(W()->IsModified());
  }
  EXPECT_EQ(W()->Root()->ComponentCount(), 2);
}

TEST_F(FormTest, ASaveThatFailsKeepsTheOldFile) {
  Start();
  // The name has 240 + 5 = 245 characters, within the usual limit of 255, so the file itself can
  // be created.
  const std::string longName = Path(std::string(240, 'n') + ".form");  // no room for a temporary
  const std::string old = "the old content";
  WriteBytes(longName, old);
  std::filesystem::create_directory(Path("dir.form"));
  ClickPalette("TRootCollection");
  // Three ways to fail: a temporary that cannot be named, a directory that does not exist, and a
  // target that is itself a directory.
  for (const std::string& target : {longName, Path("no/such/dir/x.form"), Path("dir.form")}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(W()->SaveFile(target));
    const auto errors = Shown(vcl::MB_ICONERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Cannot save " + target + ":\n")) << errors[0];
    // A failed save must not give the untitled form the name it could not be written to.
    EXPECT_EQ(W()->FileName(), "");
    EXPECT_TRUE(W()->IsModified());
  }
  EXPECT_EQ(designer::ReadWholeFile(longName), old);
  EXPECT_TRUE(std::filesystem::is_directory(Path("dir.form")));
  // Lists the whole test directory: no temporary is left behind, the missing "no" directory was
  // not made, and no settings file was written for a save that failed.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dir.form", std::string(240, 'n') + ".form"}));
}

TEST_F(FormTest, AFormOfOneRootCollectionOpensAsADataModuleHoldingIt) {
  // The sample is passed as a command line argument, so the session's constructor opens it. Its
  // root is a TRootCollection, not a data module, and a new DataModule1 is put around it.
  Start({Sample("sample.form.txt")});
  EXPECT_EQ(W()->Root()->GetName(), "DataModule1");
  EXPECT_EQ(Names(W()->Root()), std::vector<std::string>{"RootCollection1"});
  ASSERT_TRUE(W()->SaveFile(Path("wrapped.form")));
  // What it holds is the sample's component, byte for byte.
  vcl::TMemoryStream text;
  text.WriteBuffer(designer::ReadWholeFile(Sample("sample.form.txt")));
  // The component's text is compared with the whole sample file, so neither its name nor its items
  // may change on being wrapped.
  EXPECT_EQ(TextOf(W()->Root()->GetComponent(0)), std::string(text.View()));
}

TEST_F(FormTest, RecentFilesAreKeptInTheSettingsAcrossSessions) {
  // Written before Start, because the session reads its settings while it is constructed. The
  // comment and the unknown key are there to be carried through.
  designer::WriteWholeFile(Path("settings"), "# mine\nunknown=kept\nrecent=/gone.form\n");
  Start();
  ClickPalette("TRootCollection");
  ASSERT_TRUE(W()->SaveFile(Path("one.form")));
  ASSERT_TRUE(W()->SaveFile(Path("two.txt")));
  ASSERT_TRUE(W()->OpenFile(Path("one.form")));
  // The list goes from one to two, one and then one, two: opening a file already listed moves it
  // to the front. The file is read while the session still runs, so each change was saved at once.
  // The missing /gone.form keeps its place at the end.
  EXPECT_EQ(designer::ReadWholeFile(Path("settings")),
            "# mine\nunknown=kept\nrecent=" + Path("one.form") + "\nrecent=" + Path("two.txt") +
                "\nrecent=/gone.form\n");
  Quit();
  // A new session starts from the file alone, so the menu below shows what was stored and not what
  // the first one remembered.
  Start();
  QMenu* recent = W()->RecentMenu();
  // Sent by hand, as the menu is not popped up here.
  emit recent->aboutToShow();
  ASSERT_EQ(recent->actions().size(), 3);
  // The entries are numbered from 1, with the number as the shortcut key; index 1 is the second
  // most recent file.
  EXPECT_EQ(recent->actions()[1]->text().toStdString(), "&2 " + Path("two.txt"));
  recent->actions()[1]->trigger();
  EXPECT_EQ(W()->FileName(), Path("two.txt"));
  EXPECT_EQ(Names(W()->Root()), std::vector<std::string>{"RootCollection1"});
}

}  // namespace
