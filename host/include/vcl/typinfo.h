// Run-time type information of published properties, declared in C++ by the classes themselves:
//
//   VCL_ENUM(TTaskState, tsNew, tsActive, tsDone);
//   VCL_SET(TTaskFlags, TTaskFlag);
//   VCL_PUBLISHED(TTaskItem,
//                 vcl::Prop("Done", &TTaskItem::Done),
//                 vcl::Prop("Title", &TTaskItem::GetTitle, &TTaskItem::SetTitle),
//                 vcl::Prop("Badge", &TTaskItem::GetBadge).Stored(false));
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vcl/compactstring.h"
#include "vcl/event.h"
#include "vcl/object.h"
#include "vcl/sysutils.h"
#include "vcl/valuetype.h"

namespace vcl {

// Kinds in the host's order (ordinals matter: they are the host's TTypeKind).
enum TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray
};
// An ordinal type's storage: a signed or unsigned byte, word (16 bits) or long (32 bits).
enum TOrdType : uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
// A float type's format: single, double, extended, the 64-bit integer Comp, Currency.
enum TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// Type information of one property type.
struct TTypeInfo {
  TTypeKind Kind = tkUnknown;  // what the type is
  std::string Name;  // the type's name as the host spells it (Integer, string, TTaskState)
  TOrdType OrdType = otSLong;  // integer, char, enumeration, set
  // The least value (integer, char, enumeration).
  int64_t MinValue = 0, MaxValue = 0;   // the greatest value (integer, char, enumeration)
  std::vector<std::string> EnumNames;   // enumeration: member names by ordinal
  const TTypeInfo* CompType = nullptr;  // set: its element type
  TFloatType FloatType = ftDouble;      // float
  TClass ClassType = nullptr;           // class
};
using PTypeInfo = const TTypeInfo*;  // a type's information (TypeInfoOf)

// The host's Comp: a 64-bit integer published as a float kind (ftComp). Set as a float, the
// value rounds to the nearest integer; one beyond the 64-bit range raises EConvertError.
struct TComp {
  int64_t Value = 0;  // the integer
};
// The host's Currency: a fixed-point amount with four decimals published as a float kind
// (ftCurr). Set as a float, it rounds to the nearest ten-thousandth, and raises as TComp does.
struct TCurrency {
  int64_t Value = 0;  // the amount times 10000
};
// The host's date and time: days since 1899-12-30, the time of day as the fraction. A published
// property of this type streams as a date (vaDate).
struct TDateTime {
  double Value = 0;  // days since 1899-12-30, the time of day as the fraction
};
// A placeholder of the host's variant: present so that its kind can be published, never stored.
struct TVariant {
  std::any Value;  // what the variant holds (not read or written through its property)
};
// A short string (at most 255 characters).
struct TShortString {
  std::string Value;  // the characters; set through its property, the first 255 are kept
};

// A set of members of enumeration E as a bit mask: up to 32 members by default, or as many as
// a narrower Storage holds (sets whose width is part of a binary interface).
template <class E, class Storage = uint32_t>
class TSet {
 public:
  using Element = E;  // the enumeration of the members
  constexpr TSet() = default;
  // The set of members: TFlags{flA, flC}.
  constexpr TSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  // The set whose mask is bits (Bits).
  static constexpr TSet FromBits(Storage bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  // The mask: bit n set when the member of ordinal n is in the set.
  constexpr Storage Bits() const { return bits_; }
  // Membership, adding and removing m (Include and Exclude answer the set). A member's ordinal
  // must be below the width of Storage in bits.
  //@{
  constexpr bool Contains(E m) const { return (bits_ >> static_cast<unsigned>(m)) & 1u; }
  constexpr TSet& Include(E m) {
    bits_ = static_cast<Storage>(bits_ | (1u << static_cast<unsigned>(m)));
    return *this;
  }
  constexpr TSet& Exclude(E m) {
    bits_ = static_cast<Storage>(bits_ & ~(1u << static_cast<unsigned>(m)));
    return *this;
  }
  //@}
  constexpr bool Empty() const { return bits_ == 0; }  // no member in the set
  // Union and difference, as the host's set operators.
  //@{
  friend constexpr TSet operator+(TSet a, TSet b) {
    return FromBits(static_cast<Storage>(a.bits_ | b.bits_));
  }
  friend constexpr TSet operator-(TSet a, TSet b) {
    return FromBits(static_cast<Storage>(a.bits_ & ~b.bits_));
  }
  //@}
  friend constexpr bool operator==(TSet a, TSet b) = default;  // the same members

 private:
  Storage bits_ = 0;
};

// Member names of an enumeration declared with VCL_ENUM.
class TEnumNames {
 public:
  // The names in commaList, the enumerators' source text as VCL_ENUM passes it: separated by
  // commas, blanks trimmed, an explicit value ("a = 0") dropped, empty entries skipped.
  TEnumNames(const char* typeName, const char* commaList);
  const std::string& TypeName() const { return type_; }             // the enumeration's name
  const std::vector<std::string>& Names() const { return names_; }  // in declaration order

 private:
  std::string type_;
  std::vector<std::string> names_;
};

// Declares an enumeration and its member names: VCL_ENUM(TTaskState, tsNew, tsActive, tsDone);
#define VCL_ENUM(Name, ...)                                    \
  enum Name : uint8_t { __VA_ARGS__ };                         \
  inline const ::vcl::TEnumNames& VclEnumInfo(Name) {          \
    static const ::vcl::TEnumNames names(#Name, #__VA_ARGS__); \
    return names;                                              \
  }

// Declares a named set type of a VCL_ENUM enumeration: VCL_SET(TTaskFlags, TTaskFlag);
#define VCL_SET(Name, Enum)                                       \
  struct Name : ::vcl::TSet<Enum> {                               \
    using ::vcl::TSet<Enum>::TSet;                                \
    constexpr Name(::vcl::TSet<Enum> s) : ::vcl::TSet<Enum>(s) {} \
    static constexpr const char* VclTypeName = #Name;             \
  }

// Declares a named event (method pointer) type, held in one pointer (TEvent); empty means
// unassigned: VCL_EVENT(TNotifyEvent, void(vcl::TObject* Sender));
#define VCL_EVENT(Name, Signature)                    \
  struct Name : ::vcl::TEvent<Signature> {            \
    using ::vcl::TEvent<Signature>::TEvent;           \
    Name() = default;                                 \
    static constexpr const char* VclTypeName = #Name; \
  }

VCL_EVENT(TNotifyEvent, void(TObject* Sender));  // an event that passes its sender alone

namespace detail {
template <class T>
concept HasEnumInfo = requires(T v) {
  VclEnumInfo(v);
};
template <class T>
concept IsVclSet = requires {
  typename T::Element;
  T::VclTypeName;
}
&&std::is_base_of_v<TSet<typename T::Element>, T>;
template <class T>
concept IsVclEvent = requires {
  typename T::Function;
  T::VclTypeName;
};
template <class T>
concept HasCustomKind = requires {
  T::VclTypeKind;
  T::VclTypeName;
};
template <class T>
concept IsObjectPointer =
    std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>;

// The type records of TypeInfoOf, made once per type and kept as long as the process lives
// (class references point into them). Enumerations range over 0..count-1 with the narrowest
// ordinal storage; a set takes its storage from its element's member count.
//@{
const TTypeInfo* MakeOrdinalInfo(TTypeKind kind, const char* name, TOrdType ord, int64_t lo,
                                 int64_t hi);
const TTypeInfo* MakeFloatInfo(const char* name, TFloatType ft);
const TTypeInfo* MakeSimpleInfo(TTypeKind kind, const char* name);
TTypeInfo* MakeEnumInfo(const TEnumNames& names);
TTypeInfo* MakeSetInfo(const char* name, const TTypeInfo* element);
TTypeInfo* MakeClassInfo(TClass cls);
//@}
}  // namespace detail

// The type information of a C++ type that can be published.
template <class V>
const TTypeInfo* TypeInfoOf() {
  using namespace detail;
  if constexpr (std::is_same_v<V, bool>) {
    static const TTypeInfo* info = [] {
      static const TEnumNames names("Boolean", "False, True");
      return static_cast<const TTypeInfo*>(MakeEnumInfo(names));
    }();
    return info;
  } else if constexpr (std::is_same_v<V, char>) {
    static const auto* info = MakeOrdinalInfo(tkChar, "Char", otUByte, 0, 255);
    return info;
  } else if constexpr (std::is_same_v<V, char16_t> || std::is_same_v<V, wchar_t>) {
    static const auto* info = MakeOrdinalInfo(tkWChar, "WideChar", otUWord, 0, 65535);
    return info;
  } else if constexpr (std::is_same_v<V, int8_t>) {
    static const auto* info = MakeOrdinalInfo(tkInteger, "ShortInt", otSByte, -128, 127);
    return info;
  } else if constexpr (std::is_same_v<V, uint8_t>) {
    static const auto* info = MakeOrdinalInfo(tkInteger, "Byte", otUByte, 0, 255);
    return info;
  } else if constexpr (std::is_same_v<V, int16_t>) {
    static const auto* info = MakeOrdinalInfo(tkInteger, "SmallInt", otSWord, -32768, 32767);
    return info;
  } else if constexpr (std::is_same_v<V, uint16_t>) {
    static const auto* info = MakeOrdinalInfo(tkInteger, "Word", otUWord, 0, 65535);
    return info;
  } else if constexpr (std::is_same_v<V, int32_t>) {
    static const auto* info = MakeOrdinalInfo(tkInteger, "Integer", otSLong, INT32_MIN, INT32_MAX);
    return info;
  } else if constexpr (std::is_same_v<V, uint32_t>) {
    static const auto* info = MakeOrdinalInfo(tkInteger, "Cardinal", otULong, 0, UINT32_MAX);
    return info;
  } else if constexpr (std::is_same_v<V, int64_t>) {
    static const auto* info = MakeOrdinalInfo(tkInt64, "Int64", otSLong, INT64_MIN, INT64_MAX);
    return info;
  } else if constexpr (std::is_same_v<V, uint64_t>) {
    static const auto* info = MakeOrdinalInfo(tkInt64, "QWord", otULong, 0, INT64_MAX);
    return info;
  } else if constexpr (std::is_same_v<V, float>) {
    static const auto* info = MakeFloatInfo("Single", ftSingle);
    return info;
  } else if constexpr (std::is_same_v<V, double>) {
    static const auto* info = MakeFloatInfo("Double", ftDouble);
    return info;
  } else if constexpr (std::is_same_v<V, long double>) {
    static const auto* info = MakeFloatInfo("Extended", ftExtended);
    return info;
  } else if constexpr (std::is_same_v<V, TComp>) {
    static const auto* info = MakeFloatInfo("Comp", ftComp);
    return info;
  } else if constexpr (std::is_same_v<V, TCurrency>) {
    static const auto* info = MakeFloatInfo("Currency", ftCurr);
    return info;
  } else if constexpr (std::is_same_v<V, TDateTime>) {
    static const auto* info = MakeFloatInfo("TDateTime", ftDouble);
    return info;
  } else if constexpr (std::is_same_v<V, std::string>) {
    static const auto* info = MakeSimpleInfo(tkLString, "string");
    return info;
  } else if constexpr (std::is_same_v<V, std::string_view> || std::is_same_v<V, TCompactString>) {
    return TypeInfoOf<std::string>();  // a getter's view of a string, or a string held compactly
  } else if constexpr (std::is_same_v<V, TShortString>) {
    static const auto* info = MakeSimpleInfo(tkString, "ShortString");
    return info;
  } else if constexpr (std::is_same_v<V, std::u16string>) {
    static const auto* info = MakeSimpleInfo(tkWString, "WideString");
    return info;
  } else if constexpr (std::is_same_v<V, TVariant>) {
    static const auto* info = MakeSimpleInfo(tkVariant, "Variant");
    return info;
  } else if constexpr (HasEnumInfo<V>) {
    static const TTypeInfo* info = MakeEnumInfo(VclEnumInfo(V{}));
    return info;
  } else if constexpr (IsVclSet<V>) {
    static const TTypeInfo* info = MakeSetInfo(V::VclTypeName, TypeInfoOf<typename V::Element>());
    return info;
  } else if constexpr (IsVclEvent<V>) {
    static const auto* info = MakeSimpleInfo(tkMethod, V::VclTypeName);
    return info;
  } else if constexpr (HasCustomKind<V>) {
    static const auto* info = MakeSimpleInfo(V::VclTypeKind, V::VclTypeName);
    return info;
  } else if constexpr (IsObjectPointer<V>) {
    static const TTypeInfo* info = MakeClassInfo(std::remove_pointer_t<V>::StaticClass());
    return info;
  } else {
    static_assert(sizeof(V) == 0, "type cannot be published");
  }
}

// Type-erased access to one published property; each kind uses its value class. The getters
// and setters of a kind the property's type does not have raise EPropertyError (SPropertyKind).
class TPropAccessor {
 public:
  virtual ~TPropAccessor() = default;
  virtual bool HasGetter() const { return true; }  // every property can be read
  // False for a read-only property (a getter alone): its setters raise EPropertyError
  // (SReadOnlyProperty).
  virtual bool HasSetter() const = 0;
  // The value as an ordinal: integers, Int64, chars, enumerations and booleans (their ordinal),
  // sets (their mask). Setting converts to the property's type.
  //@{
  virtual int64_t GetOrd(const TObject* obj) const;
  virtual void SetOrd(TObject* obj, int64_t value) const;
  //@}
  // The value as a float: float types, TComp, TCurrency (the amount, not times 10000), TDateTime.
  //@{
  virtual long double GetFloat(const TObject* obj) const;
  virtual void SetFloat(TObject* obj, long double value) const;
  //@}
  // The value as 8-bit text: strings, short strings, and wide strings (characters above 0xFF
  // read as '?'; setting widens each byte).
  //@{
  virtual std::string GetStr(const TObject* obj) const;
  virtual void SetStr(TObject* obj, const std::string& value) const;
  //@}
  // GetStr without the copy, for streaming: true with a view of the value when the getter
  // returns a reference to an 8-bit string (or the property is a data member); false when the
  // caller must use GetStr. The view is valid until the object changes.
  virtual bool GetStrView(const TObject* obj, std::string_view& value) const;
  // SetStr for a value the caller gives away (moved into a setter or data member taking it by
  // value; a setter taking a const reference just gets the reference).
  virtual void SetStrMove(TObject* obj, std::string&& value) const { SetStr(obj, value); }
  // SetStr from bytes the caller holds, for readers that would otherwise make a string per
  // value: a setter taking a std::string_view gets text as it is; any other goes through
  // scratch, a string the caller keeps for the next value (moved into a setter or data member
  // taking a string by value, so that its contents are unspecified afterwards).
  virtual void SetStrFrom(TObject* obj, std::string_view text, std::string& scratch) const {
    scratch.assign(text);
    SetStrMove(obj, std::move(scratch));
  }
  // Wide strings without the 8-bit narrowing (other string kinds widen and narrow bytes).
  //@{
  virtual std::u16string GetWideStr(const TObject* obj) const;
  virtual void SetWideStr(TObject* obj, const std::u16string& value) const;
  //@}
  // An object-valued property (a pointer to a TObject descendant). Setting an object that is not
  // of the property's class raises EPropertyError; nullptr clears it.
  //@{
  virtual TObject* GetObject(const TObject* obj) const;
  virtual void SetObject(TObject* obj, TObject* value) const;
  //@}
  // An object-valued property whose getter makes its object on first use (declared with
  // TPropDecl::Peek): true, and PeekObject answers the object without making it, nullptr while
  // none is made. A blank object and none are the same value: streamers write nullptr as the
  // blank object writes, and leave the object unmade when they read a blank one. For every
  // other property false, and PeekObject is GetObject.
  //@{
  virtual bool MakesObjectOnDemand() const { return false; }
  virtual TObject* PeekObject(const TObject* obj) const { return GetObject(obj); }
  //@}
  // An event, as a std::any holding the event's std::function (its Function type). Setting an
  // empty std::any unassigns it; one holding another type raises EPropertyError.
  //@{
  virtual std::any GetMethod(const TObject* obj) const;
  virtual void SetMethod(TObject* obj, const std::any& handler) const;
  //@}
  // Where the value lives in obj when the property is a data member read and written directly
  // and of a type streamers may copy in place (bool, char, integers of up to 32 bits, 1-byte
  // enumerations, sets, double, std::string, TCompactString); nullptr otherwise, e.g. for
  // getters. The offset from obj is the same for every object of obj's exact class. A string
  // property's member is a TCompactString when DataSize is sizeof(TCompactString), else a
  // std::string.
  virtual const void* DataAddress(const TObject* obj) const {
    (void)obj;
    return nullptr;
  }
  // sizeof the value DataAddress points to (0 when it answers nullptr).
  virtual size_t DataSize() const { return 0; }
};

// Names for some values of an integer property (a colour's clWindowText, say): component
// streams store those values by name.
struct TIdentMapEntry {
  int64_t Value;     // the value
  const char* Name;  // its name in streams (matched case-insensitively when read)
};

// One published property.
struct TPropInfo {
  std::string Name;                              // as published
  PTypeInfo PropType = nullptr;                  // the value's type
  std::shared_ptr<const TPropAccessor> Access;   // reads and writes the value
  std::function<bool(const TObject*)> StoredFn;  // empty: StoredConst decides
  bool StoredConst = true;                       // the constant stored specifier
  bool HasDefault = false;  // the host's default specifier (ordinal kinds); not for the tree filer
  int64_t Default = 0;      // the default value, when HasDefault
  TClass Owner = nullptr;   // the class that publishes it
  std::span<const TIdentMapEntry> Idents;  // integer kinds: values stored by name

  bool HasSetter() const { return Access->HasSetter(); }  // false for a read-only property
};

// A published method: binding it to an instance yields the std::function of its signature.
struct TMethodInfo {
  std::string Name;  // as published
  // The method bound to instance (of the publishing class or a descendant).
  std::function<std::any(TObject* instance)> Bind;
};

// A published field holding a component reference (forms bind controls by name).
struct TFieldInfo {
  std::string Name;             // as published
  TClass FieldClass = nullptr;  // the class the field points to
  // Stores value in instance's field: nullptr when value is not a FieldClass.
  std::function<void(TObject* instance, TObject* value)> Set;
  std::function<TObject*(const TObject* instance)> Get;  // the field's value
};

// The published members one class declares itself (VCL_PUBLISHED), in the order declared.
class TPublishedTable {
 public:
  std::vector<TPropInfo> Props;      // properties
  std::vector<TMethodInfo> Methods;  // methods
  std::vector<TFieldInfo> Fields;    // fields
};

// ---- The host's property access routines -------------------------------------------------
// The published properties of cls or of obj's class (TClassInfo::Properties).
//@{
const std::vector<PPropInfo>& GetPropList(TClass cls);
const std::vector<PPropInfo>& GetPropList(const TObject* obj);
//@}
// The property of cls or of obj's class named name (case-insensitive); nullptr if absent.
//@{
PPropInfo GetPropInfo(TClass cls, std::string_view name);
PPropInfo GetPropInfo(const TObject* obj, std::string_view name);
//@}
// Whether streams store prop of obj: its stored predicate, or else its constant specifier.
bool IsStoredProp(const TObject* obj, PPropInfo prop);
// prop's value in obj, by the accessor's member of that kind (TPropAccessor). Getters and
// setters raise EPropertyError (SPropertyKind) for a kind prop's type does not have; the
// setters also raise it, with SReadOnlyProperty, for a read-only property.
//@{
int64_t GetOrdProp(const TObject* obj, PPropInfo prop);
void SetOrdProp(TObject* obj, PPropInfo prop, int64_t value);
long double GetFloatProp(const TObject* obj, PPropInfo prop);
void SetFloatProp(TObject* obj, PPropInfo prop, long double value);
std::string GetStrProp(const TObject* obj, PPropInfo prop);
void SetStrProp(TObject* obj, PPropInfo prop, const std::string& value);
std::u16string GetWideStrProp(const TObject* obj, PPropInfo prop);
void SetWideStrProp(TObject* obj, PPropInfo prop, const std::u16string& value);
TObject* GetObjectProp(const TObject* obj, PPropInfo prop);
void SetObjectProp(TObject* obj, PPropInfo prop, TObject* value);
std::any GetMethodProp(const TObject* obj, PPropInfo prop);
void SetMethodProp(TObject* obj, PPropInfo prop, const std::any& handler);
//@}
std::string GetEnumName(PTypeInfo type, int value);       // empty when out of range
int GetEnumValue(PTypeInfo type, std::string_view name);  // case-insensitive; -1 if absent
// A property's value names (TIdentMapEntry): false when the name or value has none.
bool IdentToInt(PPropInfo prop, std::string_view name, int64_t& value);
const char* IntToIdent(PPropInfo prop, int64_t value);  // nullptr when the value has no name
// Binds a published method of instance's class to the event property prop (names as stored).
void BindMethodProp(TObject* instance, PPropInfo prop, TObject* methodOwner,
                    std::string_view methodName);

}  // namespace vcl

#include "vcl/detail/accessors.h"  // IWYU pragma: export

namespace vcl {

// ---- Declaring published members ------------------------------------------------------------

// Describes one published property; VCL_PUBLISHED turns it into a TPropInfo of its class. P is
// the peek of an object made on demand (Peek), std::nullptr_t for none.
template <class G, class S, class P = std::nullptr_t>
class TPropDecl {
 public:
  // A property named name read by g and written by s (nullptr: read-only); Prop makes one.
  TPropDecl(const char* name, G g, S s) : name_(name), get_(g), set_(s) {}
  // Constant stored specifier, or a predicate (a const member function returning bool).
  //@{
  TPropDecl& Stored(bool stored) & {
    storedConst_ = stored;
    return *this;
  }
  TPropDecl&& Stored(bool stored) && {
    storedConst_ = stored;
    return std::move(*this);
  }
  template <class C>
  TPropDecl&& Stored(bool (C::*pred)() const) && {
    storedFn_ = [pred](const TObject* o) { return (static_cast<const C*>(o)->*pred)(); };
    return std::move(*this);
  }
  //@}
  // The host's default specifier: component streams skip ordinal values equal to it.
  TPropDecl&& Default(int64_t value) && {
    hasDefault_ = true;
    default_ = value;
    return std::move(*this);
  }
  // Names that component streams use for some values of an integer property.
  TPropDecl&& Idents(std::span<const TIdentMapEntry> idents) && {
    idents_ = idents;
    return std::move(*this);
  }
  // For an object-valued property whose getter makes the object on first use: peek (a const
  // member function) answers it without making it, nullptr while none is made
  // (TPropAccessor::PeekObject). An unmade object must stand for a blank one: streams write it
  // as one and skip making it for an empty collection or string list (one that publishes
  // nothing); objects of other classes are made when streamed.
  template <class Q>
  TPropDecl<G, S, Q> Peek(Q peek) && {
    static_assert(detail::IsObjectPointer<typename detail::MemberTraits<G>::Value>,
                  "only an object-valued property can make its object on demand");
    static_assert(std::is_member_function_pointer_v<Q> &&
                      std::is_same_v<typename detail::MemberTraits<Q>::Value,
                                     typename detail::MemberTraits<G>::Value>,
                  "a peek is a const member function answering the getter's type");
    TPropDecl<G, S, Q> lazy(name_, get_, set_);
    lazy.peek_ = peek;
    lazy.storedConst_ = storedConst_;
    lazy.storedFn_ = std::move(storedFn_);
    lazy.hasDefault_ = hasDefault_;
    lazy.default_ = default_;
    lazy.idents_ = idents_;
    return lazy;
  }

  // The property's information as class T publishes it; VCL_PUBLISHED calls it.
  template <class T>
  TPropInfo Build() const {
    using V = typename detail::MemberTraits<G>::Value;
    TPropInfo info;
    info.Name = name_;
    info.PropType = TypeInfoOf<V>();
    info.Access = std::make_shared<detail::TAccessorImpl<T, V, G, S, P>>(get_, set_, peek_);
    info.StoredFn = storedFn_;
    info.StoredConst = storedConst_;
    info.HasDefault = hasDefault_;
    info.Default = default_;
    info.Idents = idents_;
    info.Owner = T::StaticClass();
    return info;
  }

 private:
  template <class, class, class>
  friend class TPropDecl;

  const char* name_;
  G get_;
  S set_;
  P peek_{};
  bool storedConst_ = true;
  std::function<bool(const TObject*)> storedFn_;
  bool hasDefault_ = false;
  int64_t default_ = 0;
  std::span<const TIdentMapEntry> idents_;
};

// A data member (read and written directly) or a getter alone (read-only).
template <class G>
auto Prop(const char* name, G getter) {
  if constexpr (std::is_member_object_pointer_v<G>)
    return TPropDecl<G, G>(name, getter, getter);
  else
    return TPropDecl<G, std::nullptr_t>(name, getter, nullptr);
}
// A getter and a setter (member functions taking the value or a const reference).
template <class G, class S>
auto Prop(const char* name, G getter, S setter) {
  return TPropDecl<G, S>(name, getter, setter);
}

// A published method as Method declares it.
template <class C, class R, class... A>
struct TMethodDecl {
  const char* name;  // the name it is published under
  R (C::*fn)(A...);  // the member function
};
// Publishes the member function fn as name: an event stored with that name is bound to it
// (BindMethodProp).
template <class C, class R, class... A>
TMethodDecl<C, R, A...> Method(const char* name, R (C::*fn)(A...)) {
  return {name, fn};
}

// A published field as Field declares it.
template <class C, class P>
struct TFieldDecl {
  const char* name;  // the name it is published under
  P* C::*field;      // the data member
};
// Publishes field, a pointer to a component of class P, as name: a form binds the component of
// that name to it.
template <class C, class P>
TFieldDecl<C, P> Field(const char* name, P* C::*field) {
  return {name, field};
}

}  // namespace vcl

#include "vcl/detail/published_table.h"  // IWYU pragma: export

namespace vcl {

// Defines the published members of class T and its metadata (StaticClass), in one source file:
// the module built from it holds the class's only metadata.
#define VCL_PUBLISHED(T, ...)                                                             \
  ::vcl::TClass T::StaticClass() {                                                        \
    static const ::vcl::TClassInfo info(T::VclClassName(), T::inherited::StaticClass(),   \
                                        &T::VclFactory, &T::VclPublishedTable,            \
                                        typeid(typename T::TCreateArg));                  \
    return &info;                                                                         \
  }                                                                                       \
  const ::vcl::TPublishedTable& T::VclPublishedTable() {                                  \
    static const ::vcl::TPublishedTable table = ::vcl::detail::MakeTable<T>(__VA_ARGS__); \
    return table;                                                                         \
  }

}  // namespace vcl
