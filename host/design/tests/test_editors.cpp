// The host's editors on a component with a published property of every kind: which editor each
// kind gets, its text both ways, what it refuses, its attributes, lists and sub-properties, and
// editing several components at once.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "design_samples.h"

using namespace vcl;
using design_test::EditorsOf;
using design_test::NamesOf;
using design_test::SubEditors;
using design_test::TTestDesigner;
using design_test::ValuesOf;
using sample::TWidget;

namespace {

// Gives each test a fresh form with two widgets of the same class, a component of another class
// and an unnamed widget, plus a designer rooted at that form. Tests get their editors through
// Editor and then check the widget's fields and the designer's count of modifications, so both the
// effect and the report of an edit are seen.
class DesignEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_unique<TComponent>(nullptr);
    root->SetName("Form1");
    // root owns the widgets and frees them; w and other are plain pointers that are valid as long
    // as root is.
    w = new TWidget(root.get());
    w->SetName("Widget1");
    other = new TWidget(root.get());
    other->SetName("Other");
    (new sample::TStranger(root.get()))->SetName("Stranger");
    new TWidget(root.get());  // unnamed: never offered
    // Shared, because the editors are handed the designer too. It keeps a plain pointer to root
    // and is declared after root, so the fixture gives up its reference before the form is
    // destroyed.
    designer = std::make_shared<TTestDesigner>(root.get());
  }

  // Makes a new editor on each call, for w when no components are given. The property is looked up
  // on the first component alone. The result is null when the components cannot share an editor
  // for it, as with Title on a widget and a stranger.
  std::unique_ptr<TPropertyEditor> Editor(const char* prop, std::vector<TPersistent*> on = {}) {
    if (on.empty()) on = {w};
    PPropInfo info = vcl::GetPropInfo(on.front(), prop);
    // EXPECT and not ASSERT, because gtest's ASSERT macros can be used only in functions that
    // return void.
    EXPECT_NE(info, nullptr) << prop;
    return CreatePropertyEditor(on, info, designer);
  }
  // Every property's text, to see that a refused input changed nothing anywhere.
  std::map<std::string, std::string> Snapshot(TWidget* of) {
    std::map<std::string, std::string> all;
    for (auto& e : EditorsOf({of}, designer)) all[e->GetName()] = e->GetValue();
    // The Part property's own text is just its class name, so a change inside the held object
    // would not show in the loop above. The weight is therefore added by hand.
    all["Part.Weight"] = std::to_string(of->GetPart()->Weight);
    return all;
  }

  std::unique_ptr<TComponent> root;
  TWidget* w = nullptr;
  TWidget* other = nullptr;
  std::shared_ptr<TTestDesigner> designer;
};

TEST_F(DesignEditors, EachKindGetsTheHostEditor) {
  // Area is read-only and still gets the editor of its kind. Comp and Money count as floats
  // although both store whole numbers. OnPing gets the base class, as no more specific editor
  // handles events here. Name and Tag are inherited from TComponent.
  const std::map<std::string, TClass> expected = {
      {"Area", TIntegerProperty::StaticClass()},    {"Big", TIntegerProperty::StaticClass()},
      {"Buddy", TComponentProperty::StaticClass()}, {"Colour", TIntegerProperty::StaticClass()},
      {"Comp", TFloatProperty::StaticClass()},      {"Count", TIntegerProperty::StaticClass()},
      {"Ext", TFloatProperty::StaticClass()},       {"Flag", TBoolProperty::StaticClass()},
      {"Huge", TIntegerProperty::StaticClass()},    {"Letter", TCharProperty::StaticClass()},
      {"Money", TFloatProperty::StaticClass()},     {"Name", TStringProperty::StaticClass()},
      {"OnPing", TPropertyEditor::StaticClass()},   {"Part", TClassProperty::StaticClass()},
      {"Ratio", TFloatProperty::StaticClass()},     {"Shade", TEnumProperty::StaticClass()},
      {"Shades", TSetProperty::StaticClass()},      {"Short", TStringProperty::StaticClass()},
      {"Single", TFloatProperty::StaticClass()},    {"Small", TIntegerProperty::StaticClass()},
      {"Tag", TIntegerProperty::StaticClass()},     {"Title", TStringProperty::StaticClass()},
  };
  const auto editors = EditorsOf({w}, designer);
  std::map<std::string, TClass> got;
  for (const auto& e : editors) got[e->GetName()] = e->ClassType();
  // Comparing whole maps catches a property that is missing as well as one that should not be
  // there.
  EXPECT_EQ(got, expected);
  // In the class's order, which is by name.
  std::vector<std::string> names = NamesOf(editors);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(DesignEditors, ValuesShowAndTakeText) {
  // The stored check looks at the field itself, since the text can hide a difference: a Ratio of
  // 0.30000000000000004 shows as 0.3.
  struct Row {
    const char* prop;
    std::string input;
    std::string shown;  // GetValue afterwards
    std::function<bool(const TWidget&)> stored;
  };
  // The rows run in order on the same widget, so state carries over. The row that renames w comes
  // last because the Buddy row before it still looks w up as "Widget1". Spaces around a number are
  // dropped, but in Letter and Title they are part of the value. Money is held in ten-thousandths,
  // so -12.5 is stored as -125000. Too long a Short text is cut to 255 characters, not refused.
  const Row rows[] = {
      {"Count", "  -17 ", "-17", [](const TWidget& x) { return x.Count == -17; }},
      {"Count", "$1F", "31", [](const TWidget& x) { return x.Count == 31; }},
      {"Count", "0x10", "16", [](const TWidget& x) { return x.Count == 16; }},
      {"Count", "+2147483647", "2147483647", [](const TWidget& x) { return x.Count == INT32_MAX; }},
      {"Small", "-32768", "-32768", [](const TWidget& x) { return x.Small == INT16_MIN; }},
      {"Big", "4294967295", "4294967295", [](const TWidget& x) { return x.Big == UINT32_MAX; }},
      {"Huge", "-9223372036854775808", "-9223372036854775808",
       [](const TWidget& x) { return x.Huge == INT64_MIN; }},
      {"Colour", "clred", "clRed", [](const TWidget& x) { return x.Colour == 0xFF; }},
      {"Colour", "255", "clRed", [](const TWidget& x) { return x.Colour == 0xFF; }},
      {"Colour", "7", "7", [](const TWidget& x) { return x.Colour == 7; }},
      {"Letter", "Z", "Z", [](const TWidget& x) { return x.Letter == 'Z'; }},
      {"Letter", " ", " ", [](const TWidget& x) { return x.Letter == ' '; }},
      {"Letter", "#9", "#9", [](const TWidget& x) { return x.Letter == '\t'; }},
      {"Letter", "#$41", "A", [](const TWidget& x) { return x.Letter == 'A'; }},
      {"Shade", "shdeep", "shDeep", [](const TWidget& x) { return x.Shade == sample::shDeep; }},
      {"Shade", "1", "shDark", [](const TWidget& x) { return x.Shade == sample::shDark; }},
      {"Flag", " true", "True", [](const TWidget& x) { return x.Flag; }},
      {"Shades", "[ shDeep , shlight ]", "[shLight,shDeep]",
       [](const TWidget& x) {
         // Sets have no order of their own: the input names shDeep first, and GetValue lists the
         // members as the enum declares them.
         return x.Shades == sample::TShades{sample::shLight, sample::shDeep};
       }},
      {"Shades", "shDark", "[shDark]",
       [](const TWidget& x) { return x.Shades == sample::TShades{sample::shDark}; }},
      {"Shades", "[]", "[]", [](const TWidget& x) { return x.Shades.Empty(); }},
      {"Single", "0.1", "0.1", [](const TWidget& x) { return x.Single == 0.1f; }},
      {"Ratio", "+2.5e-3", "0.0025", [](const TWidget& x) { return x.Ratio == 0.0025; }},
      {"Ratio", "-1e300", "-1e+300", [](const TWidget& x) { return x.Ratio == -1e300; }},
      {"Ratio", "0.30000000000000004", "0.3",
       [](const TWidget& x) { return x.Ratio == 0.30000000000000004; }},
      {"Ext", "3.14159265358979323846", "3.14159265358979324",
       [](const TWidget& x) { return x.Ext == 3.14159265358979323846L; }},
      {"Comp", "12345678901234567", "12345678901234567",
       [](const TWidget& x) { return x.Comp.Value == 12345678901234567; }},
      {"Comp", "2.5", "2", [](const TWidget& x) { return x.Comp.Value == 2; }},  // to even
      {"Money", "-12.5", "-12.5", [](const TWidget& x) { return x.Money.Value == -125000; }},
      {"Money", "0.0001", "0.0001", [](const TWidget& x) { return x.Money.Value == 1; }},
      {"Money", "123456789.1234", "123456789.1234",
       [](const TWidget& x) { return x.Money.Value == 1234567891234; }},
      {"Title", "  spaced  ", "  spaced  ",
       [](const TWidget& x) { return x.Title == "  spaced  "; }},
      {"Short", std::string(300, 'x'), std::string(255, 'x'),
       [](const TWidget& x) { return x.Short.Value.size() == 255; }},
      {"Buddy", "other", "Other", [this](const TWidget& x) { return x.Buddy == other; }},
      {"Buddy", "Widget1", "Widget1", [this](const TWidget& x) { return x.Buddy == w; }},
      {"Buddy", " ", "", [](const TWidget& x) { return x.Buddy == nullptr; }},
      {"Name", "Renamed", "Renamed", [](const TWidget& x) { return x.GetName() == "Renamed"; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.prop) + " <- '" + r.input + "'");
    auto editor = Editor(r.prop);
    ASSERT_NE(editor, nullptr);
    // Read again for each row, because the second SetValue at the end of the loop body notifies
    // the designer too.
    const int before = designer->modified;
    editor->SetValue(r.input);
    EXPECT_EQ(editor->GetValue(), r.shown);
    EXPECT_TRUE(r.stored(*w));
    EXPECT_EQ(designer->modified, before + 1);  // told once
    // What an editor shows, it takes back unchanged.
    Editor(r.prop)->SetValue(r.shown);
    // A new editor reads the text back, so it comes from the component and not from anything the
    // first editor might remember. The text has to be stable, not the value: entering the shown
    // "0.3" replaces 0.30000000000000004 with 0.3.
    EXPECT_EQ(Editor(r.prop)->GetValue(), r.shown);
  }
}

TEST_F(DesignEditors, RefusedInputLeavesEverythingUnchanged) {
  // Which exception type a row expects: EConvertError, EPropertyError or EComponentError.
  enum Kind { Convert, Property, Component };
  struct Row {
    const char* prop;
    std::string input;
    Kind kind;
    std::string message;
  };
  const std::string invalid = "Invalid property value";
  // Text that is no number fails in conversion, while a number outside the property's range fails
  // as a property error. So 2147483648 parses and is then refused for Count, but
  // 99999999999999999999 exceeds 64 bits and does not even parse. Shade takes ordinals, here 0 to
  // 2, so "3" is refused; Flag takes no ordinals, so "1" is. For Single, 1e39 is above the float
  // maximum of about 3.4e38, and for Comp, 1e19 is above the 64-bit maximum of about 9.2e18.
  const Row rows[] = {
      {"Count", "abc", Convert, "'abc' is not a valid integer value"},
      {"Count", "", Convert, "'' is not a valid integer value"},
      {"Count", "12x", Convert, "'12x' is not a valid integer value"},
      {"Count", "--5", Convert, "'--5' is not a valid integer value"},
      {"Count", "$", Convert, "'$' is not a valid integer value"},
      {"Count", "99999999999999999999", Convert,
       "'99999999999999999999' is not a valid integer value"},
      {"Count", "2147483648", Property, "Value must be between -2147483648 and 2147483647"},
      {"Small", "40000", Property, "Value must be between -32768 and 32767"},
      {"Big", "-1", Property, "Value must be between 0 and 4294967295"},
      {"Colour", "clBlue", Convert, "'clBlue' is not a valid integer value"},
      {"Letter", "ab", Property, invalid},
      {"Letter", "", Property, invalid},
      {"Letter", "#x", Property, invalid},
      {"Letter", "#256", Property, "Value must be between 0 and 255"},
      {"Shade", "shPale", Property, invalid},
      {"Shade", "3", Property, invalid},
      {"Flag", "yes", Property, invalid},
      {"Flag", "1", Property, invalid},
      {"Shades", "[shLight,shPale]", Property, invalid},
      {"Shades", "[shLight", Property, invalid},
      {"Shades", "[shLight,]", Property, invalid},
      {"Shades", "[,shDark]", Property, invalid},
      {"Ratio", "1,5", Convert, "'1,5' is not a valid floating point value"},
      {"Ratio", "", Convert, "'' is not a valid floating point value"},
      {"Ratio", "nan", Convert, "'nan' is not a valid floating point value"},
      {"Ratio", "-inf", Convert, "'-inf' is not a valid floating point value"},
      {"Ratio", "1e5000", Property, invalid},
      {"Single", "1e39", Property, invalid},
      {"Money", "1e300", Convert, invalid},
      {"Comp", "1e19", Convert, invalid},
      {"Buddy", "Nobody", Property, invalid},
      {"Buddy", "Stranger", Property, invalid},  // a component, but no TWidget
      {"Name", "not a name", Component, "'not a name' is not a valid component name"},
      {"Name", "Other", Component, "A component named Other already exists"},
      {"Area", "5", Property, "Property is read-only"},
      {"OnPing", "Ping", Property, invalid},
  };
  // Values other than the defaults, so that a refused input which cleared a field would show in
  // the snapshot.
  w->Count = 3;
  w->Shades = {sample::shDark};
  w->Ratio = 1.5;
  w->Buddy = other;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.prop) + " <- '" + r.input + "'");
    // Taken anew for each row, and covering all properties, so a write to the wrong property is
    // noticed as well.
    const auto before = Snapshot(w);
    const int modified = designer->modified;
    auto editor = Editor(r.prop);
    try {
      editor->SetValue(r.input);
      // Reached only when SetValue did not throw. ADD_FAILURE records the failure and goes on, so
      // the comparisons below still run for the row.
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      // The message alone does not tell the types apart: 1e300 for Money and 1e5000 for Ratio give
      // the same text, the first as a conversion error and the second as a property error. An
      // exception of a type not caught here ends the test as a failure.
      EXPECT_EQ(r.kind, Convert);
      EXPECT_EQ(e.Message(), r.message);
    } catch (const EPropertyError& e) {
      EXPECT_EQ(r.kind, Property);
      EXPECT_EQ(e.Message(), r.message);
    } catch (const EComponentError& e) {  // the component's own check of a name
      EXPECT_EQ(r.kind, Component);
      EXPECT_EQ(e.Message(), r.message);
    }
    EXPECT_EQ(Snapshot(w), before);
    // A refused input must not mark the form as changed.
    EXPECT_EQ(designer->modified, modified);
  }
}

TEST_F(DesignEditors, AttributesPerEditor) {
  // What all the editors below have in common; each row names just what its editor adds to this.
  const TPropertyAttributes plain{paMultiSelect, paRevertable};
  // Colour has a value list and Count has none, though both are integers, because Colour's type
  // comes with value names. Flag's list lacks paSortList, unlike the one of Shade. Part is
  // read-only as a text but can still be expanded into sub-properties.
  const std::map<std::string, TPropertyAttributes> expected = {
      {"Count", plain},
      {"Title", plain},
      {"Ratio", plain},
      {"Colour", plain + TPropertyAttributes{paValueList, paSortList}},
      {"Shade", plain + TPropertyAttributes{paValueList, paSortList}},
      {"Flag", plain + TPropertyAttributes{paValueList}},
      {"Buddy", plain + TPropertyAttributes{paValueList, paSortList}},
      {"Shades", plain + TPropertyAttributes{paSubProperties}},
      {"Part", plain + TPropertyAttributes{paSubProperties, paReadOnly}},
      {"Area", plain + TPropertyAttributes{paReadOnly}},
  };
  for (const auto& [prop, attributes] : expected) {
    SCOPED_TRACE(prop);
    EXPECT_EQ(Editor(prop.c_str())->GetAttributes().Bits(), attributes.Bits());
  }
  // The limit matches the 255 characters to which a Short text is cut.
  EXPECT_EQ(Editor("Short")->GetEditLimit(), 255);
  EXPECT_EQ(Editor("Title")->GetEditLimit(), INT_MAX);
}

TEST_F(DesignEditors, ValueListsAndEditSteppingThroughThem) {
  using V = std::vector<std::string>;
  // The values come in declared order although the editor has paSortList. The attribute asks
  // whoever shows the list to sort it; GetValues itself does not.
  EXPECT_EQ(ValuesOf(*Editor("Shade")), (V{"shLight", "shDark", "shDeep"}));
  EXPECT_EQ(ValuesOf(*Editor("Flag")), (V{"False", "True"}));
  EXPECT_EQ(ValuesOf(*Editor("Colour")), (V{"clRed", "clBlack"}));
  EXPECT_EQ(ValuesOf(*Editor("Count")), V{});
  // The root's named components of the property's class, the edited one included.
  EXPECT_EQ(ValuesOf(*Editor("Buddy")), (V{"Widget1", "Other"}));

  // Edit (a double click) steps to the next listed value, round to the first.
  w->Shade = sample::shDeep;
  // shDeep is the last of three values, index 2, so the step wraps round to index 0, shLight.
  Editor("Shade")->Edit();
  EXPECT_EQ(w->Shade, sample::shLight);
  Editor("Flag")->Edit();
  EXPECT_TRUE(w->Flag);
  // From True, the last of two values, the step goes back to False.
  Editor("Flag")->Edit();
  EXPECT_FALSE(w->Flag);
  const int modified = designer->modified;
  Editor("Count")->Edit();  // no list: nothing happens
  EXPECT_EQ(designer->modified, modified);
}

TEST_F(DesignEditors, ComponentReferencesAcrossRoots) {
  // A second root, unknown to the designer, whose root is still Form1.
  TComponent form2(nullptr);
  form2.SetName("Form2");
  auto* far = new TWidget(&form2);
  far->SetName("Far");
  w->Buddy = far;
  // far does not belong to the designer's root, so its name is shown with its own root's name in
  // front. A component of the same form shows its bare name.
  EXPECT_EQ(Editor("Buddy")->GetValue(), "Form2.Far");
  // The ordinal value of an object property is the pointer itself, which GetObjectValue returns as
  // a typed pointer.
  EXPECT_EQ(Editor("Buddy")->GetOrdValue(), reinterpret_cast<intptr_t>(far));
  EXPECT_EQ(Editor("Buddy")->GetObjectValue(), far);
  // Without a designer there is no root to look names up in.
  auto alone = CreatePropertyEditor({w}, vcl::GetPropInfo(w, "Buddy"), nullptr);
  EXPECT_EQ(alone->GetValue(), "Far");
  EXPECT_TRUE(ValuesOf(*alone).empty());
  // "Other" exists on Form1, but without a designer the editor has no form to search, so the name
  // is refused.
  EXPECT_THROW(alone->SetValue("Other"), EPropertyError);
  // Empty text means no component and needs no lookup, so it works even without a designer. It
  // also leaves w with no pointer to far when form2 goes away at the end of the test.
  alone->SetValue("");
  EXPECT_EQ(w->Buddy, nullptr);
}

TEST_F(DesignEditors, SetMembersAsSubProperties) {
  w->Shades = {sample::shDark};
  auto set = Editor("Shades");
  // One editor for each value of the enum, in declared order, all working on the same Shades
  // property. Each shows whether its member is in the set.
  auto members = SubEditors(*set);
  ASSERT_EQ(NamesOf(members), (std::vector<std::string>{"shLight", "shDark", "shDeep"}));
  EXPECT_EQ(members[0]->GetValue(), "False");
  EXPECT_EQ(members[1]->GetValue(), "True");
  // The members have a value list but not paSubProperties, so the expansion ends here.
  EXPECT_EQ(members[2]->GetAttributes().Bits(),
            (TPropertyAttributes{paMultiSelect, paRevertable, paValueList, paSortList}.Bits()));
  EXPECT_EQ(ValuesOf(*members[2]), (std::vector<std::string>{"False", "True"}));
  const int modified = designer->modified;
  // Case does not matter in the input. The set goes from {shDark} to {shDark, shDeep} and then,
  // with the next line, to {shDeep}. Each step has to read the current set and change just its own
  // member.
  members[2]->SetValue("TRUE");
  members[1]->SetValue("false");
  EXPECT_EQ(w->Shades, sample::TShades{sample::shDeep});
  // The set's editor was made before the changes and still shows the new value, as it reads the
  // component on each call.
  EXPECT_EQ(set->GetValue(), "[shDeep]");
  EXPECT_EQ(designer->modified, modified + 2);
  // Refused like any bad Boolean text; the set keeps the value it had.
  EXPECT_THROW(members[0]->SetValue("maybe"), EPropertyError);
  EXPECT_EQ(w->Shades, sample::TShades{sample::shDeep});
}

TEST_F(DesignEditors, ObjectPropertiesExpandToTheHeldObject) {
  auto part = Editor("Part");
  EXPECT_EQ(part->GetValue(), "(TPart)");
  // The editor returns the held object itself, not a copy, and w goes on owning it.
  EXPECT_EQ(part->GetObjectValue(), w->GetPart());
  EXPECT_EQ(part->GetOrdValue(), reinterpret_cast<intptr_t>(w->GetPart()));
  auto parts = SubEditors(*part);
  // ASSERT, because the next lines use index 1 and rely on it being Weight.
  ASSERT_EQ(NamesOf(parts), (std::vector<std::string>{"Label", "Weight"}));
  // The sub-editor writes to the TPart and not to w, so the held object changes while the Part
  // property keeps pointing to it.
  parts[1]->SetValue("12");
  EXPECT_EQ(w->GetPart()->Weight, 12);
  EXPECT_EQ(parts[1]->GetDesigner(), designer);  // sub-editors tell the same designer
}

TEST_F(DesignEditors, SeveralComponentsAtOnce) {
  w->Count = 1;
  other->Count = 2;
  w->Shades = {sample::shLight};
  other->Shades = {sample::shDark};
  auto count = Editor("Count", {w, other});
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->PropCount(), 2);
  // The counts are 1 and 2, so there is no common value. GetVisualValue, the text meant for
  // display, is then empty, while GetValue still answers for the first component.
  EXPECT_FALSE(count->AllEqual());
  EXPECT_EQ(count->GetVisualValue(), "");
  EXPECT_EQ(count->GetValue(), "1");  // the first component's
  const int modified = designer->modified;
  // One call writes to both components but tells the designer once, whatever the number of
  // components.
  count->SetValue("5");
  EXPECT_EQ(w->Count, 5);
  EXPECT_EQ(other->Count, 5);
  EXPECT_TRUE(count->AllEqual());
  EXPECT_EQ(count->GetVisualValue(), "5");
  EXPECT_EQ(designer->modified, modified + 1);

  // A member set through the set's sub-property joins each component's own members.
  auto members = SubEditors(*Editor("Shades", {w, other}));
  // The editor for the whole set was a temporary and is already gone here; the member editors go
  // on working without it.
  ASSERT_EQ(members.size(), 3u);
  // shLight is in w's set and not in the other's, so the values differ. shDeep is in neither, so
  // for that member they are equal.
  EXPECT_FALSE(members[0]->AllEqual());
  EXPECT_TRUE(members[2]->AllEqual());
  // The two sets differ, {shLight} and {shDark}, and each gains shDeep. Writing one component's
  // whole set to both would lose the other's own member.
  members[2]->SetValue("True");
  EXPECT_EQ(w->Shades, (sample::TShades{sample::shLight, sample::shDeep}));
  EXPECT_EQ(other->Shades, (sample::TShades{sample::shDark, sample::shDeep}));

  // With a component of another class only the properties of the same name and type remain.
  auto* stranger = static_cast<sample::TStranger*>(root->FindComponent("Stranger"));
  EXPECT_EQ(NamesOf(EditorsOf({w, stranger}, designer)),
            (std::vector<std::string>{"Count", "Name", "Tag"}));
  // A property the components cannot share gives a null editor and no exception. Title is a string
  // in one class and an integer in the other.
  EXPECT_EQ(Editor("Title", {w, stranger}), nullptr);
  EXPECT_EQ(Editor("Big", {w, stranger}), nullptr);  // both integers, but Cardinal and Integer
  EXPECT_TRUE(EditorsOf({}, designer).empty());
}

TEST_F(DesignEditors, CreatedByClassReference) {
  // The arguments are the designer and the number of components the editor will serve. An editor
  // made this way starts with empty entries, which SetPropEntry must fill before values can be
  // read or written.
  auto editor = CreateInstance<TPropertyEditor>(TIntegerProperty::StaticClass(), {designer, 2});
  EXPECT_EQ(editor->ClassType(), TIntegerProperty::StaticClass());
  EXPECT_EQ(editor->PropCount(), 2);
  // An entry not yet set reads as null; asking for its component does not throw, while asking for
  // a value does.
  EXPECT_EQ(editor->GetComponent(1), nullptr);
  EXPECT_THROW(editor->GetValue(), EPropertyError);  // entries not set yet
  PPropInfo count = vcl::GetPropInfo(w, "Count");
  // With two entries the valid indexes are 0 and 1.
  EXPECT_THROW(editor->SetPropEntry(2, w, count), EListError);
  EXPECT_THROW(editor->SetPropEntry(0, nullptr, count), EPropertyError);
  editor->SetPropEntry(0, w, count);
  // Entry 0 is already set, yet w->Count stays 0: the editor has to find the missing entry before
  // it writes to the first component, or the edit would be half done.
  EXPECT_THROW(editor->SetValue("4"), EPropertyError);  // entry 1 missing: nothing written
  EXPECT_EQ(w->Count, 0);
  editor->SetPropEntry(1, other, count);
  editor->SetValue("4");
  EXPECT_EQ(other->Count, 4);
  // An editor has to serve at least one component.
  EXPECT_THROW(CreateInstance<TPropertyEditor>(TIntegerProperty::StaticClass(), {designer, 0}),
               EPropertyError);
  // One null among the components makes the whole call fail, even though the first component is
  // valid.
  EXPECT_THROW(CreatePropertyEditor({w, nullptr}, count, designer), EPropertyError);
}

}  // namespace
