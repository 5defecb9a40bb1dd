// The accessor behind each published property: reads and writes a data member, or calls a
// getter and a setter, for the value kinds of TPropAccessor. Part of vcl/typinfo.h, which
// includes it after the declarations it builds on; not for inclusion on its own.
#pragma once

namespace vcl::detail {

template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
  using Class = C;
  using Value = std::remove_cvref_t<V>;
  static constexpr bool IsData = !std::is_function_v<V>;
};
template <class C, class R>
struct MemberTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
  static constexpr bool IsData = false;
};
template <class C, class R>
struct MemberTraits<R (C::*)() const noexcept> : MemberTraits<R (C::*)() const> {};
// A non-const getter, for object-valued properties: it hands out a member object it owns, which
// a const getter could only do from a mutable member.
template <class C, class R>
struct MemberTraits<R (C::*)()> : MemberTraits<R (C::*)() const> {
  static_assert(std::is_pointer_v<R> && std::is_base_of_v<TObject, std::remove_pointer_t<R>>,
                "a non-const getter is accepted for object-valued properties only");
};
template <class C, class R>
struct MemberTraits<R (C::*)() noexcept> : MemberTraits<R (C::*)()> {};

template <class V>
V ToValue(int64_t ord) {
  if constexpr (IsVclSet<V>)
    return V(TSet<typename V::Element>::FromBits(static_cast<uint32_t>(ord)));
  else if constexpr (std::is_same_v<V, bool>)
    return ord != 0;
  else if constexpr (std::is_same_v<V, char>)
    return static_cast<char>(static_cast<uint8_t>(ord));
  else
    return static_cast<V>(ord);
}
template <class V>
int64_t FromValue(const V& v) {
  if constexpr (IsVclSet<V>)
    return v.Bits();
  else if constexpr (std::is_same_v<V, char>)
    return static_cast<uint8_t>(v);
  else
    return static_cast<int64_t>(v);
}
std::string NarrowWide(const std::u16string& s);
std::u16string WidenNarrow(const std::string& s);
long double FixedToFloat(int64_t v, bool currency);
int64_t FloatToFixed(long double v, bool currency);

// Accessor over a getter G and a setter S (member pointers; S may be std::nullptr_t), and for an
// object made on demand its peek P (std::nullptr_t for none).
template <class T, class V, class G, class S, class P = std::nullptr_t>
class TAccessorImpl final : public TPropAccessor {
 public:
  TAccessorImpl(G g, S s, P peek = P()) : get_(g), set_(s), peek_(peek) {}
  bool HasSetter() const override { return !std::is_same_v<S, std::nullptr_t>; }

  int64_t GetOrd(const TObject* obj) const override {
    if constexpr (std::is_integral_v<V> || std::is_enum_v<V> || IsVclSet<V>)
      return FromValue<V>(Get(obj));
    else
      return TPropAccessor::GetOrd(obj);
  }
  void SetOrd(TObject* obj, int64_t value) const override {
    if constexpr (std::is_integral_v<V> || std::is_enum_v<V> || IsVclSet<V>)
      Set(obj, ToValue<V>(value));
    else
      TPropAccessor::SetOrd(obj, value);
  }
  long double GetFloat(const TObject* obj) const override {
    if constexpr (std::is_floating_point_v<V>)
      return static_cast<long double>(Get(obj));
    else if constexpr (std::is_same_v<V, TComp>)
      return FixedToFloat(Get(obj).Value, false);
    else if constexpr (std::is_same_v<V, TCurrency>)
      return FixedToFloat(Get(obj).Value, true);
    else if constexpr (std::is_same_v<V, TDateTime>)
      return static_cast<long double>(Get(obj).Value);
    else
      return TPropAccessor::GetFloat(obj);
  }
  void SetFloat(TObject* obj, long double value) const override {
    if constexpr (std::is_floating_point_v<V>)
      Set(obj, static_cast<V>(value));
    else if constexpr (std::is_same_v<V, TComp>)
      Set(obj, TComp{FloatToFixed(value, false)});
    else if constexpr (std::is_same_v<V, TCurrency>)
      Set(obj, TCurrency{FloatToFixed(value, true)});
    else if constexpr (std::is_same_v<V, TDateTime>)
      Set(obj, TDateTime{static_cast<double>(value)});
    else
      TPropAccessor::SetFloat(obj, value);
  }
  std::string GetStr(const TObject* obj) const override {
    if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>)
      return std::string(Get(obj));
    else if constexpr (std::is_same_v<V, TCompactString>)
      return Get(obj).Str();
    else if constexpr (std::is_same_v<V, TShortString>)
      return Get(obj).Value;
    else if constexpr (std::is_same_v<V, std::u16string>)
      return NarrowWide(Get(obj));
    else
      return TPropAccessor::GetStr(obj);
  }
  bool GetStrView(const TObject* obj, std::string_view& value) const override {
    // A string held by the object, or a getter's view of one.
    if constexpr ((std::is_same_v<V, std::string> &&
                   std::is_lvalue_reference_v<decltype(Get(obj))>) ||
                  std::is_same_v<V, std::string_view>) {
      value = Get(obj);
      return true;
    } else if constexpr (std::is_same_v<V, TCompactString> &&
                         std::is_lvalue_reference_v<decltype(Get(obj))>) {
      value = Get(obj).View();
      return true;
    } else {
      return TPropAccessor::GetStrView(obj, value);
    }
  }
  void SetStrMove(TObject* obj, std::string&& value) const override {
    if constexpr (std::is_same_v<V, std::string>)
      Set(obj, std::move(value));
    else
      SetStr(obj, value);
  }
  void SetStrFrom(TObject* obj, std::string_view text, std::string& scratch) const override {
    if constexpr (kSetsView || std::is_same_v<V, TCompactString>)
      Set(obj, text);
    else
      TPropAccessor::SetStrFrom(obj, text, scratch);
  }
  void SetStr(TObject* obj, const std::string& value) const override {
    if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>)
      Set(obj, value);
    else if constexpr (std::is_same_v<V, TCompactString>)
      Set(obj, std::string_view(value));
    else if constexpr (std::is_same_v<V, TShortString>)
      Set(obj, TShortString{value.substr(0, 255)});
    else if constexpr (std::is_same_v<V, std::u16string>)
      Set(obj, WidenNarrow(value));
    else
      TPropAccessor::SetStr(obj, value);
  }
  std::u16string GetWideStr(const TObject* obj) const override {
    if constexpr (std::is_same_v<V, std::u16string>)
      return Get(obj);
    else
      return TPropAccessor::GetWideStr(obj);
  }
  void SetWideStr(TObject* obj, const std::u16string& value) const override {
    if constexpr (std::is_same_v<V, std::u16string>)
      Set(obj, value);
    else
      TPropAccessor::SetWideStr(obj, value);
  }
  TObject* GetObject(const TObject* obj) const override {
    if constexpr (IsObjectPointer<V>)
      return Get(obj);
    else
      return TPropAccessor::GetObject(obj);
  }
  bool MakesObjectOnDemand() const override { return kPeeks; }
  TObject* PeekObject(const TObject* obj) const override {
    if constexpr (kPeeks)
      return (static_cast<const T*>(obj)->*peek_)();
    else
      return GetObject(obj);
  }
  void SetObject(TObject* obj, TObject* value) const override {
    if constexpr (IsObjectPointer<V>) {
      using Pointee = std::remove_pointer_t<V>;
      Pointee* typed = dynamic_cast<Pointee*>(value);
      if (value != nullptr && typed == nullptr) TPropAccessor::SetObject(obj, value);
      Set(obj, typed);
    } else {
      TPropAccessor::SetObject(obj, value);
    }
  }
  const void* DataAddress(const TObject* obj) const override {
    if constexpr (kInPlace) {
      if (get_ == set_) return &(static_cast<const T*>(obj)->*get_);
    }
    return TPropAccessor::DataAddress(obj);
  }
  size_t DataSize() const override {
    if constexpr (kInPlace)
      return get_ == set_ ? sizeof(V) : 0;
    else
      return 0;
  }
  std::any GetMethod(const TObject* obj) const override {
    if constexpr (IsVclEvent<V>)
      return Get(obj).ToFunction();
    else
      return TPropAccessor::GetMethod(obj);
  }
  void SetMethod(TObject* obj, const std::any& handler) const override {
    if constexpr (IsVclEvent<V>) {
      if (!handler.has_value()) return Set(obj, V());
      const auto* f = std::any_cast<typename V::Function>(&handler);
      if (f == nullptr) return TPropAccessor::SetMethod(obj, handler);
      Set(obj, V(*f));
    } else {
      TPropAccessor::SetMethod(obj, handler);
    }
  }

 private:
  // A data member that is both read and written (Prop with the member alone), of a type whose
  // bytes a streamer may copy.
  // NOLINTBEGIN(bugprone-sizeof-expression): V may be a pointer type, and is then not in place.
  static constexpr bool kInPlaceType =
      std::is_same_v<V, bool> || std::is_same_v<V, char> || std::is_same_v<V, int8_t> ||
      std::is_same_v<V, uint8_t> || std::is_same_v<V, int16_t> || std::is_same_v<V, uint16_t> ||
      std::is_same_v<V, int32_t> || std::is_same_v<V, uint32_t> || std::is_same_v<V, double> ||
      std::is_same_v<V, std::string> || std::is_same_v<V, TCompactString> ||
      (std::is_enum_v<V> && sizeof(V) == 1) || (IsVclSet<V> && sizeof(V) == sizeof(uint32_t));
  // NOLINTEND(bugprone-sizeof-expression)
  static constexpr bool kInPlace =
      std::is_member_object_pointer_v<G> && std::is_same_v<G, S> && kInPlaceType;

  // Property reads take the object as const; a non-const getter (object-valued properties
  // only) is called on the object itself: published objects are made by new, never const.
  static constexpr bool kConstGetter =
      std::is_member_object_pointer_v<G> || requires(const T* self, G g) {
    (self->*g)();
  };

  decltype(auto) Get(const TObject* obj) const {
    const T* self = static_cast<const T*>(obj);
    if constexpr (std::is_member_object_pointer_v<G>)
      return (self->*get_);
    else if constexpr (kConstGetter)
      return (self->*get_)();
    else
      return (const_cast<T*>(self)->*get_)();
  }
  // The value is handed on as given: a setter taking a reference gets the caller's value
  // itself, one taking it by value a copy or, from an rvalue, a move.
  template <class A>
  void Set(TObject* obj, A&& value) const {
    if constexpr (std::is_same_v<S, std::nullptr_t>) {
      (void)obj;
      (void)value;
      throw EPropertyError(std::string(res::SReadOnlyProperty));
    } else {
      T* self = static_cast<T*>(obj);
      if constexpr (std::is_member_object_pointer_v<S>)
        self->*set_ = std::forward<A>(value);
      else
        (self->*set_)(std::forward<A>(value));
    }
  }
  // A setter (not a data member) whose parameter is a std::string_view: SetStrFrom hands it
  // the caller's bytes without a string of their own.
  template <class Setter>
  struct SetterTakesView : std::false_type {};
  template <class C, class A>
  struct SetterTakesView<void (C::*)(A)>
      : std::bool_constant<std::is_same_v<std::remove_cvref_t<A>, std::string_view>> {};
  template <class C, class A>
  struct SetterTakesView<void (C::*)(A) noexcept> : SetterTakesView<void (C::*)(A)> {};
  static constexpr bool kSetsView = SetterTakesView<S>::value;
  static constexpr bool kPeeks = !std::is_same_v<P, std::nullptr_t>;

  G get_;
  S set_;
  [[no_unique_address]] P peek_;
};

}  // namespace vcl::detail
