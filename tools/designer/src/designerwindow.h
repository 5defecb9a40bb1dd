// The designer's main window: the component palette, the form being designed (a data module
// of non-visual components shown as icons) and the object inspector, with the file, undo and
// clipboard commands.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datamodule.h"
#include "vcl/designintf.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTabWidget;
class QToolButton;
class QAction;

namespace designer {

class TObjectInspector;
class TSettings;
class TFormDesigner;

class TDesignerWindow : public QMainWindow {
 public:
  // settings (may be nullptr) receives the recent files and is saved when they change.
  explicit TDesignerWindow(TSettings* settings, QWidget* parent = nullptr);
  ~TDesignerWindow() override;

  // The designer property editors are given: Modified marks the form changed (the title gets
  // "*", undo takes a snapshot, quitting asks to save), SelectComponent makes an object (a
  // component, the form, or any persistent object such as a tree item) current in the
  // inspector; GetRoot, UniqueName, CreateComponent and DeleteComponent work on the form. It
  // outlives the window and does nothing once the window is gone.
  vcl::IFormDesignerRef Designer() const;
  TDataModule* Root() const noexcept { return root_.get(); }
  vcl::TPersistent* Selection() const noexcept { return selection_; }
  void SelectObject(vcl::TPersistent* object);
  // Selects the component named name (the form for its own name); with name:path (as
  // "RootCollection1:0.1") also opens the component's first dialog property (its tree editor
  // window) and selects the node at index path in that window's tree. False when there is no
  // such thing.
  bool Select(const std::string& what);

  TObjectInspector* Inspector() const noexcept { return inspector_; }
  QTabWidget* Palette() const noexcept { return palette_; }
  QToolButton* PaletteButton(const std::string& className) const;
  QListWidget* Surface() const noexcept { return surface_; }
  QListWidgetItem* SurfaceItem(const vcl::TComponent* component) const;
  QAction* Action(const std::string& name) const;  // "undo", "save", ... (object names)
  QMenu* RecentMenu() const noexcept { return recentMenu_; }

  const std::string& FileName() const noexcept { return fileName_; }
  bool IsModified() const noexcept { return modified_; }

  // ---- Commands, as the menus and the palette run them; failures are reported with the
  // host's message box and change nothing.
  bool NewForm();
  bool OpenFile(const std::string& fileName);
  bool Save();
  bool SaveAs();
  bool SaveFile(const std::string& fileName);
  bool Undo();
  bool Redo();
  bool CanUndo() const noexcept { return undo_.size() > 1; }
  bool CanRedo() const noexcept { return !redo_.empty(); }
  // A new component of cls on the form, named uniquely and selected (a palette button's click).
  vcl::TComponent* AddComponent(vcl::TClass cls);
  // Copy, cut, delete and rename act on the selected component, or on the component that holds
  // the selection (the TRootCollection of a selected tree item).
  bool CopySelection();
  bool CutSelection();
  vcl::TComponent* Paste();
  bool DeleteSelection();
  bool RenameComponent(vcl::TComponent* component, const std::string& name);
  // Asks whether to save a changed form: false when the answer is Cancel or saving failed.
  bool ConfirmDiscard();

  // What the window tells itself when the form changed (IFormDesigner::Modified).
  void FormModified();

  // The file dialog of Open (save false) and Save As (save true); an empty answer cancels.
  std::function<std::string(bool save)> ChooseFile;
  // Called once the window accepted to close.
  std::function<void()> OnClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildPalette();
  void Replace(std::unique_ptr<TDataModule> root, const std::string& fileName);
  void SyncSurface();
  void SyncSurfaceSelection();
  void SurfaceSelectionChanged();
  void SurfaceItemChanged(QListWidgetItem* item);
  void UpdateTitle();
  void UpdateActions();
  void RebuildRecentMenu();
  void Remember(const std::string& fileName);
  std::string Snapshot() const;
  void Restore(const std::string& snapshot);
  vcl::TComponent* SelectedComponent() const;
  std::string Describe(vcl::TPersistent* object) const;
  void Fail(const std::string& what, const std::exception& e);

  TSettings* settings_;
  std::shared_ptr<TFormDesigner> designer_;
  std::unique_ptr<TDataModule> root_;
  vcl::TPersistent* selection_ = nullptr;
  std::string fileName_;
  bool modified_ = false;
  std::vector<std::string> undo_;  // snapshots; the last is the form as it is
  std::vector<std::string> redo_;
  std::string saved_;  // the snapshot of the form as last saved or opened
  bool syncing_ = false;

  QTabWidget* palette_ = nullptr;
  QListWidget* surface_ = nullptr;
  QLabel* surfaceCaption_ = nullptr;
  TObjectInspector* inspector_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  std::map<std::string, QAction*> actions_;
  std::map<vcl::TClass, QIcon> icons_;
};

}  // namespace designer
