// Panels and section headers.
#pragma once

#include <memory>
#include <vector>

#include "vcl/controls.h"
#include "vcl/strings.h"

class QHeaderView;

namespace vcl {

// The edge of a panel: none, sunken, raised, or flat space.
VCL_ENUM(TPanelBevel, bvNone, bvLowered, bvRaised, bvSpace);

// A raised area that holds other controls and shows its caption in the middle.
class TPanel : public TWinControl {
  VCL_CLASS(TPanel, TWinControl)
 public:
  explicit TPanel(TComponent* owner);  // 185 x 41, raised, owned by owner (may be nullptr)
  // The outer edge (bvRaised at first).
  //@{
  TPanelBevel GetBevelOuter() const noexcept { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel bevel);
  //@}

 protected:
  void TextChanged() override;  // repaints the caption

 private:
  class TView;
  TPanelBevel bevelOuter_ = bvRaised;
};

// The user finished resizing section ASection (from 0) to AWidth pixels.
VCL_EVENT(TSectionEvent, void(TObject* Sender, int32_t ASection, int32_t AWidth));

// A row of sized sections (column titles). Sections holds their texts; SectionWidth their
// widths (stored as the defined property "Widths"). OnSized runs once when the user lets go of
// a section's edge, not on every move.
class THeader : public TWinControl {
  VCL_CLASS(THeader, TWinControl)
 public:
  explicit THeader(TComponent* owner);  // without sections, owned by owner (may be nullptr)
  ~THeader() override;

  // The sections' texts, owned by the header; SetSections copies sections' strings. A new
  // section gets the default width.
  //@{
  TStrings* GetSections() const noexcept { return sections_.get(); }
  void SetSections(TStrings* sections);
  //@}
  // A section's width in pixels (negative is taken as 0); EListError outside the sections.
  //@{
  int32_t GetSectionWidth(int index) const;
  void SetSectionWidth(int index, int32_t width);
  //@}
  TSectionEvent OnSized;  // the user finished resizing a section

  void DefineProperties(TFiler* filer) override;  // adds "Widths", the sections' widths
  void ChangeScale(int num, int den) override;    // the widths scale too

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
