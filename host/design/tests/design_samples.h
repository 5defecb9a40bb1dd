// Classes the design tests inspect, and a designer that records what editors tell it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/component.h"
#include "vcl/designintf.h"
#include "vcl/dsgnintf.h"
#include "vcl/typinfo.h"

namespace sample {

VCL_ENUM(TShade, shLight, shDark, shDeep);
VCL_SET(TShades, TShade);

class TPart : public vcl::TPersistent {
  VCL_CLASS(TPart, vcl::TPersistent)
 public:
  int32_t Weight = 0;
  std::string Label;
};

// A published property of every kind the host's editors handle, and a few they do not.
class TWidget : public vcl::TComponent {
  VCL_CLASS(TWidget, vcl::TComponent)
 public:
  explicit TWidget(vcl::TComponent* owner) : TComponent(owner), part_(std::make_unique<TPart>()) {}

  int32_t Count = 0;
  int16_t Small = 0;
  uint32_t Big = 0;
  int64_t Huge = 0;
  int32_t Colour = 0;  // with value names
  char Letter = 'a';
  TShade Shade = shLight;
  bool Flag = false;
  TShades Shades;
  float Single = 0;
  double Ratio = 0;
  long double Ext = 0;
  vcl::TComp Comp;
  vcl::TCurrency Money;
  std::string Title;
  vcl::TShortString Short;
  TWidget* Buddy = nullptr;
  vcl::TNotifyEvent OnPing;

  TPart* GetPart() const { return part_.get(); }
  int32_t GetArea() const { return 42; }  // read-only

 private:
  std::unique_ptr<TPart> part_;
};

// Shares Count and Tag with TWidget; its Title has another kind, its Big another integer type.
class TStranger : public vcl::TComponent {
  VCL_CLASS(TStranger, vcl::TComponent)
 public:
  using TComponent::TComponent;
  int32_t Count = 0;
  int32_t Title = 0;
  int32_t Big = 0;
};

}  // namespace sample

namespace design_test {

class TTestDesigner : public vcl::IFormDesigner {
 public:
  explicit TTestDesigner(vcl::TComponent* root = nullptr) : root_(root) {}
  void Modified() override { ++modified; }
  void SelectComponent(vcl::TPersistent* instance) override { selection = instance; }
  vcl::TPersistent* GetSelection() const override { return selection; }
  vcl::TComponent* GetRoot() const override { return root_; }

  int modified = 0;
  vcl::TPersistent* selection = nullptr;

 private:
  vcl::TComponent* root_;
};

// The editors GetComponentProperties yields, by name.
std::vector<std::unique_ptr<vcl::TPropertyEditor>> EditorsOf(
    const std::vector<vcl::TPersistent*>& components, const vcl::IFormDesignerRef& designer);
std::vector<std::string> NamesOf(const std::vector<std::unique_ptr<vcl::TPropertyEditor>>& eds);
// The editor's sub-property editors.
std::vector<std::unique_ptr<vcl::TPropertyEditor>> SubEditors(vcl::TPropertyEditor& editor);
// Everything an editor's GetValues lists.
std::vector<std::string> ValuesOf(vcl::TPropertyEditor& editor);

}  // namespace design_test
