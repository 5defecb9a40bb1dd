// Standard controls: buttons and list boxes.
#pragma once

#include <memory>

#include "vcl/controls.h"
#include "vcl/strings.h"

class QListWidget;

namespace vcl {

// A push button showing its caption.
class TButton : public TWinControl {
  VCL_CLASS(TButton, TWinControl)
 public:
  explicit TButton(TComponent* owner);  // 75 x 25, owned by owner (may be nullptr)
  TNotifyEvent OnClick;                 // the button was pressed
  // What a press does: runs OnClick (through the application's exception handling).
  void Click();

 protected:
  void TextChanged() override;  // the caption is the button's label
};

// A list of lines; Items edits the list itself.
class TListBox : public TWinControl {
  VCL_CLASS(TListBox, TWinControl)
 public:
  explicit TListBox(TComponent* owner);  // 121 x 97, empty, owned by owner (may be nullptr)
  ~TListBox() override;

  TStrings* GetItems() const noexcept { return items_.get(); }  // the lines, owned by the box
  void SetItems(TStrings* items);                               // copies the lines
  // The selected line, or -1. Raises EListError for an index outside -1..Count-1.
  //@{
  int32_t GetItemIndex() const;
  void SetItemIndex(int32_t index);
  //@}
  // A line's height in pixels (13 at first); a height below 1 is ignored.
  //@{
  int32_t GetItemHeight() const noexcept { return itemHeight_; }
  void SetItemHeight(int32_t height);
  //@}
  TNotifyEvent OnClick;     // the user clicked a line
  TNotifyEvent OnDblClick;  // the user double-clicked the list
  // What a double click does: runs OnDblClick.
  void DblClick();

  void ChangeScale(int num, int den) override;  // the item height scales too

 private:
  class TItems;
  class TView;
  QListWidget* View() const;
  std::unique_ptr<TStrings> items_;
  int32_t itemHeight_ = 13;
};

}  // namespace vcl
