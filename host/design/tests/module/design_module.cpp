// Stands in for a package: an editor class and a component class that live in this module, and
// a Register that uses them the ways a package does. The host comes from the test program.
#include "vcl/dsgnintf.h"

namespace design_module {

class TModuleEditor : public vcl::TPropertyEditor {
  VCL_CLASS(TModuleEditor, vcl::TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
};

class TModuleWidget : public vcl::TComponent {
  VCL_CLASS(TModuleWidget, vcl::TComponent)
 public:
  using TComponent::TComponent;
};

VCL_PUBLISHED(TModuleEditor)
VCL_PUBLISHED(TModuleWidget)

}  // namespace design_module

// What the module registered with, and its own classes.
struct TDesignModuleUse {
  vcl::PTypeInfo Type;        // a property type of the program's
  vcl::TClass Component;      // a component class of the program's
  vcl::TClass Editor;         // an editor class of the program's
  vcl::TClass ModuleEditor;   // out: TModuleEditor
  vcl::TClass ModuleWidget;   // out: TModuleWidget
  vcl::PTypeInfo WidgetType;  // out: the type of TModuleWidget properties
  const char* SharedPage;     // a page that the program also uses
};

// Registers TModuleEditor for use.Type on use.Component, use.Editor for use.Type on
// TModuleWidget and for TModuleWidget properties, and TModuleWidget on the page "Module Only"
// and on use.SharedPage.
extern "C" __attribute__((visibility("default"))) void DesignModuleRegister(TDesignModuleUse* use) {
  using design_module::TModuleEditor;
  using design_module::TModuleWidget;
  use->ModuleEditor = TModuleEditor::StaticClass();
  use->ModuleWidget = TModuleWidget::StaticClass();
  use->WidgetType = vcl::TypeInfoOf<TModuleWidget*>();
  vcl::RegisterPropertyEditor(use->Type, use->Component, "", use->ModuleEditor);
  vcl::RegisterPropertyEditor(use->Type, use->ModuleWidget, "", use->Editor);
  vcl::RegisterPropertyEditor(use->WidgetType, nullptr, "", use->Editor);
  vcl::RegisterComponents("Module Only", {use->ModuleWidget});
  vcl::RegisterComponents(use->SharedPage, {use->ModuleWidget});
}
