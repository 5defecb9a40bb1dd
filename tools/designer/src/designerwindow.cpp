/*
 * Runs the designer's main window around one form, root_, which the icon surface and the inspector
 * show and the undo history copies. Renames and pastes change the component first and then call
 * FormModified, which property editors reach through TFormDesigner; it refreshes the icons and the
 * inspector and pushes a binary snapshot. Undo, redo, New and Open exchange the whole form, so the
 * selection, a bare pointer into it, is cleared before the old form is destroyed. While syncing_
 * is set, the list's signals come from the window's own updates and are ignored.
 */
#include "designerwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "formfile.h"
#include "glyphs.h"
#include "inspector.h"
#include "qtstrings.h"
#include "settings.h"
#include "vcl/application.h"
#include "vcl/comctrls.h"
#include "vcl/dsgnintf.h"
#include "vcl/forms.h"

namespace designer {

namespace {

// The item data slot where SyncSurface keeps the component's address as a quintptr.
constexpr int kComponentRole = Qt::UserRole;
constexpr char kProduct[] = "Morvane Designer";
constexpr char kFilters[] =
    "Forms (*.form *.txt);;Binary forms (*.form);;Form text (*.txt);;All files (*)";

// The item does not own the component or keep it alive. An item without the data yields 0, so the
// result is null there too.
vcl::TComponent* ComponentOf(const QListWidgetItem* item) {
  return item == nullptr
             ? nullptr
             : reinterpret_cast<vcl::TComponent*>(item->data(kComponentRole).value<quintptr>());
}

// The form gets no owner, so the unique_ptr alone decides when it is destroyed.
std::unique_ptr<TDataModule> EmptyForm() {
  auto root = std::make_unique<TDataModule>(nullptr);
  root->SetName("DataModule1");
  root->SetDesigning(true);
  return root;
}

// The form's surface: a list of icons whose editing keys (copy, cut, paste) are the window's
// commands, and whose empty space selects the form.
class TSurface : public QListWidget {
 public:
  using QListWidget::QListWidget;
  // May be empty; it is tested before the call.
  std::function<void()> OnEmptyClick;

 protected:
  // Qt sends ShortcutOverride before it tries the shortcuts, and a widget that accepts it gets the
  // key as a plain key press instead. Returning true with the event ignored keeps the base class
  // from claiming these three keys.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(e);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
          key->matches(QKeySequence::Paste)) {
        e->ignore();  // left to the window's shortcuts
        return true;
      }
    }
    return QListWidget::event(e);
  }
  // The callback is needed besides the selection signal: when no icon is highlighted, as for a
  // selected component that has a parent, a press on empty space changes nothing in the list and
  // raises no signal.
  void mousePressEvent(QMouseEvent* e) override {
    QListWidget::mousePressEvent(e);
    if (itemAt(e->pos()) == nullptr && OnEmptyClick) OnEmptyClick();
  }
};

}  // namespace

// The designer interface property editors and editor windows hold, possibly longer than the
// window lives.
class TFormDesigner : public vcl::IFormDesigner {
 public:
  explicit TFormDesigner(TDesignerWindow* window) : window_(window) {}
  // Called first in the window's destructor. Holders of the shared pointer may go on calling; they
  // then get null or no effect.
  void Detach() noexcept { window_ = nullptr; }
  void Modified() override {
    if (window_ != nullptr) window_->FormModified();
  }
  void SelectComponent(vcl::TPersistent* instance) override {
    if (window_ != nullptr) window_->SelectObject(instance);
  }
  vcl::TPersistent* GetSelection() const override {
    return window_ != nullptr ? window_->Selection() : nullptr;
  }
  vcl::TComponent* GetRoot() const override {
    return window_ != nullptr ? window_->Root() : nullptr;
  }

 private:
  // Not owned, and null after Detach, so each method tests it first.
  TDesignerWindow* window_;
};

TDesignerWindow::TDesignerWindow(TSettings* settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings), designer_(std::make_shared<TFormDesigner>(this)) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  palette_ = new QTabWidget(central);
  palette_->setObjectName("palette");
  palette_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(palette_);

  auto* splitter = new QSplitter(Qt::Horizontal, central);
  inspector_ = new TObjectInspector(splitter);
  inspector_->SetDesigner(designer_);
  auto* form = new QWidget(splitter);
  auto* formLayout = new QVBoxLayout(form);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(2);
  surfaceCaption_ = new QLabel(form);
  surfaceCaption_->setObjectName("surfaceCaption");
  surfaceCaption_->setMargin(3);
  formLayout->addWidget(surfaceCaption_);
  auto* surface = new TSurface(form);
  // Reads root_ at the time of the click, because Replace and Restore exchange the form.
  surface->OnEmptyClick = [this] { SelectObject(root_.get()); };
  surface_ = surface;
  surface_->setObjectName("surface");
  surface_->setViewMode(QListView::IconMode);
  surface_->setMovement(QListView::Static);
  surface_->setResizeMode(QListView::Adjust);
  surface_->setFlow(QListView::LeftToRight);
  surface_->setWrapping(true);
  surface_->setGridSize(QSize(110, 64));
  surface_->setIconSize(QSize(24, 24));
  surface_->setWordWrap(true);
  surface_->setSelectionMode(QAbstractItemView::SingleSelection);
  surface_->setEditTriggers(QAbstractItemView::SelectedClicked);  // and F2, the Rename command
  formLayout->addWidget(surface_);
  splitter->addWidget(inspector_);
  splitter->addWidget(form);
  // Extra width goes to the form; the inspector keeps its own.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({330, 610});
  layout->addWidget(splitter, 1);
  setCentralWidget(central);

  QObject::connect(surface_, &QListWidget::itemSelectionChanged, this,
                   [this] { SurfaceSelectionChanged(); });
  // A press on the component that holds the selection (the tree of a selected item, say)
  // selects the component itself.
  QObject::connect(surface_, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
    // An ordinary press has already changed the selection when this signal comes, so c equals
    // selection_ and the inspector is not filled twice.
    if (vcl::TComponent* c = ComponentOf(item); c != nullptr && c != selection_) SelectObject(c);
  });
  QObject::connect(surface_, &QListWidget::itemChanged, this,
                   [this](QListWidgetItem* item) { SurfaceItemChanged(item); });
  // A double click runs the component's dialog property, as its default editor.
  QObject::connect(surface_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (vcl::TComponent* c = ComponentOf(item)) {
      // EditFirstDialog takes no component: it works on what the inspector shows, which may still
      // be an object inside c.
      SelectObject(c);
      inspector_->EditFirstDialog();
    }
  });

  // Starts in the folder of the current file, if there is one. A cancelled dialog returns a null
  // string, which becomes the empty answer callers test for.
  ChooseFile = [this](bool save) {
    const QString dir = fileName_.empty() ? QString() : QFileInfo(ToQt(fileName_)).path();
    const QString chosen = save ? QFileDialog::getSaveFileName(this, "Save Form As", dir, kFilters)
                                : QFileDialog::getOpenFileName(this, "Open Form", dir, kFilters);
    return FromQt(chosen);
  };

  // BuildMenus adds the editing actions to surface_, so the surface must exist by now. Replace
  // comes last: it fills the surface and the inspector, and its UpdateActions can set the state of
  // the actions only once they are there.
  BuildMenus();
  BuildPalette();
  Replace(EmptyForm(), "");
  resize(960, 600);
}

// The order matters. The designer is detached first, so that nothing called while the form goes
// down reaches a window that is half destroyed. The inspector then lets go of the selected object,
// and only after that is the form freed, while the child widgets still exist.
TDesignerWindow::~TDesignerWindow() {
  designer_->Detach();
  selection_ = nullptr;
  inspector_->Inspect(nullptr, "");
  root_.reset();
}

vcl::IFormDesignerRef TDesignerWindow::Designer() const { return designer_; }

// ---- Building --------------------------------------------------------------------------------

void TDesignerWindow::BuildMenus() {
  // The name is both the Qt object name and the key in actions_, by which Action and UpdateActions
  // find the command.
  auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& keys,
                    std::function<void()> run, bool onSurface = false) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setShortcut(keys);
    QObject::connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    if (onSurface) {
      // Editing keys belong to the inspector's fields while they have the focus.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      // The shortcut context looks at the widgets the action was added to, so without this line
      // the key would not work while the surface has the focus.
      surface_->addAction(a);
    }
    actions_[name] = a;
    return a;
  };
  QMenu* file = menuBar()->addMenu("&File");
  add(file, "new", "&New", QKeySequence::New, [this] { NewForm(); });
  add(file, "open", "&Open...", QKeySequence::Open, [this] {
    // Calling an empty std::function throws, so a cleared ChooseFile turns the command into a
    // no-op, as in SaveAs.
    if (!ChooseFile) return;
    const std::string path = ChooseFile(false);
    if (!path.empty()) OpenFile(path);
  });
  recentMenu_ = file->addMenu("Open &Recent");
  recentMenu_->setObjectName("recent");
  // Filled again at each opening, so that changes made to the settings elsewhere show as well.
  QObject::connect(recentMenu_, &QMenu::aboutToShow, this, [this] { RebuildRecentMenu(); });
  add(file, "save", "&Save", QKeySequence::Save, [this] { Save(); });
  add(file, "saveAs", "Save &As...", QKeySequence::SaveAs, [this] { SaveAs(); });
  file->addSeparator();
  // Goes through closeEvent, and so through the question about unsaved changes.
  add(file, "quit", "&Quit", QKeySequence::Quit, [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  add(edit, "undo", "&Undo", QKeySequence::Undo, [this] { Undo(); });
  add(edit, "redo", "&Redo", QKeySequence::Redo, [this] { Redo(); });
  edit->addSeparator();
  add(
      edit, "cut", "Cu&t", QKeySequence::Cut, [this] { CutSelection(); }, true);
  add(
      edit, "copy", "&Copy", QKeySequence::Copy, [this] { CopySelection(); }, true);
  add(
      edit, "paste", "&Paste", QKeySequence::Paste, [this] { Paste(); }, true);
  add(
      edit, "delete", "&Delete", QKeySequence::Delete, [this] { DeleteSelection(); }, true);
  add(
      edit, "rename", "Re&name", QKeySequence(Qt::Key_F2),
      [this] {
        // SurfaceItem gives null for a null component, so nothing is edited when none is selected.
        // The edit itself ends in SurfaceItemChanged.
        if (QListWidgetItem* item = SurfaceItem(SelectedComponent())) surface_->editItem(item);
      },
      true);
  RebuildRecentMenu();
}

// Runs once, from the constructor: a component class registered after that gets no button. The
// class name set as object name is what PaletteButton searches for.
void TDesignerWindow::BuildPalette() {
  for (const std::string& page : vcl::PalettePages()) {
    auto* tab = new QWidget(palette_);
    auto* row = new QHBoxLayout(tab);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    for (vcl::TClass cls : vcl::PaletteComponents(page)) {
      auto* button = new QToolButton(tab);
      button->setObjectName(ToQt(cls->ClassName()));
      button->setToolTip(ToQt(cls->ClassName()));
      button->setIcon(QIcon(QPixmap::fromImage(ComponentGlyph(cls))));
      button->setIconSize(QSize(24, 24));
      button->setFixedSize(34, 34);
      button->setAutoRaise(true);
      QObject::connect(button, &QToolButton::clicked, this, [this, cls] { AddComponent(cls); });
      row->addWidget(button);
    }
    row->addStretch(1);
    palette_->addTab(tab, ToQt(page));
  }
  if (palette_->count() == 0) {
    auto* none = new QLabel("No component package is loaded.", palette_);
    none->setMargin(8);
    palette_->addTab(none, "(none)");
  }
}

QToolButton* TDesignerWindow::PaletteButton(const std::string& className) const {
  return palette_->findChild<QToolButton*>(ToQt(className));
}

// Compares addresses. A component of the form that has a parent is not found, since SyncSurface
// shows only those without one.
QListWidgetItem* TDesignerWindow::SurfaceItem(const vcl::TComponent* component) const {
  if (component == nullptr) return nullptr;
  for (int i = 0; i < surface_->count(); ++i)
    if (ComponentOf(surface_->item(i)) == component) return surface_->item(i);
  return nullptr;
}

QAction* TDesignerWindow::Action(const std::string& name) const {
  // Uses find, since operator[] would add a null entry for an unknown name.
  const auto it = actions_.find(name);
  return it != actions_.end() ? it->second : nullptr;
}

// ---- Selection -------------------------------------------------------------------------------

std::string TDesignerWindow::Describe(vcl::TPersistent* object) const {
  if (object == nullptr) return std::string();
  if (auto* c = dynamic_cast<vcl::TComponent*>(object)) return c->GetName() + ": " + c->ClassName();
  // Climbs the owners to the nearest component, so an object inside RootCollection1 reads as its
  // class name followed by "in RootCollection1". With no component above it, the class name stands
  // alone.
  for (vcl::TPersistent* p = object->GetOwner(); p != nullptr; p = p->GetOwner())
    if (auto* c = dynamic_cast<vcl::TComponent*>(p))
      return object->ClassName() + " in " + c->GetName();
  return object->ClassName();
}

// Sets selection_ without taking ownership, so the selection has to be moved or cleared with
// nullptr before its object is freed. SyncSurfaceSelection and UpdateActions read selection_ and
// therefore come after it.
void TDesignerWindow::SelectObject(vcl::TPersistent* object) {
  selection_ = object;
  inspector_->Inspect(object, Describe(object));
  SyncSurfaceSelection();
  UpdateActions();
}

// Accepts only a component owned directly by the form and otherwise climbs on. The form itself
// gives null, which keeps it from being cut, copied or deleted.
vcl::TComponent* TDesignerWindow::SelectedComponent() const {
  // The selection, or the component that holds it (the tree a selected item belongs to, say).
  for (vcl::TPersistent* p = selection_; p != nullptr && root_ != nullptr; p = p->GetOwner()) {
    auto* c = dynamic_cast<vcl::TComponent*>(p);
    if (c != nullptr && c->GetComponentOwner() == root_.get()) return c;
  }
  return nullptr;
}

void TDesignerWindow::SyncSurfaceSelection() {
  vcl::TComponent* holder = SelectedComponent();
  // Without the flag, highlighting the icon would call SurfaceSelectionChanged, which would select
  // the component and so lose a selected object inside it, such as a tree item.
  syncing_ = true;
  QListWidgetItem* item = SurfaceItem(holder);
  if (item != nullptr) {
    surface_->setCurrentItem(item);
  } else {
    surface_->clearSelection();
  }
  syncing_ = false;
}

void TDesignerWindow::SurfaceSelectionChanged() {
  if (syncing_) return;
  const QList<QListWidgetItem*> chosen = surface_->selectedItems();
  // No selected icon stands for the form itself.
  SelectObject(chosen.isEmpty() ? root_.get() : ComponentOf(chosen.front()));
}

bool TDesignerWindow::Select(const std::string& what) {
  // "RootCollection1:0.1" splits into the name RootCollection1 and the path 0.1. Without a colon,
  // find gives npos and substr takes the whole string.
  const size_t colon = what.find(':');
  const std::string name = what.substr(0, colon);
  // The form is compared separately because FindComponent looks among the components it owns.
  vcl::TComponent* c =
      vcl::SameText(root_->GetName(), name) ? root_.get() : root_->FindComponent(name);
  if (c == nullptr) return false;
  SelectObject(c);
  if (colon == std::string::npos) return true;
  // The window the dialog opened is the application's newest; its tree view shows the items.
  const int before = vcl::Application().ComponentCount();
  // An unchanged count means that no new window was added to the application, so there is no tree
  // to search. The component stays selected even when this or a later step returns false.
  if (!inspector_->EditFirstDialog() || vcl::Application().ComponentCount() == before) return false;
  vcl::TComponent* window =
      vcl::Application().GetComponent(vcl::Application().ComponentCount() - 1);
  vcl::TTreeView* tree = nullptr;
  for (int i = 0; i < window->ComponentCount() && tree == nullptr; ++i)
    tree = dynamic_cast<vcl::TTreeView*>(window->GetComponent(i));
  if (tree == nullptr) return false;
  vcl::TTreeNode* node = nullptr;
  const std::string path = what.substr(colon + 1);
  // For "0.1" the first round reads 0 and sets start to 2; the second reads 1 and sets start to 4,
  // past the size of 3, which ends the loop. Because of <=, an empty path or a trailing dot still
  // gets a round, in which stoi throws on the empty piece and the result is false.
  for (size_t start = 0; start <= path.size();) {
    const size_t dot = std::min(path.find('.', start), path.size());
    int index = -1;
    try {
      index = std::stoi(path.substr(start, dot - start));
    } catch (const std::exception&) {
      return false;
    }
    vcl::TTreeNode* next = nullptr;
    if (node != nullptr) {
      next = node->GetItem(index);
    } else {
      // The first index counts top-level nodes only. The && raises seen just for nodes without a
      // parent, so index 1 passes over the first such node and takes the second, whatever lies
      // between them.
      int seen = 0;
      vcl::TTreeNodes* nodes = tree->GetItems();
      for (int i = 0; i < nodes->Count() && next == nullptr; ++i)
        if (nodes->GetItem(i)->GetParent() == nullptr && seen++ == index) next = nodes->GetItem(i);
    }
    if (next == nullptr) return false;
    // The parent is opened once the child is known to exist, so that the selected node can be
    // seen.
    if (node != nullptr) node->SetExpanded(true);
    node = next;
    start = dot + 1;
  }
  tree->SetSelected(node);
  return true;
}

// ---- The form on the surface -----------------------------------------------------------------

void TDesignerWindow::SyncSurface() {
  std::vector<vcl::TComponent*> shown;
  for (int i = 0; i < root_->ComponentCount(); ++i)
    if (!root_->GetComponent(i)->HasParent()) shown.push_back(root_->GetComponent(i));
  // When the same components stand in the same order, the items are kept and just their texts
  // updated; otherwise the list is rebuilt. Addresses are enough for the test, because Replace and
  // Restore get a new form that was built while the old one was alive, so the two cannot share an
  // address.
  bool same = surface_->count() == static_cast<int>(shown.size());
  for (int i = 0; same && i < surface_->count(); ++i)
    same = ComponentOf(surface_->item(i)) == shown[static_cast<size_t>(i)];
  // clear and setText raise signals that would otherwise be taken for the user selecting the form
  // or renaming a component.
  syncing_ = true;
  if (!same) {
    surface_->clear();
    for (vcl::TComponent* c : shown) {
      // Each class has its glyph drawn once; later rebuilds take the icon from icons_.
      auto [it, fresh] = icons_.try_emplace(c->ClassType());
      if (fresh) it->second = QIcon(QPixmap::fromImage(ComponentGlyph(c->ClassType())));
      auto* item = new QListWidgetItem(it->second, ToQt(c->GetName()));
      item->setData(kComponentRole, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
      item->setToolTip(ToQt(c->ClassName()));
      // List items are not editable by default, and renaming on the surface needs it.
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      surface_->addItem(item);
    }
  } else {
    for (int i = 0; i < surface_->count(); ++i)
      if (surface_->item(i)->text() != ToQt(shown[static_cast<size_t>(i)]->GetName()))
        surface_->item(i)->setText(ToQt(shown[static_cast<size_t>(i)]->GetName()));
  }
  surfaceCaption_->setText(ToQt(root_->GetName() + ": " + root_->ClassName()));
  // Cleared before the call, because SyncSurfaceSelection sets and clears the flag itself.
  syncing_ = false;
  SyncSurfaceSelection();
}

void TDesignerWindow::SurfaceItemChanged(QListWidgetItem* item) {
  if (syncing_) return;
  vcl::TComponent* c = ComponentOf(item);
  // The signal comes for other changes to an item too, so only a text that differs from the
  // component's name counts as a rename.
  if (c == nullptr || FromQt(item->text()) == c->GetName()) return;
  try {
    const std::string name = FromQt(item->text());
    if (name.empty()) throw vcl::EComponentError(vcl::Format(vcl::res::SInvalidName, name));
    c->SetName(name);
  } catch (...) {
    // This runs inside Qt's event handling, which exceptions must not cross, so each one is caught
    // and shown, and the item gets the component's name back.
    ShowFailure(std::current_exception(), this);
    syncing_ = true;
    item->setText(ToQt(c->GetName()));
    syncing_ = false;
    return;
  }
  FormModified();
  // Selecting again renews the inspector's caption, which contains the name; FormModified
  // refreshes only the values.
  SelectObject(c);
}

// The rename for callers outside the surface: errors go to the application's handler, and the
// return value tells whether the name was taken. The inspector's caption is renewed only if this
// very component is selected.
bool TDesignerWindow::RenameComponent(vcl::TComponent* component, const std::string& name) {
  try {
    if (name.empty()) throw vcl::EComponentError(vcl::Format(vcl::res::SInvalidName, name));
    component->SetName(name);
  } catch (const std::exception& e) {
    vcl::Application().HandleException(e);
    return false;
  }
  FormModified();
  if (selection_ == component) SelectObject(component);
  return true;
}

// ---- Changes and undo ------------------------------------------------------------------------

std::string TDesignerWindow::Snapshot() const {
  // Undo steps and saved_ are compared as plain strings, and Restore parses them back into a form.
  // Streaming may throw.
  return FormToBytes(root_.get(), TFormFormat::Binary);
}

void TDesignerWindow::FormModified() {
  modified_ = true;
  SyncSurface();
  inspector_->RefreshValues();
  try {
    std::string now = Snapshot();
    // A call that changed nothing adds no step and keeps the redo list: with A, B in undo_,
    // another B is dropped, while C gives A, B, C. A real change clears redo_, whose snapshots
    // followed from a state that has been left.
    if (undo_.empty() || now != undo_.back()) {
      undo_.push_back(std::move(now));
      redo_.clear();
    }
  } catch (const std::exception& e) {  // a form that does not stream cannot be undone
    vcl::Application().HandleException(e);
  }
  UpdateTitle();
  UpdateActions();
}

// Builds a new form from the snapshot, so old component pointers do not survive it; the selection
// is carried over by name and falls back to the form. Parsing comes before any change, so a
// snapshot that cannot be read leaves the form in place.
void TDesignerWindow::Restore(const std::string& snapshot) {
  std::string selected;
  if (vcl::TComponent* c = SelectedComponent()) selected = c->GetName();
  std::unique_ptr<TDataModule> fresh;
  try {
    fresh = ParseForm(snapshot);
  } catch (const std::exception& e) {
    vcl::Application().HandleException(e);
    return;
  }
  // Takes the selection and the inspector off the old form before it is destroyed.
  SelectObject(nullptr);
  // After the swap root_ is already the new form, so whatever the old components trigger as they
  // go finds a complete one through the designer.
  root_.swap(fresh);
  fresh.reset();  // the form as it was: the editor windows on its trees close
  SyncSurface();
  vcl::TComponent* again = selected.empty() ? nullptr : root_->FindComponent(selected);
  SelectObject(again != nullptr ? again : root_.get());
  // Compared with the saved snapshot, so undoing back to the saved state removes the "*" from the
  // title.
  modified_ = snapshot != saved_;
  UpdateTitle();
  UpdateActions();
}

bool TDesignerWindow::Undo() {
  if (!CanUndo()) return false;
  // With A, B, C in undo_, C moves to redo_ and B, now last, is restored. CanUndo asks for two
  // entries because the last one is the current state.
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  Restore(undo_.back());
  return true;
}

bool TDesignerWindow::Redo() {
  if (!CanRedo()) return false;
  // The reverse of Undo: the snapshot moves back to the end of undo_ and is restored from there.
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  Restore(undo_.back());
  return true;
}

// ---- Components ------------------------------------------------------------------------------

void TDesignerWindow::Fail(const std::string& what, const std::exception& e) {
  vcl::Application().MessageBox(what + ":\n" + e.what(), kProduct, vcl::MB_OK | vcl::MB_ICONERROR);
}

vcl::TComponent* TDesignerWindow::AddComponent(vcl::TClass cls) {
  vcl::TComponent* c = nullptr;
  try {
    c = designer_->CreateComponent(cls, nullptr);
  } catch (const std::exception& e) {
    // cls may be null, hence the general word in the message.
    Fail("Cannot add a " + (cls != nullptr ? cls->ClassName() : std::string("component")), e);
    return nullptr;
  }
  SelectObject(c);
  return c;
}

bool TDesignerWindow::CopySelection() {
  vcl::TComponent* c = SelectedComponent();
  if (c == nullptr) return false;
  try {
    QGuiApplication::clipboard()->setText(ToQt(ComponentToText(c)));
  } catch (const std::exception& e) {
    Fail("Cannot copy " + c->GetName(), e);
    return false;
  }
  return true;
}

// Deletes only after a successful copy, so a failed one loses nothing.
bool TDesignerWindow::CutSelection() { return CopySelection() && DeleteSelection(); }

vcl::TComponent* TDesignerWindow::Paste() {
  std::unique_ptr<vcl::TComponent> c;
  try {
    c = ComponentFromText(FromQt(QGuiApplication::clipboard()->text()));
    const std::string& name = c->GetName();
    // A copy pasted into its own form meets its original's name and gets a new one; after a cut
    // the name is free again and is kept. The form's own name counts as taken too.
    if (name.empty() || root_->FindComponent(name) != nullptr ||
        vcl::SameText(root_->GetName(), name))
      c->SetName(designer_->UniqueName(c->ClassName()));
    root_->InsertComponent(c.get());
  } catch (const std::exception& e) {
    Fail("The clipboard holds no component to paste", e);
    return nullptr;
  }
  // From InsertComponent on the form owns the component, so the unique_ptr must give it up or it
  // would be deleted twice. A throw before this point still frees it.
  vcl::TComponent* pasted = c.release();
  pasted->SetDesigning(true);
  // Comes before SelectObject, so that the icon to highlight already exists.
  FormModified();
  SelectObject(pasted);
  return pasted;
}

bool TDesignerWindow::DeleteSelection() {
  vcl::TComponent* c = SelectedComponent();
  if (c == nullptr) return false;
  try {
    designer_->DeleteComponent(c);
  } catch (const std::exception& e) {
    Fail("Cannot delete " + c->GetName(), e);
    return false;
  }
  // The deleted component can no longer be selected, so the form takes its place.
  SelectObject(root_.get());
  return true;
}

// ---- Files -----------------------------------------------------------------------------------

void TDesignerWindow::Replace(std::unique_ptr<TDataModule> root, const std::string& fileName) {
  // Must precede the assignment below, which destroys the old form and everything the selection
  // could point to.
  SelectObject(nullptr);
  root_ = std::move(root);
  fileName_ = fileName;
  SyncSurface();
  // The history starts with a single snapshot, so Undo is unavailable, and the same bytes count as
  // the saved state.
  undo_ = {Snapshot()};
  redo_.clear();
  saved_ = undo_.back();
  modified_ = false;
  SelectObject(root_.get());
  UpdateTitle();
  UpdateActions();
}

// True means the caller may go on and drop the form. Yes returns the result of Save, so cancelling
// the file dialog there also stops the caller, and any answer other than Yes or No counts as
// Cancel.
bool TDesignerWindow::ConfirmDiscard() {
  if (!modified_) return true;
  const std::string name =
      fileName_.empty() ? std::string("Untitled") : FromQt(QFileInfo(ToQt(fileName_)).fileName());
  switch (vcl::Application().MessageBox("Save changes to " + name + "?", kProduct,
                                        vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION)) {
    case vcl::IDYES:
      return Save();
    case vcl::IDNO:
      return true;
    default:
      return false;
  }
}

bool TDesignerWindow::NewForm() {
  if (!ConfirmDiscard()) return false;
  Replace(EmptyForm(), "");
  return true;
}

bool TDesignerWindow::OpenFile(const std::string& fileName) {
  std::unique_ptr<TDataModule> root;
  try {
    // The file is read before the question is asked: one that cannot be read leaves the current
    // form alone and asks nothing.
    root = ReadFormFile(fileName);
  } catch (const std::exception& e) {
    Fail("Cannot open " + fileName, e);
    return false;
  }
  if (!ConfirmDiscard()) return false;
  Replace(std::move(root), fileName);
  Remember(fileName);
  return true;
}

bool TDesignerWindow::SaveFile(const std::string& fileName) {
  try {
    // The name, the changed flag and the recent files are updated only once both steps have
    // succeeded. The undo history stays, so undoing past a save marks the form changed again.
    WriteFormFile(fileName, root_.get());
    saved_ = Snapshot();
  } catch (const std::exception& e) {
    Fail("Cannot save " + fileName, e);
    return false;
  }
  fileName_ = fileName;
  modified_ = false;
  Remember(fileName);
  UpdateTitle();
  return true;
}

bool TDesignerWindow::Save() { return fileName_.empty() ? SaveAs() : SaveFile(fileName_); }

bool TDesignerWindow::SaveAs() {
  if (!ChooseFile) return false;
  std::string path = ChooseFile(true);
  if (path.empty()) return false;
  // A name without an extension gets one: "main" becomes "main.form", while "main.txt" stays as it
  // is.
  if (QFileInfo(ToQt(path)).suffix().isEmpty()) path += ".form";
  return SaveFile(path);
}

void TDesignerWindow::Remember(const std::string& fileName) {
  if (settings_ == nullptr) return;
  // Stored as an absolute path, so the entry still works from another working directory.
  settings_->AddRecentFile(FromQt(QFileInfo(ToQt(fileName)).absoluteFilePath()));
  try {
    settings_->Save();
  } catch (const std::exception& e) {
    // Only reported: the form has already been opened or saved by then.
    Fail("Cannot keep the recent files in " + settings_->FileName(), e);
  }
  RebuildRecentMenu();
}

void TDesignerWindow::RebuildRecentMenu() {
  recentMenu_->clear();
  const std::vector<std::string> recent =
      settings_ != nullptr ? settings_->RecentFiles() : std::vector<std::string>();
  for (size_t i = 0; i < recent.size(); ++i) {
    // The first entry reads "&1" and its path, which makes the digit its access key.
    QAction* a = recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(ToQt(recent[i])));
    const std::string& path = recent[i];
    // The lambda copies the string, since recent ends with this function.
    QObject::connect(a, &QAction::triggered, this, [this, path] { OpenFile(path); });
  }
  if (recent.empty()) recentMenu_->addAction("(none)")->setEnabled(false);
}

// ---- Window ----------------------------------------------------------------------------------

void TDesignerWindow::UpdateTitle() {
  // Shows the file name without its folder, then "*" if there are changes, then kProduct.
  const QString name =
      fileName_.empty() ? QString("Untitled") : QFileInfo(ToQt(fileName_)).fileName();
  setWindowTitle(name + (modified_ ? "*" : "") + " - " + kProduct);
}

void TDesignerWindow::UpdateActions() {
  // Until BuildMenus has run, operator[] below would insert null actions and call through them.
  // For the same reason the names used here must match those given there.
  if (actions_.empty()) return;
  const bool component = SelectedComponent() != nullptr;
  actions_["undo"]->setEnabled(CanUndo());
  actions_["redo"]->setEnabled(CanRedo());
  for (const char* name : {"cut", "copy", "delete", "rename"})
    actions_[name]->setEnabled(component);
}

void TDesignerWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open. OnClosed runs only after the close is accepted.
  if (!ConfirmDiscard()) {
    event->ignore();
    return;
  }
  event->accept();
  if (OnClosed) OnClosed();
}

}  // namespace designer
