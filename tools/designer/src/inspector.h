// The object inspector: the published properties of the selected object, by name, with their
// values from the registered property editors, edited in place.
#pragma once

#include <QWidget>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vcl/dsgnintf.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace designer {

class TInspectorTree;

// One row per property editor: its name and value. A row whose editor has paSubProperties
// expands into its sub-properties (GetProperties, made on first expansion). Making a row
// current opens its value for editing: a line for text (SetValue when Return is pressed or the
// value loses the focus), a drop-down list of GetValues for paValueList (a fixed list for
// enumerations, Booleans and set members), and a "..." button for paDialog (Edit). Text the
// editor refuses is reported with the host's message (Application().HandleException) and the
// value stays as it was.
class TObjectInspector : public QWidget {
 public:
  explicit TObjectInspector(QWidget* parent = nullptr);
  ~TObjectInspector() override;

  void SetDesigner(vcl::IFormDesignerRef designer) { designer_ = std::move(designer); }
  // Shows the properties of object (nullptr: none) under a caption naming it.
  void Inspect(vcl::TPersistent* object, const std::string& caption);
  vcl::TPersistent* Inspected() const noexcept { return object_; }
  // Reads every shown value again (after a change made anywhere).
  void RefreshValues();

  QTreeWidget* Tree() const noexcept;
  QLabel* Caption() const noexcept { return caption_; }

  // The row at a path of property names ("Style.Bold", any case), expanding the rows on the
  // way; nullptr when there is none.
  QTreeWidgetItem* FindRow(const std::string& path);
  vcl::TPropertyEditor* EditorOf(const QTreeWidgetItem* row) const;
  // The value shown at path (empty when there is no such row).
  std::string ValueText(const std::string& path);
  // What the row's drop-down list offers, in its order (sorted for paSortList).
  std::vector<std::string> Values(const QTreeWidgetItem* row) const;

  // What typing text as the row's value does; answers whether the editor took it. A refusal is
  // reported at once, or from the event loop with reportLater (for calls from inside an editing
  // widget's signal).
  bool Commit(const QTreeWidgetItem* row, const std::string& text, bool reportLater = false);
  bool SetValueText(const std::string& path, const std::string& text);
  // What the row's "..." button does.
  void Edit(const QTreeWidgetItem* row, bool reportLater = false);
  // Edit on the first row with paDialog (what a double click on a component does); false when
  // there is none.
  bool EditFirstDialog();

 private:
  void AddRow(QTreeWidgetItem* parent, std::unique_ptr<vcl::TPropertyEditor> editor);
  void Expand(QTreeWidgetItem* row);
  void Clear();
  void Report(const std::exception_ptr& error, bool later);
  // While an editor runs, a new object to show waits until it returns: the editor must live.
  void Done();

  QLabel* caption_;
  TInspectorTree* tree_;
  vcl::IFormDesignerRef designer_;
  vcl::TPersistent* object_ = nullptr;
  int busy_ = 0;
  bool pending_ = false;
  vcl::TPersistent* pendingObject_ = nullptr;
  std::string pendingCaption_;
  std::unordered_map<const QTreeWidgetItem*, std::unique_ptr<vcl::TPropertyEditor>> editors_;
};

// Shows a failure through the application's handler: at once, or, with a context, later from
// the event loop (for failures met inside a widget's own signal, where a modal box would run
// inside the widget's event handling).
void ShowFailure(const std::exception_ptr& error, QObject* later = nullptr);

}  // namespace designer
