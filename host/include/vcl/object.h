// TObject and class references: the class metadata every host object carries.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace vcl {

class TObject;
class TClassInfo;
class TPublishedTable;
struct TPropInfo;
struct TMethodInfo;
struct TFieldInfo;

// A class reference: the address of the class's static metadata identifies the class.
using TClass = const TClassInfo*;
using PPropInfo = const TPropInfo*;  // a published property's information (typinfo.h)

// Construction argument of classes whose root has a parameterless virtual constructor.
struct TNoArg {};

// Static metadata of one class: name, parent, published members, and the factory that runs the
// class's own constructor with the argument of the root of its construction family (a node's
// parent, a component's owner, a collection item's collection): the host's virtual constructor.
class TClassInfo {
 public:
  // Builds an instance from arg, which points to the family's construction argument (unused
  // for TNoArg); nullptr when the class cannot be built so (abstract, no fitting constructor).
  using TFactory = TObject* (*)(const void* arg);
  // Answers the class's own published table.
  using TTableFn = const TPublishedTable& (*)();

  // VCL_PUBLISHED builds a class's metadata with this. parent is nullptr for the root class
  // alone; a null factory makes a class that cannot be constructed from its reference;
  // createArg is the type of the construction argument the factory takes (TNoArg for none).
  TClassInfo(const char* name, TClass parent, TFactory factory, TTableFn table,
             const std::type_info& createArg);
  ~TClassInfo();
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& ClassName() const noexcept { return name_; }  // as declared
  TClass ClassParent() const noexcept { return parent_; }          // nullptr for TObject
  // True when ancestor is this class or one of its ancestors (false for nullptr).
  bool InheritsFrom(TClass ancestor) const noexcept;

  // Published properties of this class and its ancestors, ascending byte-wise by name; a
  // property republished under the same name replaces the ancestor's.
  const std::vector<PPropInfo>& Properties() const;
  int PropCount() const { return static_cast<int>(Properties().size()); }  // of Properties
  PPropInfo FindProperty(std::string_view name) const;  // case-insensitive, nullptr if absent

  // Published methods and fields by name (case-insensitive), searched from this class up; nullptr
  // if absent.
  //@{
  const TMethodInfo* MethodAddress(std::string_view name) const;
  const TFieldInfo* FieldAddress(std::string_view name) const;
  //@}

  // True when the class can be constructed from its reference.
  bool CanCreate() const noexcept { return factory_ != nullptr && createArg_ != nullptr; }
  // The type of the construction argument the factory takes (TNoArg for none).
  const std::type_info& CreateArgType() const noexcept { return *createArg_; }
  // Runs the factory; arg points to the construction argument of the class's family, of type
  // argType. EConvertError (SNoFactory) when the class cannot be created, argType is not its
  // argument type or the factory builds nothing.
  TObject* CreateRaw(const void* arg, const std::type_info& argType) const;
  // CreateRaw for callers that checked CanCreate and the argument's type themselves (once per
  // class, say): no checks repeated per instance. EConvertError when the factory builds nothing.
  TObject* CreateChecked(const void* arg) const;

  // The published members this class declares itself, without its ancestors'.
  const TPublishedTable& OwnPublished() const { return table_(); }

 private:
  std::string name_;
  TClass parent_;
  TFactory factory_;
  TTableFn table_;
  const std::type_info* createArg_;
  // Built on first use under the lock, not by std::call_once: a build that runs out of memory
  // unwinds through no C frames, and the next call builds again.
  mutable std::mutex propsMutex_;
  mutable std::atomic<bool> propsReady_{false};
  mutable std::vector<PPropInfo> props_;
};

namespace detail {
// A published table without members: the table of a class that publishes nothing.
const TPublishedTable& EmptyPublishedTable();

// The factory of class T whose family's construction argument is Arg: new T from the Arg that arg
// points to, or new T() for TNoArg; nullptr when T is abstract or has no such constructor.
template <class T, class Arg>
TObject* Construct(const void* arg) {
  if constexpr (std::is_abstract_v<T>) {  // NOLINT(bugprone-branch-clone): a test per branch
    return nullptr;
  } else if constexpr (std::is_same_v<Arg, TNoArg>) {
    if constexpr (std::is_default_constructible_v<T>)
      return new T();
    else
      return nullptr;
  } else if constexpr (std::is_constructible_v<T, Arg>) {
    return new T(*static_cast<const Arg*>(arg));
  } else {
    return nullptr;
  }
}
}  // namespace detail

// Declares a class's metadata inside its body: VCL_CLASS(TNoteItem, nodrel::TNodrel). The class
// defines its published members with VCL_PUBLISHED (typinfo.h) in one source file, which also
// defines StaticClass: the metadata is then a single object in the module that holds the class,
// whatever other modules (packages built on that one) derive from it or ask for it.
#define VCL_CLASS(T, Base)                                            \
 public:                                                              \
  using inherited = Base;                                             \
  static ::vcl::TClass StaticClass();                                 \
  ::vcl::TClass ClassType() const override { return StaticClass(); }  \
  static const ::vcl::TPublishedTable& VclPublishedTable();           \
  static constexpr const char* VclClassName() noexcept { return #T; } \
                                                                      \
 private:                                                             \
  static ::vcl::TObject* VclFactory(const void* arg) {                \
    return ::vcl::detail::Construct<T, typename T::TCreateArg>(arg);  \
  }                                                                   \
                                                                      \
 public:

// Root of every host class.
class TObject {
 public:
  // The construction argument of the class's family: the root of a family whose virtual
  // constructor takes one (a node's parent) redeclares it. TObject's family takes none.
  using TCreateArg = TNoArg;

  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // The class's metadata; VCL_CLASS declares it again in every class.
  static TClass StaticClass();
  // The metadata of the object's own (most derived) class, and that class's name.
  //@{
  virtual TClass ClassType() const { return StaticClass(); }
  const std::string& ClassName() const { return ClassType()->ClassName(); }
  //@}
  // True when the object's class is ancestor (T for Is) or derives from it.
  //@{
  bool InheritsFrom(TClass ancestor) const noexcept { return ClassType()->InheritsFrom(ancestor); }
  template <class T>
  bool Is() const noexcept {
    return InheritsFrom(T::StaticClass());
  }
  //@}
};

// Constructs an instance of cls, which must belong to Root's construction family (Root's
// virtual constructor takes arg). Raises EConvertError when cls is not a Root or cannot be built.
template <class Root>
std::unique_ptr<Root> CreateInstance(TClass cls, typename Root::TCreateArg arg);

// Same, for families whose objects belong to the argument (a node's parent): a raw pointer.
template <class Root>
Root* CreateOwnedInstance(TClass cls, typename Root::TCreateArg arg);

// Raises EConvertError (SAssignError): cls (nil when nullptr) does not derive from root.
[[noreturn]] void RaiseNotA(TClass cls, TClass root);

template <class Root>
Root* CreateOwnedInstance(TClass cls, typename Root::TCreateArg arg) {
  if (cls == nullptr || !cls->InheritsFrom(Root::StaticClass()))
    RaiseNotA(cls, Root::StaticClass());
  using Arg = typename Root::TCreateArg;
  TObject* obj = cls->CreateRaw(&arg, typeid(Arg));
  return static_cast<Root*>(obj);
}

template <class Root>
std::unique_ptr<Root> CreateInstance(TClass cls, typename Root::TCreateArg arg) {
  return std::unique_ptr<Root>(CreateOwnedInstance<Root>(cls, arg));
}

}  // namespace vcl
