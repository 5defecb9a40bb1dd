// Standard controls: buttons and list boxes.
#pragma once

#include <memory>

#include "vcl/controls.h"
#include "vcl/strings.h"

class QListWidget;

namespace vcl {

class TButton : public TWinControl {
  VCL_CLASS(TButton, TWinControl)
 public:
  explicit TButton(TComponent* owner);
  TNotifyEvent OnClick;
  // What a press does: runs OnClick (through the application's exception handling).
  void Click();

 protected:
  void TextChanged() override;
};

// A list of lines; Items edits the list itself.
class TListBox : public TWinControl {
  VCL_CLASS(TListBox, TWinControl)
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;

  TStrings* GetItems() const noexcept { return items_.get(); }
  void SetItems(TStrings* items);  // copies the lines
  // The selected line, or -1. Raises EListError for an index outside -1..Count-1.
  int32_t GetItemIndex() const;
  void SetItemIndex(int32_t index);
  int32_t GetItemHeight() const noexcept { return itemHeight_; }
  void SetItemHeight(int32_t height);
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  // What a double click does: runs OnDblClick.
  void DblClick();

  void ChangeScale(int num, int den) override;

 private:
  class TItems;
  class TView;
  QListWidget* View() const;
  std::unique_ptr<TStrings> items_;
  int32_t itemHeight_ = 13;
};

}  // namespace vcl
