// Type information of published properties: kinds, widths, names, order, stored, read-only.
#include <gtest/gtest.h>

#include "vcl/persistent.h"
#include "vcl/registry.h"
#include "vcl/typinfo.h"

namespace sample {

// The order fixes the ordinals 0, 1 and 2, which the tests below use as numbers and as bit
// positions in the set.
VCL_ENUM(TShade, shLight, shDark, shDeep);
VCL_SET(TShades, TShade);
// Supplies its own kind and name through these constants, which is how a plain struct without
// class metadata can be published as a record property.
struct TRecordish {
  static constexpr vcl::TTypeKind VclTypeKind = vcl::tkRecord;
  static constexpr const char* VclTypeName = "TRecordish";
};

class TPart : public vcl::TPersistent {
  VCL_CLASS(TPart, vcl::TPersistent)
 public:
  int32_t Weight = 0;
};

// Holds a member for each property kind under test, published further down. Derived and Keep add a
// computed value and a value that is stored on condition.
class TEverything : public vcl::TPersistent {
  VCL_CLASS(TEverything, vcl::TPersistent)
 public:
  int8_t I8 = 0;
  uint8_t U8 = 0;
  int16_t I16 = 0;
  uint16_t U16 = 0;
  int32_t I32 = 0;
  uint32_t U32 = 0;
  bool Flag = false;
  char Letter = 'a';
  TShade Shade = shLight;
  TShades Shades;
  float F32 = 0;
  double F64 = 0;
  long double F80 = 0;
  vcl::TComp Comp;
  vcl::TCurrency Money;
  vcl::TShortString Short;
  std::string Text;
  std::u16string Wide;
  // A plain pointer that owns nothing: the tests point it at a part on the stack.
  TPart* Part = nullptr;
  vcl::TNotifyEvent OnPing;
  int64_t Big = 0;
  char16_t WideLetter = 0;
  vcl::TVariant Any;
  TRecordish Rec;
  bool Keep = true;

  // Returns a fresh string, so no stored bytes stand behind this property, and it's published
  // without a setter.
  std::string GetDerived() const { return "d" + Text; }
  bool KeepIt() const { return Keep; }
  // Has the signature of a notify event, so it can be bound by name; it records the sender so a
  // test can tell who called.
  void Ping(vcl::TObject* sender) { pinged = sender; }
  vcl::TObject* pinged = nullptr;
};

class TMore : public TEverything {
  VCL_CLASS(TMore, TEverything)
 public:
  int32_t Extra = 0;
  const std::string& GetText() const { return Text; }
  // The added "!" reveals whether a write went through this setter or straight into the member.
  void SetText(const std::string& s) { Text = s + "!"; }
};

// Prop takes a data member, a getter alone, which makes the property read-only, or a getter with a
// setter. Stored accepts a constant or a member function asked per object. TMore publishes Text
// again under the same name, which replaces the inherited entry instead of adding a second.
VCL_PUBLISHED(TPart, vcl::Prop("Weight", &TPart::Weight))
VCL_PUBLISHED(TEverything, vcl::Prop("I8", &TEverything::I8), vcl::Prop("U8", &TEverything::U8),
              vcl::Prop("I16", &TEverything::I16), vcl::Prop("U16", &TEverything::U16),
              vcl::Prop("I32", &TEverything::I32), vcl::Prop("U32", &TEverything::U32),
              vcl::Prop("Flag", &TEverything::Flag), vcl::Prop("Letter", &TEverything::Letter),
              vcl::Prop("Shade", &TEverything::Shade), vcl::Prop("Shades", &TEverything::Shades),
              vcl::Prop("F32", &TEverything::F32), vcl::Prop("F64", &TEverything::F64),
              vcl::Prop("F80", &TEverything::F80), vcl::Prop("Comp", &TEverything::Comp),
              vcl::Prop("Money", &TEverything::Money), vcl::Prop("Short", &TEverything::Short),
              vcl::Prop("Text", &TEverything::Text), vcl::Prop("Wide", &TEverything::Wide),
              vcl::Prop("Part", &TEverything::Part), vcl::Prop("OnPing", &TEverything::OnPing),
              vcl::Prop("Big", &TEverything::Big),
              vcl::Prop("WideLetter", &TEverything::WideLetter),
              vcl::Prop("Any", &TEverything::Any), vcl::Prop("Rec", &TEverything::Rec),
              vcl::Prop("Derived", &TEverything::GetDerived).Stored(false),
              vcl::Prop("Keep", &TEverything::Keep).Stored(&TEverything::KeepIt),
              vcl::Method("Ping", &TEverything::Ping))
VCL_PUBLISHED(TMore, vcl::Prop("Extra", &TMore::Extra),
              vcl::Prop("Text", &TMore::GetText, &TMore::SetText))

// Owns its part and hands it out through a non-const getter: no mutable member needed.
class TOwner : public vcl::TPersistent {
  VCL_CLASS(TOwner, vcl::TPersistent)
 public:
  TPart* GetPart() noexcept { return &part_; }
  // Copies the weight and never keeps the pointer, so the owned part stays the same object; null
  // resets the weight to 0.
  void SetPart(TPart* part) { part_.Weight = part != nullptr ? part->Weight : 0; }
  // Differs from GetPart in lacking noexcept, which is part of a member function's type, so both
  // forms of getter have to be accepted.
  TPart* GetPartOnly() { return &part_; }

 private:
  TPart part_;
};

VCL_PUBLISHED(TOwner, vcl::Prop("Part", &TOwner::GetPart, &TOwner::SetPart),
              vcl::Prop("PartOnly", &TOwner::GetPartOnly))

// A label set through a view: records where the bytes it was given lie.
class TLabelled : public vcl::TPersistent {
  VCL_CLASS(TLabelled, vcl::TPersistent)
 public:
  // The view points into label_ and is good only until the label changes or the object ends.
  std::string_view GetLabel() const noexcept { return label_; }
  void SetLabel(std::string_view label) {
    given = label.data();
    label_ = label;
  }
  // Kept for comparing addresses only; the bytes it points to belong to the caller and may be gone
  // after the call.
  const char* given = nullptr;

 private:
  std::string label_;
};

VCL_PUBLISHED(TLabelled, vcl::Prop("Label", &TLabelled::GetLabel, &TLabelled::SetLabel))

// A string held compactly, published as the data member itself.
class TCompactName : public vcl::TPersistent {
  VCL_CLASS(TCompactName, vcl::TPersistent)
 public:
  vcl::TCompactString Name;
};

VCL_PUBLISHED(TCompactName, vcl::Prop("Name", &TCompactName::Name))

}  // namespace sample

using namespace vcl;
using sample::TEverything;

TEST(TypInfo, KindsWidthsAndTypeNames) {
  struct Row {
    const char* prop;
    TTypeKind kind;
    const char* type;
    TOrdType ord;
  };
  const Row rows[] = {
      {"I8", tkInteger, "ShortInt", otSByte},      {"U8", tkInteger, "Byte", otUByte},
      {"I16", tkInteger, "SmallInt", otSWord},     {"U16", tkInteger, "Word", otUWord},
      {"I32", tkInteger, "Integer", otSLong},      {"U32", tkInteger, "Cardinal", otULong},
      {"Flag", tkEnumeration, "Boolean", otUByte}, {"Letter", tkChar, "Char", otUByte},
      {"Shade", tkEnumeration, "TShade", otUByte}, {"Shades", tkSet, "TShades", otUByte},
      {"F32", tkFloat, "Single", otSLong},         {"F64", tkFloat, "Double", otSLong},
      {"F80", tkFloat, "Extended", otSLong},       {"Comp", tkFloat, "Comp", otSLong},
      {"Money", tkFloat, "Currency", otSLong},     {"Short", tkString, "ShortString", otSLong},
      {"Text", tkLString, "string", otSLong},      {"Wide", tkWString, "WideString", otSLong},
      {"Part", tkClass, "TPart", otSLong},         {"OnPing", tkMethod, "TNotifyEvent", otSLong},
      {"Big", tkInt64, "Int64", otSLong},          {"WideLetter", tkWChar, "WideChar", otUWord},
      {"Any", tkVariant, "Variant", otSLong},      {"Rec", tkRecord, "TRecordish", otSLong},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.prop);
    PPropInfo p = GetPropInfo(TEverything::StaticClass(), r.prop);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PropType->Kind, r.kind);
    EXPECT_EQ(p->PropType->Name, r.type);
    // The ordinal type has meaning for these kinds only. In the float, string, class and other
    // remaining rows, the last column is a placeholder that isn't compared.
    if (r.kind == tkInteger || r.kind == tkEnumeration || r.kind == tkChar || r.kind == tkSet) {
      EXPECT_EQ(p->PropType->OrdType, r.ord);
    }
  }
  EXPECT_EQ(tkDynArray, 17);  // the host's ordinals
  // Compares pointers, not contents: the set's element type must be the very same record that the
  // enumeration property uses.
  EXPECT_EQ(GetPropInfo(TEverything::StaticClass(), "Shades")->PropType->CompType,
            GetPropInfo(TEverything::StaticClass(), "Shade")->PropType);
  EXPECT_EQ(GetPropInfo(TEverything::StaticClass(), "Part")->PropType->ClassType,
            sample::TPart::StaticClass());
  EXPECT_EQ(GetPropInfo(TEverything::StaticClass(), "F80")->PropType->FloatType, ftExtended);
}

TEST(TypInfo, ListIsByteWiseSortedAndIncludesInherited) {
  const auto& props = GetPropList(sample::TMore::StaticClass());
  // TEverything publishes 26 properties, with Ping counted as a method and not among them. Extra
  // makes 27, and the republished Text adds nothing.
  EXPECT_EQ(sample::TMore::StaticClass()->PropCount(), 27);  // 26 inherited (Text republished)
  // The strict comparison also rules out duplicate names, so an ancestor's Text left beside the
  // new one would fail here.
  for (size_t i = 1; i < props.size(); ++i) EXPECT_LT(props[i - 1]->Name, props[i]->Name);
  // Upper case sorts before lower case, a prefix before its extensions.
  EXPECT_EQ(props.front()->Name, "Any");
  sample::TMore more;
  SetStrProp(&more, GetPropInfo(&more, "Text"), "x");
  EXPECT_EQ(more.Text, "x!");  // the descendant's accessor replaced the ancestor's
  EXPECT_EQ(GetPropList(vcl::TPersistent::StaticClass()).size(), 0u);
}

TEST(TypInfo, StoredAndReadOnly) {
  TEverything e;
  PPropInfo derived = GetPropInfo(&e, "derived");  // lookups ignore case
  ASSERT_NE(derived, nullptr);
  EXPECT_FALSE(derived->HasSetter());
  EXPECT_FALSE(IsStoredProp(&e, derived));
  // A property without a setter raises on writing instead of ignoring the value.
  EXPECT_THROW(SetStrProp(&e, derived, "x"), EPropertyError);
  e.Text = "t";
  EXPECT_EQ(GetStrProp(&e, derived), "dt");
  PPropInfo keep = GetPropInfo(&e, "Keep");
  EXPECT_TRUE(IsStoredProp(&e, keep));
  e.Keep = false;
  // KeepIt is asked again on each call, so the answer follows the object's current state. A
  // property published without Stored, such as I8, counts as stored.
  EXPECT_FALSE(IsStoredProp(&e, keep));
  EXPECT_TRUE(IsStoredProp(&e, GetPropInfo(&e, "I8")));
}

TEST(TypInfo, AccessByValueClass) {
  TEverything e;
  SetOrdProp(&e, GetPropInfo(&e, "I16"), -2);
  // The value is beyond the signed 32-bit maximum of 2147483647, so it must travel as 64 bits and
  // come back positive, not sign-extended.
  SetOrdProp(&e, GetPropInfo(&e, "U32"), 4000000000LL);
  SetOrdProp(&e, GetPropInfo(&e, "Letter"), 0xE9);
  // Bits 0 and 2 stand for shLight and shDeep.
  SetOrdProp(&e, GetPropInfo(&e, "Shades"), 0b101);
  SetOrdProp(&e, GetPropInfo(&e, "Flag"), 1);
  EXPECT_EQ(e.I16, -2);
  EXPECT_EQ(e.U32, 4000000000u);
  EXPECT_EQ(static_cast<unsigned char>(e.Letter), 0xE9);
  EXPECT_TRUE(e.Shades.Contains(sample::shLight) && e.Shades.Contains(sample::shDeep));
  EXPECT_TRUE(e.Flag);
  EXPECT_EQ(GetOrdProp(&e, GetPropInfo(&e, "U32")), 4000000000LL);
  // A plain char may be signed, in which case this one holds -23. The ordinal must still read as
  // 0xE9, or 233.
  EXPECT_EQ(GetOrdProp(&e, GetPropInfo(&e, "Letter")), 0xE9);

  SetFloatProp(&e, GetPropInfo(&e, "Money"), 1.25L);
  // Currency keeps ten-thousandths in an integer: 1.25 * 10000 = 12500.
  EXPECT_EQ(e.Money.Value, 12500);
  SetFloatProp(&e, GetPropInfo(&e, "F32"), 0.5L);
  EXPECT_EQ(e.F32, 0.5f);

  SetStrProp(&e, GetPropInfo(&e, "Wide"), "\xE9t\xE9");
  // Widening maps each byte to the character with the same code, so 0xE9 becomes U+00E9.
  EXPECT_EQ(e.Wide, u"\u00E9t\u00E9");
  e.Wide = u"a\u20AC";
  EXPECT_EQ(GetStrProp(&e, GetPropInfo(&e, "Wide")), "a?");  // no 8-bit form: replaced

  sample::TPart part;
  SetObjectProp(&e, GetPropInfo(&e, "Part"), &part);
  EXPECT_EQ(e.Part, &part);
  EXPECT_EQ(GetObjectProp(&e, GetPropInfo(&e, "Part")), &part);
  TEverything wrong;
  // The object's class is checked against the property's, so an unrelated class raises instead of
  // leaving a wrongly typed pointer in the member.
  EXPECT_THROW(SetObjectProp(&e, GetPropInfo(&e, "Part"), &wrong), EPropertyError);
  EXPECT_THROW(GetStrProp(&e, GetPropInfo(&e, "I8")), EPropertyError);
}

// The copy-free string paths: a view only where the value lives in the object, and a given-away
// value still goes through the setter.
TEST(TypInfo, StringViewAndMovedStringPaths) {
  sample::TMore m;
  m.Text = "kept";
  m.Short.Value = "short";
  m.Wide = u"wide";
  std::string_view view;
  ASSERT_TRUE(GetPropInfo(&m, "Text")->Access->GetStrView(&m, view));  // getter returns a reference
  EXPECT_EQ(view, "kept");
  // Equal addresses prove that the view shows the string itself and not a copy.
  EXPECT_EQ(view.data(), m.Text.data());
  TEverything e;
  e.Text = "member";
  ASSERT_TRUE(GetPropInfo(&e, "Text")->Access->GetStrView(&e, view));  // data member
  EXPECT_EQ(view, "member");
  // Where no string can be shown in place the call answers false and doesn't raise, even for an
  // integer property. SetStrMove below does raise for that one.
  EXPECT_FALSE(GetPropInfo(&m, "Short")->Access->GetStrView(&m, view));  // converted kinds
  EXPECT_FALSE(GetPropInfo(&m, "Wide")->Access->GetStrView(&m, view));
  EXPECT_FALSE(GetPropInfo(&m, "I8")->Access->GetStrView(&m, view));

  GetPropInfo(&m, "Text")->Access->SetStrMove(&m, std::string("set"));
  EXPECT_EQ(m.Text, "set!");  // the setter ran
  GetPropInfo(&m, "Short")->Access->SetStrMove(&m, std::string(300, 'x'));
  // A short string holds at most 255 characters, so the other 45 are dropped without an error.
  EXPECT_EQ(m.Short.Value.size(), 255u);
  EXPECT_THROW(GetPropInfo(&m, "I8")->Access->SetStrMove(&m, std::string("x")), EPropertyError);
}

// A reader's bytes reach a setter taking a view as they are; every other string kind gets them
// through the caller's scratch string, with the same conversions as SetStr.
TEST(TypInfo, StringFromBytesPaths) {
  const std::string bytes = "from the input";
  std::string scratch = "old";
  sample::TLabelled labelled;
  GetPropInfo(&labelled, "Label")->Access->SetStrFrom(&labelled, bytes, scratch);
  EXPECT_EQ(labelled.GetLabel(), bytes);
  EXPECT_EQ(labelled.given, bytes.data());  // no copy on the way
  // The unchanged scratch string confirms that a setter taking a view bypasses it.
  EXPECT_EQ(scratch, "old");

  sample::TMore m;
  GetPropInfo(&m, "Text")->Access->SetStrFrom(&m, "set", scratch);
  EXPECT_EQ(m.Text, "set!");  // a setter taking a reference
  GetPropInfo(&m, "Short")->Access->SetStrFrom(&m, std::string(300, 'x'), scratch);
  EXPECT_EQ(m.Short.Value.size(), 255u);
  GetPropInfo(&m, "Wide")->Access->SetStrFrom(&m, "w", scratch);
  EXPECT_EQ(m.Wide, u"w");
  TEverything e;
  GetPropInfo(&e, "Text")->Access->SetStrFrom(&e, "member", scratch);  // a data member
  EXPECT_EQ(e.Text, "member");
  EXPECT_THROW(GetPropInfo(&m, "I8")->Access->SetStrFrom(&m, "x", scratch), EPropertyError);
}

// A compact string member is a string property: every string path reaches it, short and long
// texts alike, and streamers may find it in place.
TEST(TypInfo, CompactStringMemberIsAStringProperty) {
  sample::TCompactName c;
  const PPropInfo prop = GetPropInfo(&c, "Name");
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->PropType, TypeInfoOf<std::string>());
  const TPropAccessor& access = *prop->Access;
  EXPECT_EQ(access.DataAddress(&c), static_cast<const void*>(&c.Name));
  EXPECT_EQ(access.DataSize(), sizeof(TCompactString));
  std::string scratch = "kept";
  // Runs the same steps for lengths 5, 40 and 0. Each pass writes the text three ways, with "+"
  // added in the middle one, so that the last write also has to shorten the value again.
  for (const std::string& text : {std::string("short"), std::string(40, 'l'), std::string()}) {
    SCOPED_TRACE(text.size());
    SetStrProp(&c, prop, text);
    EXPECT_EQ(c.Name.View(), text);
    EXPECT_EQ(GetStrProp(&c, prop), text);
    // Declared inside the loop because the next write may move or replace the bytes it points to.
    std::string_view view;
    ASSERT_TRUE(access.GetStrView(&c, view));
    EXPECT_EQ(view.data(), c.Name.View().data());  // the member's own bytes
    access.SetStrFrom(&c, text + "+", scratch);
    // The text passed in was a temporary that is gone by now, so the member must hold its own
    // copy.
    EXPECT_EQ(c.Name.View(), text + "+");
    access.SetStrMove(&c, std::string(text));
    EXPECT_EQ(c.Name.View(), text);
  }
  EXPECT_EQ(scratch, "kept");  // the bytes went straight into the member
}

TEST(TypInfo, ObjectPropertyWithNonConstGetter) {
  sample::TOwner owner;
  const TObject& seen = owner;  // the property routines take the object as const
  for (const char* name : {"Part", "PartOnly"}) {
    const PPropInfo prop = GetPropInfo(&owner, name);
    ASSERT_NE(prop, nullptr) << name;
    EXPECT_EQ(prop->PropType->Kind, tkClass);
    EXPECT_EQ(prop->PropType->ClassType, sample::TPart::StaticClass());
    // The routine receives a const object and must still reach a getter that isn't const,
    // returning the address of the owned part.
    EXPECT_EQ(GetObjectProp(&seen, prop), owner.GetPart()) << name;
  }
  sample::TPart other;
  other.Weight = 3;
  SetObjectProp(&owner, GetPropInfo(&owner, "Part"), &other);
  // The weight arrived through the setter, while GetPart still gives the owner's own part.
  EXPECT_EQ(owner.GetPart()->Weight, 3);
  EXPECT_THROW(SetObjectProp(&owner, GetPropInfo(&owner, "PartOnly"), &other), EPropertyError);
}

TEST(TypInfo, EnumNamesAndValues) {
  PTypeInfo shade = GetPropInfo(TEverything::StaticClass(), "Shade")->PropType;
  EXPECT_EQ(GetEnumName(shade, 2), "shDeep");
  // Ordinals end at 2, so 3 gives an empty name instead of an error. In the other direction, an
  // unknown name gives -1.
  EXPECT_EQ(GetEnumName(shade, 3), "");
  EXPECT_EQ(GetEnumValue(shade, "SHDARK"), 1);
  EXPECT_EQ(GetEnumValue(shade, "shNone"), -1);
  PTypeInfo boolean = TypeInfoOf<bool>();
  EXPECT_EQ(boolean->Kind, tkEnumeration);
  EXPECT_EQ(GetEnumName(boolean, 1), "True");
  EXPECT_EQ(GetEnumValue(boolean, "False"), 0);
}

TEST(TypInfo, PublishedMethodsBindToEvents) {
  TEverything e, target;
  // Looks up the published method on the target by name, ignoring case, and stores it in the event
  // of another object. Using two objects shows that the call lands in the target while the sender
  // is still e.
  BindMethodProp(&e, GetPropInfo(&e, "OnPing"), &target, "ping");
  ASSERT_TRUE(static_cast<bool>(e.OnPing));
  e.OnPing(&e);
  EXPECT_EQ(target.pinged, &e);
  EXPECT_THROW(BindMethodProp(&e, GetPropInfo(&e, "OnPing"), &target, "Pong"), EMethodNotFound);
  // An empty value clears the event.
  SetMethodProp(&e, GetPropInfo(&e, "OnPing"), std::any());
  EXPECT_FALSE(static_cast<bool>(e.OnPing));
}

// Events live in one pointer; every empty source leaves one unassigned, through the property
// too, and copies own their handler.
TEST(TypInfo, EventsHoldOneHandlerOrNone) {
  static_assert(sizeof(vcl::TNotifyEvent) == sizeof(void*));
  using Fn = vcl::TNotifyEvent::Function;
  void (*nullFn)(vcl::TObject*) = nullptr;
  const vcl::TNotifyEvent unassigned;
  // Covers a null literal, an empty function object, a null function pointer and a copy of an
  // unassigned event. Wrapping any of them as a real handler would make the event look assigned
  // and fail only when called.
  for (const vcl::TNotifyEvent& empty : {vcl::TNotifyEvent(nullptr), vcl::TNotifyEvent(Fn()),
                                         vcl::TNotifyEvent(nullFn), vcl::TNotifyEvent(unassigned)})
    EXPECT_FALSE(static_cast<bool>(empty));
  EXPECT_THROW(unassigned(nullptr), std::bad_function_call);

  TEverything e;
  const PPropInfo ping = GetPropInfo(&e, "OnPing");
  // The cast would throw on an empty std::any, so this also shows that an unassigned event is
  // reported as an empty function of the right type.
  EXPECT_FALSE(static_cast<bool>(std::any_cast<Fn>(GetMethodProp(&e, ping))));
  SetMethodProp(&e, ping, std::any(Fn()));
  EXPECT_FALSE(static_cast<bool>(e.OnPing));

  int calls = 0;
  SetMethodProp(&e, ping, std::any(Fn([&calls](vcl::TObject*) { ++calls; })));
  const vcl::TNotifyEvent copy = e.OnPing;
  // Clearing the original before calling the copy shows that the two don't share one handler whose
  // release would break the other.
  e.OnPing = nullptr;
  copy(&e);
  EXPECT_EQ(calls, 1);  // the copy kept the handler
  EXPECT_FALSE(static_cast<bool>(std::any_cast<Fn>(GetMethodProp(&e, ping))));
}

TEST(ClassMetadata, NamesParentsAndConstruction) {
  EXPECT_EQ(sample::TMore::StaticClass()->ClassName(), "TMore");
  EXPECT_EQ(sample::TMore::StaticClass()->ClassParent(), TEverything::StaticClass());
  sample::TMore more;
  const TObject& asObject = more;
  // Asked through a base reference, the name must still come from the object's actual class.
  EXPECT_EQ(asObject.ClassName(), "TMore");
  EXPECT_TRUE(more.InheritsFrom(TPersistent::StaticClass()));
  EXPECT_FALSE(more.InheritsFrom(sample::TPart::StaticClass()));
  auto made = CreateInstance<TPersistent>(sample::TMore::StaticClass(), {});
  // The object is built from the class given at run time; the template argument only sets the type
  // it's returned as. TObject isn't a TPersistent, so asking for it below raises.
  EXPECT_EQ(made->ClassType(), sample::TMore::StaticClass());
  EXPECT_THROW(CreateInstance<TPersistent>(TObject::StaticClass(), {}), EConvertError);
}

TEST(ClassRegistry, LookupsAndErrors) {
  RegisterClass(sample::TPart::StaticClass());
  RegisterClass(sample::TPart::StaticClass());  // again: no effect
  EXPECT_EQ(GetClass("TPart"), sample::TPart::StaticClass());
  EXPECT_EQ(GetClass("tpart"), sample::TPart::StaticClass());
  // GetClass reports an unknown name with null, while FindClass raises with the name in the
  // message.
  EXPECT_EQ(GetClass("TNoSuch"), nullptr);
  try {
    FindClass("TNoSuch");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), Format(res::SClassNotFound, "TNoSuch"));
  }
  // One removal undoes both registrations, since the second had no effect. It also leaves the
  // shared registry without this entry for later tests.
  UnRegisterClass(sample::TPart::StaticClass());
  EXPECT_EQ(GetClass("TPart"), nullptr);
}

TEST(Persistent, AssignWithoutSupportRaisesTheAssignmentError) {
  sample::TPart a, b;
  EXPECT_THROW(a.Assign(&b), EConvertError);
  // A null source raises the same error as an unsupported one, so building the message must not
  // rely on having a source object.
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
}
