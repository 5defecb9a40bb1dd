// The host's own property editors: one for each kind of published property.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vcl/component.h"
#include "vcl/dsgnintf.h"
#include "vcl/sysutils.h"

namespace vcl {

// Converts published property values to the text an inspector shows and parses typed text back,
// one editor class per kind of property. Reads go through the base editor's typed getters and
// mostly show the first selected instance, while AllEqual tells whether the others agree with it.
// A SetValue here parses and checks the whole text before it writes, so rejected input changes
// nothing. Writes then go to each selected instance and end by notifying the designer. Sets and
// objects also hand out nested editors through GetProperties.
VCL_PUBLISHED(TOrdinalProperty)
VCL_PUBLISHED(TIntegerProperty)
VCL_PUBLISHED(TCharProperty)
VCL_PUBLISHED(TEnumProperty)
VCL_PUBLISHED(TBoolProperty)
VCL_PUBLISHED(TSetProperty)
VCL_PUBLISHED(TSetElementProperty)
VCL_PUBLISHED(TFloatProperty)
VCL_PUBLISHED(TStringProperty)
VCL_PUBLISHED(TClassProperty)
VCL_PUBLISHED(TComponentProperty)

namespace {

// The result is a view into the caller's text, so that text must outlive it. Text of blanks alone
// gives an empty view.
std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Decimal or hexadecimal ("$1F", "0x1F") text with an optional sign, all of it.
bool ParseInteger(std::string_view s, int64_t& value) {
  // value is written only on success, so a caller's default survives a failed parse.
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // The sign has already been taken, so a second one is refused: "--5" and "$-1F" both fail, as
  // does a bare "$" or "-".
  if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // Both overflow of 64 bits and leftover characters fail, so "12abc" is not read as 12.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Negative numbers reach one further than positive ones: "-9223372036854775808" passes, the same
  // digits without the sign do not.
  if (magnitude > kMax + (negative ? 1u : 0u)) return false;
  // Negating in unsigned arithmetic keeps the lowest value free of signed overflow.
  value = negative ? static_cast<int64_t>(0u - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Both bounds are inclusive.
void CheckRange(PTypeInfo type, int64_t value) {
  if (value < type->MinValue || value > type->MaxValue)
    throw EPropertyError(Format(res::SOutOfRange, type->MinValue, type->MaxValue));
}

// Being noreturn lets functions with a result, such as ParseBoolean, end in this call without a
// return statement.
[[noreturn]] void InvalidValue() { throw EPropertyError(std::string(res::SInvalidPropertyValue)); }

// "False"/"True" in any case.
bool ParseBoolean(std::string_view s) {
  // Only the two words are accepted; "1", "yes" and empty text raise.
  s = Trim(s);
  if (SameText(s, "True")) return true;
  if (SameText(s, "False")) return false;
  InvalidValue();
}

}  // namespace

// ---- Ordinals --------------------------------------------------------------------------------

bool TOrdinalProperty::AllEqual() {
  // With a single instance the loop does not run and the answer is true.
  const int64_t first = GetOrdValueAt(0);
  for (int i = 1; i < PropCount(); ++i)
    if (GetOrdValueAt(i) != first) return false;
  return true;
}

TPropertyAttributes TIntegerProperty::GetAttributes() {
  TPropertyAttributes attributes = TOrdinalProperty::GetAttributes();
  // A value list makes sense only when the property has named constants to offer.
  if (!GetPropInfo()->Idents.empty()) attributes.Include(paValueList).Include(paSortList);
  return attributes;
}

std::string TIntegerProperty::GetValue() {
  const int64_t value = GetOrdValue();
  // A named value shows its name; any other value falls through to plain decimal.
  if (const char* ident = IntToIdent(GetPropInfo(), value)) return ident;
  return IntToStr(value);
}

void TIntegerProperty::GetValues(const TGetStrProc& proc) {
  for (const TIdentMapEntry& e : GetPropInfo()->Idents) proc(e.Name);
}

void TIntegerProperty::SetValue(const std::string& value) {
  const std::string_view text = Trim(value);
  int64_t v = 0;
  // Names are tried before numbers, and only typed numbers go through CheckRange, because a name
  // takes its value from the property's own table.
  if (!IdentToInt(GetPropInfo(), text, v)) {
    if (!ParseInteger(text, v)) throw EConvertError(Format(res::SInvalidInteger, value));
    CheckRange(GetPropType(), v);
  }
  SetOrdValue(v);
}

std::string TCharProperty::GetValue() {
  const int64_t value = GetOrdValue();
  // Printable ASCII shows as itself and everything else as "#" with its code: 65 gives "A", 10
  // gives "#10". SetValue reads both forms back.
  if (value >= 32 && value <= 126) return std::string(1, static_cast<char>(value));
  return "#" + IntToStr(value);
}

void TCharProperty::SetValue(const std::string& value) {
  int64_t v = 0;
  // The text is not trimmed here, so a single space is the character 32. A lone "#" also lands in
  // this branch and means the character 35, not an unfinished code.
  if (value.size() == 1) {
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233, not -23.
    v = static_cast<unsigned char>(value[0]);
  } else if (value.size() > 1 && value[0] == '#') {
    // The code after "#" may be decimal or hexadecimal, so "#65" and "#$41" both give "A".
    if (!ParseInteger(Trim(std::string_view(value).substr(1)), v)) InvalidValue();
    CheckRange(GetPropType(), v);
  } else {
    InvalidValue();
  }
  SetOrdValue(v);
}

TPropertyAttributes TEnumProperty::GetAttributes() {
  return TOrdinalProperty::GetAttributes().Include(paValueList).Include(paSortList);
}

std::string TEnumProperty::GetValue() {
  const int64_t value = GetOrdValue();
  std::string name = GetEnumName(GetPropType(), static_cast<int>(value));
  // A value without a name is shown as its number, which SetValue accepts as long as it is in
  // range.
  return name.empty() ? IntToStr(value) : name;
}

void TEnumProperty::GetValues(const TGetStrProc& proc) {
  const PTypeInfo type = GetPropType();
  // The 64-bit counter can step past MaxValue even when that is the largest int, so the loop ends.
  for (int64_t i = type->MinValue; i <= type->MaxValue; ++i)
    proc(GetEnumName(type, static_cast<int>(i)));
}

void TEnumProperty::SetValue(const std::string& value) {
  const std::string_view text = Trim(value);
  const PTypeInfo type = GetPropType();
  int64_t v = GetEnumValue(type, text);
  // A negative result stands for an unknown name. The text may still be a number, but only one
  // within the type's range.
  if (v < 0) {
    if (!ParseInteger(text, v) || v < type->MinValue || v > type->MaxValue) InvalidValue();
  }
  SetOrdValue(v);
}

TPropertyAttributes TBoolProperty::GetAttributes() {
  // Without sorting, the list keeps the order in which GetValues gives it, False before True.
  return TEnumProperty::GetAttributes().Exclude(paSortList);
}

// Any nonzero value reads as True, while SetValue stores exactly 0 or 1.
std::string TBoolProperty::GetValue() { return GetOrdValue() != 0 ? "True" : "False"; }

void TBoolProperty::GetValues(const TGetStrProc& proc) {
  proc("False");
  proc("True");
}

void TBoolProperty::SetValue(const std::string& value) { SetOrdValue(ParseBoolean(value)); }

// ---- Sets ------------------------------------------------------------------------------------

TPropertyAttributes TSetProperty::GetAttributes() {
  return TOrdinalProperty::GetAttributes().Include(paSubProperties);
}

// Makes one Boolean sub-editor for each possible element, whether or not it is in the set. Each
// works on the same instances and the same set property as this editor and differs only in the bit
// it looks at.
void TSetProperty::GetProperties(const TGetPropEditProc& proc) {
  const PTypeInfo element = GetPropType()->CompType;
  for (int64_t i = element->MinValue; i <= element->MaxValue; ++i) {
    auto editor = std::make_unique<TSetElementProperty>(
        TPropertyEditorArgs{GetDesigner(), PropCount()}, static_cast<int>(i));
    // Entries must be in place before Initialize, the same order CreatePropertyEditor keeps.
    CopyEntriesTo(*editor);
    editor->Initialize();
    proc(std::move(editor));
  }
}

std::string TSetProperty::GetValue() {
  const PTypeInfo element = GetPropType()->CompType;
  const auto bits = static_cast<uint64_t>(GetOrdValue());
  std::string out = "[";
  for (int64_t i = element->MinValue; i <= element->MaxValue; ++i) {
    // Bit i stands for the element with ordinal i, not for its distance from MinValue. With
    // elements a, b, c numbered from 0, the bits 5 (binary 101) give "[a,c]".
    if (((bits >> i) & 1u) == 0) continue;
    // Longer than the opening bracket means a name has already been written.
    if (out.size() > 1) out += ',';
    out += GetEnumName(element, static_cast<int>(i));
  }
  return out + "]";
}

// Accepts names separated by commas, with or without brackets. "[]" and empty text both give the
// empty set, and naming an element twice has no further effect.
void TSetProperty::SetValue(const std::string& value) {
  std::string_view text = Trim(value);
  const bool open = !text.empty() && text.front() == '[';
  const bool close = !text.empty() && text.back() == ']';
  // Brackets come as a pair or not at all, so "[a" and "a]" are refused.
  if (open != close || (open && text.size() < 2)) InvalidValue();
  if (open) text = Trim(text.substr(1, text.size() - 2));
  const PTypeInfo element = GetPropType()->CompType;
  uint64_t bits = 0;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view name = Trim(text.substr(0, comma));
    const int member = GetEnumValue(element, name);
    // The check comes before the shift, because the name's ordinal becomes a bit number.
    if (member < element->MinValue || member > element->MaxValue) InvalidValue();
    bits |= uint64_t{1} << member;
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
    // After "a," the rest is empty and the loop would otherwise end as if the text were complete.
    if (Trim(text).empty()) InvalidValue();  // a trailing comma
  }
  SetOrdValue(static_cast<int64_t>(bits));
}

bool TSetElementProperty::Has(int index) const {
  return ((static_cast<uint64_t>(GetOrdValueAt(index)) >> element_) & 1u) != 0;
}

// Compares this element's bit alone. For the sets 5 and 4, element 2 is equal (in both) and
// element 0 is not.
bool TSetElementProperty::AllEqual() {
  for (int i = 1; i < PropCount(); ++i)
    if (Has(i) != Has(0)) return false;
  return true;
}

TPropertyAttributes TSetElementProperty::GetAttributes() {
  return TPropertyEditor::GetAttributes().Include(paValueList).Include(paSortList);
}

std::string TSetElementProperty::GetName() {
  // The entries still refer to the whole set property, so the element's name comes from the set's
  // component type.
  return GetEnumName(GetPropType()->CompType, element_);
}

std::string TSetElementProperty::GetValue() { return Has(0) ? "True" : "False"; }

void TSetElementProperty::GetValues(const TGetStrProc& proc) {
  proc("False");
  proc("True");
}

// Changes one bit in each instance and leaves its other elements alone. SetOrdValue would not do,
// since it gives every instance the same value: including element 1 must turn 5 into 7 and 4 into
// 6.
void TSetElementProperty::SetValue(const std::string& value) {
  const bool include = ParseBoolean(value);
  const uint64_t bit = uint64_t{1} << element_;
  std::vector<int64_t> values;
  // All values are read before the first write, so an unfilled entry raises while nothing has
  // changed yet.
  for (int i = 0; i < PropCount(); ++i) {
    const auto bits = static_cast<uint64_t>(GetOrdValueAt(i));
    values.push_back(static_cast<int64_t>(include ? bits | bit : bits & ~bit));
  }
  for (int i = 0; i < PropCount(); ++i) SetOrdValueAt(i, values[static_cast<size_t>(i)]);
  // SetOrdValueAt does not notify the designer, so it is done here, once for all instances.
  Modified();
}

// ---- Floats ----------------------------------------------------------------------------------

namespace {

std::string FormatFloat(long double value, TFloatType type) {
  switch (type) {
    case ftComp:
      return IntToStr(detail::FloatToFixed(value, false));
    case ftCurr: {
      // The fixed value counts ten-thousandths: 15000 is 1.5.
      const int64_t fixed = detail::FloatToFixed(value, true);
      // The unsigned negation also holds for the lowest 64-bit value, which has no positive
      // counterpart.
      const uint64_t magnitude =
          fixed < 0 ? 0u - static_cast<uint64_t>(fixed) : static_cast<uint64_t>(fixed);
      std::string out = fixed < 0 ? "-" : "";
      out += std::to_string(magnitude / 10000);
      // Adding 10000 and dropping the leading 1 keeps the zeros after the point: 500 becomes
      // 10500, then "0500", then "05", giving "0.05".
      std::string decimals = std::to_string(magnitude % 10000 + 10000).substr(1);
      while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
      if (!decimals.empty()) out += "." + decimals;
      return out;
    }
    default:
      break;
  }
  // Each type gets about as many significant digits as it can hold, so a single set to 0.1 shows
  // "0.1" and not the noise digits that widening to long double brings out.
  const int precision = type == ftSingle ? 7 : type == ftDouble ? 15 : 18;
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return std::string(buffer, result.ptr);
}

long double TypeMax(TFloatType type) {
  switch (type) {
    case ftSingle:
      return FLT_MAX;
    case ftDouble:
      return DBL_MAX;
    default:
      return LDBL_MAX;
  }
}

}  // namespace

// A NaN compares unequal even to another NaN, so several instances holding it count as different.
bool TFloatProperty::AllEqual() {
  const long double first = GetFloatValueAt(0);
  for (int i = 1; i < PropCount(); ++i)
    if (GetFloatValueAt(i) != first) return false;
  return true;
}

std::string TFloatProperty::GetValue() {
  return FormatFloat(GetFloatValue(), GetPropType()->FloatType);
}

void TFloatProperty::SetValue(const std::string& value) {
  std::string_view text = Trim(value);
  // from_chars takes no leading plus, so one is removed here. "+-5" keeps its plus and therefore
  // fails below.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  long double v = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) InvalidValue();
  // from_chars also reads "inf" and "nan"; the isfinite test keeps them out of properties.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(v))
    throw EConvertError(Format(res::SInvalidFloat, value));
  // The text is parsed as long double, so a number can be well formed and still too big for the
  // property: "1e39" fits a double but not a single.
  const TFloatType type = GetPropType()->FloatType;
  if (type == ftComp || type == ftCurr)
    detail::FloatToFixed(v, type == ftCurr);  // raises for values the type cannot hold
  else if (std::fabs(v) > TypeMax(type))
    InvalidValue();
  SetFloatValue(v);
}

// ---- Strings ---------------------------------------------------------------------------------

bool TStringProperty::AllEqual() {
  const std::string first = GetStrValueAt(0);
  for (int i = 1; i < PropCount(); ++i)
    if (GetStrValueAt(i) != first) return false;
  return true;
}

int TStringProperty::GetEditLimit() {
  // A tkString value holds at most 255 characters; the other string kinds have no such limit.
  return GetPropType()->Kind == tkString ? 255 : std::numeric_limits<int>::max();
}

std::string TStringProperty::GetValue() { return GetStrValue(); }

void TStringProperty::SetValue(const std::string& value) { SetStrValue(value); }

// ---- Objects ---------------------------------------------------------------------------------

bool TClassProperty::AllEqual() {
  // Compares object identity, so two separate objects with the same contents count as different.
  for (int i = 1; i < PropCount(); ++i)
    if (GetObjectValueAt(i) != GetObjectValueAt(0)) return false;
  return true;
}

TPropertyAttributes TClassProperty::GetAttributes() {
  // The text only names a class, so it cannot be edited; changes are made through the
  // sub-properties.
  return TPropertyEditor::GetAttributes().Include(paSubProperties).Include(paReadOnly);
}

// Offers the properties of the objects referred to, not of the instances that hold them. With
// several instances, GetComponentProperties keeps just those that all the objects share.
void TClassProperty::GetProperties(const TGetPropEditProc& proc) {
  std::vector<TPersistent*> objects;
  for (int i = 0; i < PropCount(); ++i) {
    auto* object = dynamic_cast<TPersistent*>(GetObjectValueAt(i));
    // One empty reference, or an object that is no TPersistent, leaves the whole selection without
    // sub-properties.
    if (object == nullptr) return;
    objects.push_back(object);
  }
  GetComponentProperties(objects, GetDesigner(), proc);
}

// Shows the declared class of the property, even when the object is of a derived class or missing.
std::string TClassProperty::GetValue() { return "(" + GetPropType()->ClassType->ClassName() + ")"; }

bool TComponentProperty::AllEqual() {
  for (int i = 1; i < PropCount(); ++i)
    if (GetObjectValueAt(i) != GetObjectValueAt(0)) return false;
  return true;
}

TPropertyAttributes TComponentProperty::GetAttributes() {
  return TPropertyEditor::GetAttributes().Include(paValueList).Include(paSortList);
}

namespace {
TComponent* RootOf(const IFormDesignerRef& designer) {
  return designer != nullptr ? designer->GetRoot() : nullptr;
}
}  // namespace

std::string TComponentProperty::GetValue() {
  const auto* component = dynamic_cast<const TComponent*>(GetObjectValue());
  if (component == nullptr) return std::string();
  const TComponent* root = RootOf(GetDesigner());
  const TComponent* owner = component->GetComponentOwner();
  // A component of the form being designed, or the form itself, goes by its bare name. One owned
  // elsewhere is qualified by its owner, as in "Data1.Query1".
  if (root == nullptr || component == root || owner == root || owner == nullptr)
    return component->GetName();
  return owner->GetName() + "." + component->GetName();
}

void TComponentProperty::GetValues(const TGetStrProc& proc) {
  const TComponent* root = RootOf(GetDesigner());
  if (root == nullptr) return;
  const TClass cls = GetPropType()->ClassType;
  for (int i = 0; i < root->ComponentCount(); ++i) {
    const TComponent* c = root->GetComponent(i);
    // Unnamed components are left out because SetValue finds its target by name.
    if (!c->GetName().empty() && c->InheritsFrom(cls)) proc(c->GetName());
  }
}

void TComponentProperty::SetValue(const std::string& value) {
  const std::string_view name = Trim(value);
  // Empty text clears the reference and needs no designer.
  if (name.empty()) return SetObjectValue(nullptr);
  TComponent* root = RootOf(GetDesigner());
  if (root == nullptr) InvalidValue();
  // FindComponent searches what the root owns, so the root's own name is compared separately.
  TComponent* found = SameText(root->GetName(), name) ? root : root->FindComponent(name);
  // The class check keeps an object of the wrong type out of a typed property.
  if (found == nullptr || !found->InheritsFrom(GetPropType()->ClassType)) InvalidValue();
  SetObjectValue(found);
}

}  // namespace vcl
