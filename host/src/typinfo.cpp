/*
 * Builds run-time type records, and reads and writes object properties through property records.
 * The Make functions each fill a type record and hand it over for the life of the process. The
 * property getters and setters pass the call to the property's accessor, and the setters first
 * refuse a property that has no setter. Most defaults in TPropAccessor throw for an unsupported
 * kind, so a concrete accessor overrides the calls that fit its own. Names of enumeration members,
 * identifiers and methods are resolved by lookup.
 */
#include "vcl/typinfo.h"
#include "vcl/detail/immortal.h"

#include <cmath>
#include <memory>
#include <utility>

namespace vcl {

namespace {
[[noreturn]] void WrongKind(const char* as) {
  throw EPropertyError(Format(res::SPropertyKind, std::string("value"), as));
}
[[noreturn]] void Unassigned() { throw EPropertyError(std::string(res::SReadOnlyProperty)); }

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// A type record being filled in; a fill that throws (out of memory) frees it.
using TNewInfo = std::unique_ptr<TTypeInfo>;
TNewInfo NewInfo() { return std::make_unique<TTypeInfo>(); }
// Type records live as long as the process: class references point into them.
TTypeInfo* Keep(TNewInfo info) { return Immortal(info.release()); }
}  // namespace

int64_t TPropAccessor::GetOrd(const TObject*) const { WrongKind("ordinal"); }
void TPropAccessor::SetOrd(TObject*, int64_t) const { WrongKind("ordinal"); }
long double TPropAccessor::GetFloat(const TObject*) const { WrongKind("float"); }
void TPropAccessor::SetFloat(TObject*, long double) const { WrongKind("float"); }
std::string TPropAccessor::GetStr(const TObject*) const { WrongKind("string"); }
void TPropAccessor::SetStr(TObject*, const std::string&) const { WrongKind("string"); }
bool TPropAccessor::GetStrView(const TObject*, std::string_view&) const { return false; }
TObject* TPropAccessor::GetObject(const TObject*) const { WrongKind("class"); }
void TPropAccessor::SetObject(TObject*, TObject*) const { WrongKind("class"); }
// Wide access falls back on the narrow string, so an accessor that overrides just GetStr and
// SetStr serves both. Writing this way loses characters above 0xFF, which NarrowWide turns into
// question marks.
std::u16string TPropAccessor::GetWideStr(const TObject* obj) const {
  return detail::WidenNarrow(GetStr(obj));
}
void TPropAccessor::SetWideStr(TObject* obj, const std::u16string& value) const {
  SetStr(obj, detail::NarrowWide(value));
}
std::any TPropAccessor::GetMethod(const TObject*) const { WrongKind("method"); }
void TPropAccessor::SetMethod(TObject*, const std::any&) const { WrongKind("method"); }

// Splits the list at commas and trims each part: "a = 0, b" gives a and b. Empty parts are
// skipped, as after a trailing comma. A name's position in the list is what GetEnumName and
// GetEnumValue work with.
TEnumNames::TEnumNames(const char* typeName, const char* commaList) : type_(typeName) {
  std::string_view rest(commaList);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string name = Trim(rest.substr(0, comma));
    // Members may carry an explicit value ("a = 0"): keep the name only.
    const size_t eq = name.find('=');
    if (eq != std::string::npos) name = Trim(std::string_view(name).substr(0, eq));
    if (!name.empty()) names_.push_back(std::move(name));
    // Without a comma this was the last part; npos + 1 would wrap to 0 and the loop would never
    // advance.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

namespace detail {

const TTypeInfo* MakeOrdinalInfo(TTypeKind kind, const char* name, TOrdType ord, int64_t lo,
                                 int64_t hi) {
  TNewInfo info = NewInfo();
  info->Kind = kind;
  info->Name = name;
  info->OrdType = ord;
  info->MinValue = lo;
  info->MaxValue = hi;
  return Keep(std::move(info));
}

const TTypeInfo* MakeFloatInfo(const char* name, TFloatType ft) {
  TNewInfo info = NewInfo();
  info->Kind = tkFloat;
  info->Name = name;
  info->FloatType = ft;
  return Keep(std::move(info));
}

const TTypeInfo* MakeSimpleInfo(TTypeKind kind, const char* name) {
  TNewInfo info = NewInfo();
  info->Kind = kind;
  info->Name = name;
  return Keep(std::move(info));
}

TTypeInfo* MakeEnumInfo(const TEnumNames& names) {
  TNewInfo info = NewInfo();
  info->Kind = tkEnumeration;
  info->Name = names.TypeName();
  info->EnumNames = names.Names();
  const size_t n = info->EnumNames.size();
  // The smallest type that holds the highest ordinal: 256 names end at 255 and still fit a byte,
  // 257 need a word.
  info->OrdType = n <= 256 ? otUByte : (n <= 65536 ? otUWord : otULong);
  info->MinValue = 0;
  info->MaxValue = n == 0 ? 0 : static_cast<int64_t>(n) - 1;
  return Keep(std::move(info));
}

TTypeInfo* MakeSetInfo(const char* name, const TTypeInfo* element) {
  TNewInfo info = NewInfo();
  info->Kind = tkSet;
  info->Name = name;
  info->CompType = element;
  // A set takes one bit for each value from 0 up to the element's maximum: a maximum of 7 makes 8
  // bits and fits a byte, 8 needs a word. element must not be null and must outlive this record,
  // which keeps only the pointer.
  const int64_t members = element->MaxValue + 1;
  info->OrdType = members <= 8 ? otUByte : (members <= 16 ? otUWord : otULong);
  return Keep(std::move(info));
}

TTypeInfo* MakeClassInfo(TClass cls) {
  TNewInfo info = NewInfo();
  info->Kind = tkClass;
  info->Name = cls->ClassName();
  info->ClassType = cls;
  return Keep(std::move(info));
}

std::string NarrowWide(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

std::u16string WidenNarrow(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  // Through unsigned char first: where char is signed, 0xE9 would otherwise widen to 0xFFE9
  // instead of 0x00E9.
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// A currency is an integer count of ten-thousandths: 12345 stands for 1.2345.
long double FixedToFloat(int64_t v, bool currency) {
  return currency ? static_cast<long double>(v) / 10000.0L : static_cast<long double>(v);
}

int64_t FloatToFixed(long double v, bool currency) {
  // Rounded before the range check, in the current rounding mode, which by default sends halves to
  // the even neighbour: 2.5 becomes 2.
  const long double scaled = std::nearbyintl(currency ? v * 10000.0L : v);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too;
  // converting NaN or an out-of-range value to int64_t is undefined.
  if (!(scaled >= -9223372036854775807.0L && scaled <= 9223372036854775807.0L))
    throw EConvertError(std::string(res::SInvalidPropertyValue));
  return static_cast<int64_t>(scaled);
}

}  // namespace detail

const std::vector<PPropInfo>& GetPropList(TClass cls) { return cls->Properties(); }
const std::vector<PPropInfo>& GetPropList(const TObject* obj) {
  return obj->ClassType()->Properties();
}
PPropInfo GetPropInfo(TClass cls, std::string_view name) { return cls->FindProperty(name); }
PPropInfo GetPropInfo(const TObject* obj, std::string_view name) {
  return obj->ClassType()->FindProperty(name);
}

// The function, when present, decides for each object; the constant counts only without one.
bool IsStoredProp(const TObject* obj, PPropInfo prop) {
  return prop->StoredFn ? prop->StoredFn(obj) : prop->StoredConst;
}

int64_t GetOrdProp(const TObject* obj, PPropInfo prop) { return prop->Access->GetOrd(obj); }
void SetOrdProp(TObject* obj, PPropInfo prop, int64_t value) {
  if (!prop->HasSetter()) Unassigned();
  prop->Access->SetOrd(obj, value);
}
long double GetFloatProp(const TObject* obj, PPropInfo prop) { return prop->Access->GetFloat(obj); }
void SetFloatProp(TObject* obj, PPropInfo prop, long double value) {
  if (!prop->HasSetter()) Unassigned();
  prop->Access->SetFloat(obj, value);
}
std::string GetStrProp(const TObject* obj, PPropInfo prop) { return prop->Access->GetStr(obj); }
void SetStrProp(TObject* obj, PPropInfo prop, const std::string& value) {
  if (!prop->HasSetter()) Unassigned();
  prop->Access->SetStr(obj, value);
}
std::u16string GetWideStrProp(const TObject* obj, PPropInfo prop) {
  return prop->Access->GetWideStr(obj);
}
void SetWideStrProp(TObject* obj, PPropInfo prop, const std::u16string& value) {
  if (!prop->HasSetter()) Unassigned();
  prop->Access->SetWideStr(obj, value);
}
TObject* GetObjectProp(const TObject* obj, PPropInfo prop) { return prop->Access->GetObject(obj); }
void SetObjectProp(TObject* obj, PPropInfo prop, TObject* value) {
  if (!prop->HasSetter()) Unassigned();
  prop->Access->SetObject(obj, value);
}
std::any GetMethodProp(const TObject* obj, PPropInfo prop) { return prop->Access->GetMethod(obj); }
void SetMethodProp(TObject* obj, PPropInfo prop, const std::any& handler) {
  if (!prop->HasSetter()) Unassigned();
  prop->Access->SetMethod(obj, handler);
}

std::string GetEnumName(PTypeInfo type, int value) {
  if (type == nullptr || value < 0 || static_cast<size_t>(value) >= type->EnumNames.size())
    return std::string();
  return type->EnumNames[static_cast<size_t>(value)];
}

// Ignores case and returns the position in the list, or -1 for an unknown name or a null type.
int GetEnumValue(PTypeInfo type, std::string_view name) {
  if (type == nullptr) return -1;
  for (size_t i = 0; i < type->EnumNames.size(); ++i)
    if (SameText(type->EnumNames[i], name)) return static_cast<int>(i);
  return -1;
}

// value is written only on a match, so a caller can keep a default in it. The first entry that
// matches, ignoring case, wins.
bool IdentToInt(PPropInfo prop, std::string_view name, int64_t& value) {
  for (const TIdentMapEntry& e : prop->Idents)
    if (SameText(e.Name, name)) {
      value = e.Value;
      return true;
    }
  return false;
}

const char* IntToIdent(PPropInfo prop, int64_t value) {
  for (const TIdentMapEntry& e : prop->Idents)
    if (e.Value == value) return e.Name;
  return nullptr;
}

void BindMethodProp(TObject* instance, PPropInfo prop, TObject* methodOwner,
                    std::string_view methodName) {
  // The method is looked up in methodOwner's class and bound to methodOwner, while the property
  // belongs to instance; the two may be different objects. An unknown name throws before the
  // property is touched.
  const TMethodInfo* method = methodOwner->ClassType()->MethodAddress(methodName);
  if (method == nullptr)
    throw EMethodNotFound(Format(res::SUnknownProperty, QuoteInput(methodName)));
  SetMethodProp(instance, prop, method->Bind(methodOwner));
}

}  // namespace vcl
