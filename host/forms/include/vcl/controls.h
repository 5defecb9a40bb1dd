// TControl and TWinControl: host controls over Qt widgets.
//
// A control owns its widget; the control's published properties are the truth (they are what a
// stored layout sets) and are pushed to the widget. Qt signals reach application code only as
// the control's events, run through Fire so that an exception leaving a handler goes to the
// application's handling and the window stays usable.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/application.h"
#include "vcl/component.h"
#include "vcl/graphics.h"
#include "vcl/typinfo.h"

#include <QWidget>

namespace vcl {

VCL_EXCEPTION(EInvalidOperation, Exception);  // a control placed where it cannot be

// Order of the align engine: top, bottom, left, right, then client.
VCL_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient);

class TWinControl;

// A visible component with a position and size inside its parent control, a text and a font.
// Its owner (a TComponent) frees it; its parent (a TWinControl) shows and lays it out.
class TControl : public TComponent {
  VCL_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* owner);  // owned by owner (may be nullptr), without a parent
  ~TControl() override;

  // Position and size in pixels in the parent's client area; each setter goes through
  // SetBounds.
  //@{
  int32_t GetLeft() const noexcept { return left_; }
  void SetLeft(int32_t left) { SetBounds(left, top_, width_, height_); }
  int32_t GetTop() const noexcept { return top_; }
  void SetTop(int32_t top) { SetBounds(left_, top, width_, height_); }
  int32_t GetWidth() const noexcept { return width_; }
  void SetWidth(int32_t width) { SetBounds(left_, top_, width, height_); }
  int32_t GetHeight() const noexcept { return height_; }
  void SetHeight(int32_t height) { SetBounds(left_, top_, width_, height); }
  //@}
  // Negative sizes are taken as 0. An aligned control's parent re-aligns afterwards.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  // Where the parent's AlignControls places the control (alNone: where its bounds say); a change
  // re-aligns the parent.
  //@{
  TAlign GetAlign() const noexcept { return align_; }
  void SetAlign(TAlign align);
  //@}
  // Whether the control shows (once it has a parent); hidden controls take no aligned space.
  //@{
  bool GetVisible() const noexcept { return visible_; }
  virtual void SetVisible(bool visible);
  //@}
  // Caption and Text are the same string; a change reaches the widget through TextChanged.
  //@{
  const std::string& GetText() const noexcept { return text_; }
  void SetText(const std::string& text);
  //@}
  // The control's own font (owned by the control); SetFont copies font's properties.
  //@{
  TFont* GetFont() const noexcept { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  //@}
  // True while the control shows its parent's font; setting a font property clears it, setting
  // it copies the parent's font.
  //@{
  bool GetParentFont() const noexcept { return parentFont_; }
  void SetParentFont(bool parentFont);
  //@}
  // The control's place in its parent's Tab sequence, 0..ControlCount-1 among its siblings.
  // Setting it moves the control there (out of range: last) and renumbers the others.
  //@{
  int32_t GetTabOrder() const noexcept { return tabOrder_; }
  void SetTabOrder(int32_t order);
  //@}

  // The control holding this one, or nullptr. Setting moves the control out of its parent into
  // parent (nullptr: none); EInvalidOperation, with nothing moved, when parent is this control
  // or lies inside it.
  //@{
  TWinControl* GetParent() const noexcept { return parent_; }
  virtual void SetParent(TWinControl* parent);
  //@}
  // The Qt widget the control owns; nullptr before the derived class made it.
  QWidget* Widget() const noexcept { return widget_.data(); }

  // Controls are streamed inside their parent control.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;  // the parent control
  // Places the control in parent; EReadError when parent is no TWinControl.
  void SetParentComponent(TComponent* parent) override;
  void Loaded() override;

  // Multiplies position, size and font height by num / den (a layout scaled to the screen).
  virtual void ChangeScale(int num, int den);

 protected:
  // Takes the widget made by the derived class's constructor.
  void SetWidget(QWidget* widget);
  virtual void TextChanged();  // pushes the text to the widget (default: nothing)
  virtual void FontChanged();  // pushes the font to the widget
  // The widget's geometry from Left, Top, Width and Height.
  virtual void UpdateWidgetGeometry();
  // Runs an event handler; an exception that leaves it goes to the application's handling.
  // Nothing runs once the control or its owner is being destroyed.
  template <class F>
  void Fire(F&& call) noexcept {
    if (Destroying()) return;
    try {
      call();
    } catch (const std::exception& e) {
      Application().HandleException(e);
    } catch (...) {
      Application().HandleException(Exception("Unknown exception in an event handler"));
    }
  }
  // True once the control or one of its owners is being destroyed.
  bool Destroying() const noexcept;
  // Marks the control as being destroyed, so that no handler runs while a derived class's
  // destructor takes its parts down.
  void MarkDestroying() noexcept;

 private:
  friend class TWinControl;
  void ParentFontChanged();

  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  bool visible_ = true;
  bool parentFont_ = true;
  bool copyingFont_ = false;
  int32_t tabOrder_ = -1;
  std::string text_;
  std::unique_ptr<TFont> font_;
  TWinControl* parent_ = nullptr;
  QPointer<QWidget> widget_;
};

// A control that holds other controls and lays out the aligned ones. Destroying it destroys the
// controls inside it, whoever owns them.
class TWinControl : public TControl {
  VCL_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* owner);  // owned by owner (may be nullptr), empty
  ~TWinControl() override;

  int ControlCount() const noexcept { return static_cast<int>(controls_.size()); }  // children
  TControl* GetControl(int index) const;  // EListError outside 0..Count-1
  // Places control inside this one (out of its former parent); EInvalidOperation for the
  // control itself or a control that holds this one.
  void InsertControl(TControl* control);
  // Takes control out of this one (nothing for a control that is not inside it); the others
  // re-align and are renumbered in the Tab sequence.
  void RemoveControl(TControl* control);
  // Raises EInvalidOperation when control is this one or holds it.
  void CheckCanHold(const TControl* control) const;

  // The area the aligned controls share: the whole control unless a class says otherwise.
  //@{
  virtual int32_t GetClientWidth() const { return GetWidth(); }
  virtual int32_t GetClientHeight() const { return GetHeight(); }
  //@}
  // Places the aligned controls: alTop from the top down, alBottom from the bottom up, alLeft,
  // alRight, then alClient in what is left; each group in the order of the controls.
  void AlignControls();
  // The widget children's widgets go in.
  virtual QWidget* ClientWidget() const { return Widget(); }

  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  void SetChildOrder(TComponent* child, int order) override;
  void Loaded() override;  // aligns the children and puts their Tab sequence in order
  void ChangeScale(int num, int den) override;

 protected:
  void FontChanged() override;  // also children showing the parent's font follow it
  // Numbers the children's TabOrder 0, 1, ... in its present order and applies it to the
  // widgets' focus chain.
  void UpdateTabOrder();

 private:
  // The children by TabOrder (ties in the order of the controls).
  std::vector<TControl*> TabList() const;
  // Makes list (every child once) the tab order.
  void ApplyTabList(const std::vector<TControl*>& list);

  friend class TControl;
  std::vector<TControl*> controls_;
  bool aligning_ = false;
};

}  // namespace vcl
