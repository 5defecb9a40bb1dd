// Panels and section headers.
#pragma once

#include <memory>
#include <vector>

#include "vcl/controls.h"
#include "vcl/strings.h"

class QHeaderView;

namespace vcl {

VCL_ENUM(TPanelBevel, bvNone, bvLowered, bvRaised, bvSpace);

// A raised area that holds other controls and shows its caption in the middle.
class TPanel : public TWinControl {
  VCL_CLASS(TPanel, TWinControl)
 public:
  explicit TPanel(TComponent* owner);
  TPanelBevel GetBevelOuter() const noexcept { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel bevel);

 protected:
  void TextChanged() override;

 private:
  class TView;
  TPanelBevel bevelOuter_ = bvRaised;
};

// The user finished resizing section `section` to `width` pixels.
VCL_EVENT(TSectionEvent, void(TObject* Sender, int32_t ASection, int32_t AWidth));

// A row of sized sections (column titles). Sections holds their texts; SectionWidth their
// widths (stored as the defined property "Widths"). OnSized runs once when the user lets go of
// a section's edge, not on every move.
class THeader : public TWinControl {
  VCL_CLASS(THeader, TWinControl)
 public:
  explicit THeader(TComponent* owner);
  ~THeader() override;

  TStrings* GetSections() const noexcept { return sections_.get(); }
  void SetSections(TStrings* sections);
  int32_t GetSectionWidth(int index) const;  // EListError outside the sections
  void SetSectionWidth(int index, int32_t width);
  TSectionEvent OnSized;

  void DefineProperties(TFiler* filer) override;
  void ChangeScale(int num, int den) override;

 private:
  class TView;
  QHeaderView* View() const;
  void SectionsChanged();
  void Resized(int section, int width);
  void Released();

  std::unique_ptr<TStringList> sections_;
  std::vector<int32_t> widths_;
  bool pushing_ = false;
  int pendingSection_ = -1;
};

}  // namespace vcl
