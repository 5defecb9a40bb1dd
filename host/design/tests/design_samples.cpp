/*
 * Publishes sample classes with properties of many kinds and offers helpers that collect what
 * property editors report. The editor interface delivers its results through callbacks; the
 * helpers gather them into vectors that tests can count and compare.
 */
#include "design_samples.h"

namespace sample {

namespace {
// With this table an integer editor shows 255 as "clRed" and 0 as "clBlack"; a value such as 5
// stays a number.
const vcl::TIdentMapEntry kColours[] = {{0xFF, "clRed"}, {0, "clBlack"}};
}

// TStranger repeats the names Count, Title and Big from TWidget. When both are selected, only
// these can be matched by name, and their types must agree as well.
VCL_PUBLISHED(TPart, vcl::Prop("Weight", &TPart::Weight), vcl::Prop("Label", &TPart::Label))
VCL_PUBLISHED(TWidget, vcl::Prop("Count", &TWidget::Count), vcl::Prop("Small", &TWidget::Small),
              vcl::Prop("Big", &TWidget::Big), vcl::Prop("Huge", &TWidget::Huge),
              vcl::Prop("Colour", &TWidget::Colour).Idents(kColours),
              vcl::Prop("Letter", &TWidget::Letter), vcl::Prop("Shade", &TWidget::Shade),
              vcl::Prop("Flag", &TWidget::Flag), vcl::Prop("Shades", &TWidget::Shades),
              vcl::Prop("Single", &TWidget::Single), vcl::Prop("Ratio", &TWidget::Ratio),
              vcl::Prop("Ext", &TWidget::Ext), vcl::Prop("Comp", &TWidget::Comp),
              vcl::Prop("Money", &TWidget::Money), vcl::Prop("Title", &TWidget::Title),
              vcl::Prop("Short", &TWidget::Short), vcl::Prop("Buddy", &TWidget::Buddy),
              vcl::Prop("OnPing", &TWidget::OnPing), vcl::Prop("Part", &TWidget::GetPart),
              vcl::Prop("Area", &TWidget::GetArea))
VCL_PUBLISHED(TStranger, vcl::Prop("Count", &TStranger::Count),
              vcl::Prop("Title", &TStranger::Title), vcl::Prop("Big", &TStranger::Big))

}  // namespace sample

namespace design_test {

// The editors refer to the components without owning them, so the components must outlive the
// result.
std::vector<std::unique_ptr<vcl::TPropertyEditor>> EditorsOf(
    const std::vector<vcl::TPersistent*>& components, const vcl::IFormDesignerRef& designer) {
  std::vector<std::unique_ptr<vcl::TPropertyEditor>> out;
  vcl::GetComponentProperties(components, designer, [&](std::unique_ptr<vcl::TPropertyEditor> e) {
    out.push_back(std::move(e));
  });
  return out;
}

// Names keep the order of the editors, so a test can check both at once.
std::vector<std::string> NamesOf(const std::vector<std::unique_ptr<vcl::TPropertyEditor>>& eds) {
  std::vector<std::string> names;
  for (const auto& e : eds) names.push_back(e->GetName());
  return names;
}

// Empty for an editor that does not override GetProperties.
std::vector<std::unique_ptr<vcl::TPropertyEditor>> SubEditors(vcl::TPropertyEditor& editor) {
  std::vector<std::unique_ptr<vcl::TPropertyEditor>> out;
  editor.GetProperties(
      [&](std::unique_ptr<vcl::TPropertyEditor> e) { out.push_back(std::move(e)); });
  return out;
}

// Values come in the order the editor gives them; no sorting is applied, even if its attributes
// ask for it.
std::vector<std::string> ValuesOf(vcl::TPropertyEditor& editor) {
  std::vector<std::string> values;
  editor.GetValues([&](const std::string& v) { values.push_back(v); });
  return values;
}

}  // namespace design_test
