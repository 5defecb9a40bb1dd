// Design-time interface of the host: property editors, their registration and the component
// palette.
//
// An object inspector asks GetComponentProperties for an editor per published property of the
// selected components, shows each editor's GetName and GetValue, offers GetValues when the
// attributes have paValueList, expands GetProperties when they have paSubProperties, calls Edit
// for paDialog and passes typed text to SetValue. Editors are created from their class
// reference through the class factory, with TPropertyEditorArgs.
//
// Registrations are process-wide and safe from any thread. A package registers its editors and
// components from the Register procedure of each of its units; the package loader finds it
// under UnitProcName(unit, "Register") ("nodrel.Register", vcl/packages.h), and a host that
// unloads the package first calls UnregisterModuleDesign with its module handle.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vcl/designintf.h"
#include "vcl/object.h"
#include "vcl/packages.h"
#include "vcl/persistent.h"
#include "vcl/resources.h"
#include "vcl/typinfo.h"

#ifndef VCL_HOST_VERSION
#error "VCL_HOST_VERSION must be defined (5 or 4)"
#endif

namespace vcl {

// ---- Attributes -----------------------------------------------------------------------------

// What an editor tells the inspector about its property (ordinals are bit positions).
enum TPropertyAttribute : uint8_t {
  paValueList,      // GetValues lists the values the property takes
  paSubProperties,  // GetProperties yields editors of parts of the value
  paDialog,         // Edit opens a dialog
  paMultiSelect,    // shown when several components are selected
  paAutoUpdate,     // SetValue after every change of the text, not only when it is confirmed
  paSortList,       // the inspector sorts GetValues
  paReadOnly,       // the value cannot be typed
  paRevertable,     // the value can be reverted to the inherited one
#if VCL_HOST_VERSION >= 5
  paFullWidthName,          // the name takes the whole width of the inspector
  paVolatileSubProperties,  // the sub-properties change with the value
  paVCL,                    // a property of the host's own classes
  paNotNestable,            // not shown among sub-properties
#endif
};

// A set of attributes; its storage is 16 bits wide in version 5, 8 bits in version 4.
using TPropertyAttributes =
    TSet<TPropertyAttribute, std::conditional_t<VCL_HOST_VERSION >= 5, uint16_t, uint8_t>>;
static_assert(sizeof(TPropertyAttributes) == (VCL_HOST_VERSION >= 5 ? 2 : 1));

// ---- The editor base ------------------------------------------------------------------------

class TPropertyEditor;
// Receives one of an editor's values (GetValues).
using TGetStrProc = std::function<void(const std::string& value)>;
// Receives a sub-property's editor, which it then owns.
using TGetPropEditProc = std::function<void(std::unique_ptr<TPropertyEditor> editor)>;

// The construction argument of every property editor: the designer (may be empty) and how many
// components the editor edits at once (at least 1).
struct TPropertyEditorArgs {
  IFormDesignerRef Designer;  // told of changes (Modified); empty outside a designer
  int PropCount = 1;          // the number of entries (SetPropEntry)
};

// Edits one property of one or more components. The entries (component and property) are set
// with SetPropEntry before Initialize; the Get...Value routines read the first component, the
// Set...Value routines write every component and then tell Modified.
class TPropertyEditor : public TObject {
  VCL_CLASS(TPropertyEditor, TObject)
 public:
  using TCreateArg = TPropertyEditorArgs;  // what the class factory constructs editors from

  // EPropertyError for a PropCount below 1.
  explicit TPropertyEditor(const TPropertyEditorArgs& args);
  ~TPropertyEditor() override;

  // Virtual operations, in the host's slot order (PropertyEditorSlots).
  virtual void Activate();  // the property became the inspector's current one; nothing here
  virtual bool AllEqual();  // the components agree on the value; here: a single component
  virtual bool AutoFill();  // the inspector may complete typed text from GetValues; true
  virtual void Edit();      // here: with paValueList, moves to the next of GetValues
  virtual TPropertyAttributes GetAttributes();  // here: multi-select, revertable, read-only
                                                // when a component's property has no setter
  virtual int GetEditLimit();                   // longest text the inspector accepts; 255
  virtual std::string GetName();                // the property's name
  virtual void GetProperties(const TGetPropEditProc& proc);  // here: none
  virtual std::string GetValue();                            // here: "(Unknown)"
  virtual void GetValues(const TGetStrProc& proc);           // here: none
  virtual void Initialize();  // called once the entries are set; nothing here
  // Converts text to the value and stores it; raises EPropertyError or EConvertError for text
  // that is no value, leaving every component unchanged. Here: always EPropertyError.
  virtual void SetValue(const std::string& value);

  const IFormDesignerRef& GetDesigner() const noexcept { return designer_; }    // may be empty
  int PropCount() const noexcept { return static_cast<int>(entries_.size()); }  // entries, >= 1
  // EListError outside 0..PropCount-1; EPropertyError for a null instance or property.
  void SetPropEntry(int index, TPersistent* instance, PPropInfo prop);
  TPersistent* GetComponent(int index) const;  // nullptr while the entry is not set
  PPropInfo GetPropInfo() const;               // the first entry's property
  PTypeInfo GetPropType() const;               // the type of GetPropInfo

  // The first component's value (ordinal kinds, Int64; for class-typed properties the address
  // of the object); the ...At forms read component index. EListError outside 0..PropCount-1,
  // EPropertyError while the entry is not set or the property is of another kind.
  //@{
  int64_t GetOrdValue() const { return GetOrdValueAt(0); }
  int64_t GetOrdValueAt(int index) const;
  TObject* GetObjectValue() const { return GetObjectValueAt(0); }
  TObject* GetObjectValueAt(int index) const;
  std::string GetStrValue() const { return GetStrValueAt(0); }
  std::string GetStrValueAt(int index) const;
  long double GetFloatValue() const { return GetFloatValueAt(0); }
  long double GetFloatValueAt(int index) const;
  //@}
  void SetOrdValue(int64_t value);  // for class-typed properties: an object's address
  // Writes component index alone and does not tell Modified (for editors whose components each
  // get a value of their own).
  void SetOrdValueAt(int index, int64_t value);
  // Write value to every component, then tell Modified; EPropertyError while an entry is not
  // set.
  //@{
  void SetObjectValue(TObject* value);
  void SetStrValue(const std::string& value);
  void SetFloatValue(long double value);
  //@}
  // Tells the designer, when there is one, that the designed form changed.
  void Modified();
  // GetValue when AllEqual, else empty: what the inspector shows for a mixed selection.
  std::string GetVisualValue();

 protected:
  // Gives editor (one for the same number of components) this editor's entries: what an editor
  // does for the editors of its sub-properties.
  void CopyEntriesTo(TPropertyEditor& editor) const;

 private:
  struct TEntry {
    TPersistent* Instance = nullptr;
    PPropInfo Prop = nullptr;
  };
  const TEntry& Entry(int index) const;  // EPropertyError while the entry is not set
  void CheckEntries() const;             // before writing: all entries are set

  IFormDesignerRef designer_;
  std::vector<TEntry> entries_;
};

// Names of TPropertyEditor's virtual slots in order, for the compiled host version: version 5
// counts the virtual constructor first ("Create"), version 4 has no such slot.
std::span<const std::string_view> PropertyEditorSlots();

// ---- The host's editors ---------------------------------------------------------------------

// Integers, characters, enumerations and sets: compared by ordinal value.
class TOrdinalProperty : public TPropertyEditor {
  VCL_CLASS(TOrdinalProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
};

// Integer and Int64 kinds, as decimal text; input may also be hexadecimal ("$1F", "0x1F") and
// must lie in the type's range. A property with value names (Prop(...).Idents) shows them and
// lists them as its values.
class TIntegerProperty : public TOrdinalProperty {
  VCL_CLASS(TIntegerProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& proc) override;
  void SetValue(const std::string& value) override;
};

// Char and WideChar: a printable character as itself, others as "#<code>"; input is one
// character or "#<code>".
class TCharProperty : public TOrdinalProperty {
  VCL_CLASS(TCharProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

// Enumerations by member name (input case-insensitive; a number in range is taken too).
class TEnumProperty : public TOrdinalProperty {
  VCL_CLASS(TEnumProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;  // adds paValueList, paSortList
  std::string GetValue() override;
  void GetValues(const TGetStrProc& proc) override;
  void SetValue(const std::string& value) override;
};

// Boolean: "False" and "True", listed in that order (not sorted).
class TBoolProperty : public TEnumProperty {
  VCL_CLASS(TBoolProperty, TEnumProperty)
 public:
  using TEnumProperty::TEnumProperty;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& proc) override;
  void SetValue(const std::string& value) override;
};

// Sets as "[a,b]", members in ordinal order; input takes the same form, with any spaces and
// names in any case. GetProperties yields a TSetElementProperty per member of the element type.
class TSetProperty : public TOrdinalProperty {
  VCL_CLASS(TSetProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;  // adds paSubProperties
  void GetProperties(const TGetPropEditProc& proc) override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

// One member of a set property, as a Boolean named after the member. SetValue includes or
// excludes the member in each component, leaving its other members as they are.
class TSetElementProperty : public TPropertyEditor {
  VCL_CLASS(TSetElementProperty, TPropertyEditor)
 public:
  // element: the member's ordinal in the set's element type.
  explicit TSetElementProperty(const TPropertyEditorArgs& args, int element = 0)
      : TPropertyEditor(args), element_(element) {}
  int Element() const noexcept { return element_; }  // the member's ordinal

  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;  // adds paValueList, paSortList
  std::string GetName() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& proc) override;
  void SetValue(const std::string& value) override;

 private:
  bool Has(int index) const;
  int element_;
};

// Float kinds in the shortest text of the type's precision (Single 7 digits, Double 15,
// Extended 18, Comp as an integer, Currency with at most 4 decimals); '.' is the decimal
// separator whatever the locale. Input beyond the type's range is refused.
class TFloatProperty : public TPropertyEditor {
  VCL_CLASS(TFloatProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

// String kinds as they are; a short string's edit limit is 255.
class TStringProperty : public TPropertyEditor {
  VCL_CLASS(TStringProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  int GetEditLimit() override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
};

// Objects a property holds: "(TClassName)" of the property's class, read-only; GetProperties
// yields the editors of the held objects' published properties (none when a component holds
// no object).
class TClassProperty : public TPropertyEditor {
  VCL_CLASS(TClassProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;  // adds paSubProperties, paReadOnly
  void GetProperties(const TGetPropEditProc& proc) override;
  std::string GetValue() override;
};

// References to components, by name: a component of the designer's root by its name, one of
// another root as "Root.Name", none as "". GetValues lists the root's named components of the
// property's class; SetValue takes one of those names (any case) or "" for none.
class TComponentProperty : public TPropertyEditor {
  VCL_CLASS(TComponentProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;  // adds paValueList, paSortList
  std::string GetValue() override;
  void GetValues(const TGetStrProc& proc) override;
  void SetValue(const std::string& value) override;
};

// ---- Registration ---------------------------------------------------------------------------

// Registers editorClass (a TPropertyEditor class) for properties of type propertyType, of
// components of componentClass or its descendants (nullptr: any class), named propertyName
// (case-insensitive; empty: any name). EPropertyError for a null type or an editor class that
// is no property editor.
void RegisterPropertyEditor(PTypeInfo propertyType, TClass componentClass,
                            std::string_view propertyName, TClass editorClass);

// The editor class for prop of a component of componentClass (nullptr: one of no class, so
// that only registrations for any class apply). The most specific registration wins: first by
// type (the property's exact type beats an ancestor class type, a nearer ancestor a farther
// one), then by component class (a registration naming the class or a nearer ancestor beats
// one naming a farther ancestor or any class), then by name (a named registration beats an
// unnamed one); among equals the later registration. Without a registration, the host's editor
// for the kind: TIntegerProperty (Integer, Int64), TCharProperty, TEnumProperty
// (TBoolProperty for Boolean), TSetProperty, TFloatProperty, TStringProperty, TClassProperty
// (TComponentProperty for components), TPropertyEditor for the other kinds. The host's editors
// for Boolean and component types count as the earliest registrations for those types.
TClass GetPropertyEditorClass(PPropInfo prop, TClass componentClass);

// The editor of prop for all of components, its entries set and Initialize called; nullptr
// when components is empty, when one of them lacks a property of prop's name and type or when
// they would get editors of different classes. EPropertyError for a null component.
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const std::vector<TPersistent*>& components,
                                                      PPropInfo prop, IFormDesignerRef designer);

// Calls proc with an editor per published property the components have in common, in the order
// of the first component's class (by name); when there are several components, only those
// whose editor has paMultiSelect.
void GetComponentProperties(const std::vector<TPersistent*>& components,
                            const IFormDesignerRef& designer, const TGetPropEditProc& proc);

// Puts component classes on a palette page (created at its first registration); a class already
// on that page stays where it is. Page names compare without regard to case. EComponentError
// for an empty page name or a class that is no component class, registering none of them.
// The classes are not registered with the class registry (RegisterClass) here.
//@{
void RegisterComponents(std::string_view page, std::span<const TClass> classes);
void RegisterComponents(std::string_view page, std::initializer_list<TClass> classes);
//@}
// Palette pages in order of first registration.
std::vector<std::string> PalettePages();
// The classes on a page in order of registration; empty for an unknown page.
std::vector<TClass> PaletteComponents(std::string_view page);

// Removes every editor registration whose editor class, component class or class property type
// lives in module (FindClassHInstance), and every palette entry of a class that lives there;
// pages left empty go. For a package about to be unloaded. Nothing happens for a handle that is
// no module.
void UnregisterModuleDesign(HINST module);

// ---- Resource strings of the design part ----------------------------------------------------
namespace res {
// Message formats of the errors raised here (Format arguments as the placeholders show).
//@{
inline constexpr std::string_view SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view SOutOfRange = "Value must be between %d and %d";
inline constexpr std::string_view SNotPropertyEditor = "Class %s is not a property editor";
inline constexpr std::string_view SNotComponentClass = "Class %s is not a component class";
inline constexpr std::string_view SNoPaletteName = "A palette page needs a name";
inline constexpr std::string_view SNoEditorComponents =
    "A property editor needs at least one component";
inline constexpr std::string_view SEditorEntry = "Property editor entry %d is not set";
inline constexpr std::string_view SNoEditorType = "A property editor needs a property type";
inline constexpr std::string_view SNoDesignRoot = "No form is being designed";
inline constexpr std::string_view SDeleteRoot = "The form being designed cannot be deleted";
//@}
}  // namespace res

}  // namespace vcl
