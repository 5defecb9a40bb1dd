// What the reader and writer need to know of a class, worked out once per class: the stored
// properties in stream order with their name records already encoded, the kind and width of
// each value, and what the object's body holds after its properties. The hot loops then make
// no string comparisons, no per-property allocations and no calls for constant stored
// specifiers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/typinfo.h"

namespace nodrel::detail {

// What follows an object's property walk, and what the format needs to know of a held object.
enum : uint8_t {
  kPersistent = 1,
  kCollectionClass = 2,
  kNodeClass = 4,
  kStringsClass = 8,
  kStringListClass = 16,  // a TStrings whose strings are read without copying them
  // Exactly TCollection, TOwnedCollection or TStringList: reading no entries into an empty
  // one reports to nothing but their change handlers (a string list's OnChanging/OnChange).
  kPlainListClass = 32,
};
// May raise: a class record is made on its first use.
uint8_t ClassTraits(vcl::TClass cls);

// How one property's value is written and read.
enum class TValueKind : uint8_t {
  kSByte,
  kUByte,
  kSWord,
  kUWord,
  kSLong,
  kULong,
  kChar,
  kFloat,
  kString,
  kSet,
  kClass,
  kUnknown,  // a kind the format has no value for: writing or reading it raises
};

// What an object property's object made on demand and not made yet is written as, and read from
// (TPropAccessor::PeekObject).
enum class TUnmade : uint8_t {
  kAsk,              // not made on demand, or its blank value is not known without an instance
  kEmptyCollection,  // a collection: its items alone, none
  kBlankStrings,     // a string list that publishes nothing: no properties, no lines
};

// How the writer's walk writes a bound step's value, decided once by TClassPlan::Bind so that
// the walk makes one dispatch per property instead of a test per attribute.
enum class TWriteOp : uint8_t {
  kCall,      // through TTreeWriter::WriteValue (a kind the walk does not write itself)
  kNameOnly,  // no setter: the name record alone
  kField1,    // an in-place data member of 1, 2 or 4 bytes
  kField2,
  kField4,
  kFieldFloat,   // an in-place double, written as an extended
  kFieldString,  // an in-place std::string
  kFieldSet,     // an in-place set
  kOrd1,         // through the getter: an ordinal of 1, 2 or 4 bytes
  kOrd2,
  kOrd4,
  kFloat,   // through the getter: a float
  kString,  // through the getter: a view when it has one, else the general path
  kObject,  // an object property
};

// How the reader's property run reads a bound step's value, decided once by TClassPlan::Bind
// so that the run makes one dispatch per record.
enum class TReadOp : uint8_t {
  kWalk,    // left to the general walk: the run stops at it
  kField1,  // an in-place data member of 1, 2 or 4 bytes
  kBool,    // an in-place bool (any non-zero byte reads as true)
  kField2,
  kField4,
  kFieldFloat,   // an in-place double, read from an extended
  kFieldSet,     // an in-place set, its members spelt as written
  kFieldString,  // an in-place std::string
  kCompact,      // an in-place vcl::TCompactString
  kString,       // through the setter (a view or the reader's string)
  kObject,       // an object value
};

struct TPropStep {
  vcl::PPropInfo prop;
  const vcl::TPropAccessor* access;
  TValueKind kind;
  bool checkStored;  // a stored predicate decides per instance
  bool hasSetter;
  bool plainName;     // the record is "06 len name": the reader may compare it byte for byte
  uint32_t nameAt;    // the name record within TClassPlan::names
  uint32_t nameSize;  // its bytes
  // A name record of at most 16 bytes as two little-endian words and the masks of its bytes
  // (both masks 0 for a longer one): the reader compares it with two loads.
  uint64_t nameWords[2];
  uint64_t nameMasks[2];
  uint32_t setAt;     // set: index of the first member record in TClassPlan::members
  uint32_t setCount;  // set: member records (ordinal order)
  TUnmade unmade;     // object: what an unmade object made on demand stands for
  // A data member of a width the kind implies: the walk copies it in place at fieldAt bytes
  // from the object once the plan is bound to its class (kNoField until then, or never).
  bool inPlace;
  bool boolean;  // in place: a bool, which only holds 0 or 1
  // Once bound: the reader's run may take a plainly named record of it (an in-place field, a
  // string through its setter or an object value).
  mutable bool runnable;
  mutable int32_t fieldAt;
  // Once bound: how the writer's walk writes the value (kCall until then).
  mutable TWriteOp writeOp;
  // Once bound: a string data member held as a vcl::TCompactString at this offset from the
  // object, which the reader's run assigns in place (kNoField: none, or not bound yet). Such a
  // step has no fieldAt: the writer's walk reads it through the getter's view.
  mutable int32_t compactAt;
  // Once bound: how the reader's run reads the value (kWalk until then).
  mutable TReadOp readOp;
};

inline constexpr int32_t kNoField = INT32_MIN;

// TClassPlan::names ends in this many spare bytes, so that a short name record can be copied
// as one fixed-size block.
inline constexpr size_t kNamePadding = 16;

struct TClassPlan {
  vcl::TClass cls = nullptr;
  uint8_t traits = 0;
  // Reading an object of this class never nests further: no class-valued property, and it is
  // neither a collection nor a node (its body ends with its properties, or a string list).
  bool leaf = false;
  // Once bound: a leaf whose body is its properties alone, each an in-place field of a fixed
  // size that is always stored (a style, a font): the reader takes such a held object's block
  // within the holder's property run.
  mutable bool fixedLeaf = false;
  // Properties stored by default or by a predicate, in the order of the class's property list
  // (byte-wise by name); those whose stored specifier is the constant false are left out.
  std::vector<TPropStep> steps;
  std::string names;                 // the name records of the steps, back to back
  std::vector<std::string> members;  // string values of set member names
  std::string classRecord;           // the class name as a string value (a child's entry)

  std::string_view NameRecord(const TPropStep& s) const noexcept {
    return {names.data() + s.nameAt, s.nameSize};
  }

  // Works out the field offsets of the in-place steps from obj, an object of exactly cls (the
  // offsets are the same for every object of that class); a no-op once done.
  void Bind(const vcl::TObject* obj) const {
    if (!bound_.load(std::memory_order_acquire)) BindSlow(obj);
  }

 private:
  void BindSlow(const vcl::TObject* obj) const;
  mutable std::once_flag bindOnce_;
  mutable std::atomic<bool> bound_{false};
};

// The plan of a class; plans live until the module that holds the class, or one of its
// ancestors, is unloaded (ForgetPlansOf).
const TClassPlan& PlanOf(vcl::TClass cls);
// Drops the plans of the classes that live in module, or derive from one that does: a package
// loaded again may place new classes where the old ones were. For vcl::AddModuleUnloadProc.
void ForgetPlansOf(const void* module);

// A plan of the one property prop (the single-property entry points of the filer).
std::unique_ptr<TClassPlan> PlanOfProperty(vcl::PPropInfo prop);

// The plans of the last few classes met at one place of a walk (a node's children, the objects
// its properties hold), found by comparing vtables in turn before the memo's hash.
template <size_t N>
class TRecentPlans {
 public:
  template <class Memo>
  const TClassPlan& Of(const vcl::TObject* obj, Memo& memo) {
    const void* vtable;
    std::memcpy(&vtable, static_cast<const void*>(obj), sizeof vtable);
    for (size_t i = 0; i < N; ++i)
      if (tables_[i] == vtable) return *plans_[i];
    const TClassPlan& plan = memo.Of(obj);
    tables_[next_] = vtable;
    plans_[next_] = &plan;
    next_ = (next_ + 1) % N;
    return plan;
  }

 private:
  const void* tables_[N] = {};
  const TClassPlan* plans_[N] = {};
  size_t next_ = 0;
};

// A small per-operation memo in front of PlanOf (which takes a lock).
class TPlanCache {
 public:
  // Objects of one class share their vtable pointer: a memo keyed by it spares the virtual
  // ClassType call per object (the walks ask once or more per node).
  const TClassPlan& Of(const vcl::TObject* obj) {
    const void* vtable;
    std::memcpy(&vtable, static_cast<const void*>(obj), sizeof vtable);
    // Multiplicative hash: the vtables of related classes lie a few dozen bytes apart, and
    // their low bits alone map a node class and the objects it holds onto one slot.
    const uint64_t key = reinterpret_cast<uintptr_t>(vtable);
    TByTable& e = byTable_[static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kTableBits))];
    if (e.vtable == vtable) return *e.plan;
    const TClassPlan& plan = Of(obj->ClassType());
    e = {vtable, &plan};
    return plan;
  }
  const TClassPlan& Of(vcl::TClass cls) {
    // Open addressing over a multiplicative hash: class records sit close together in memory,
    // so their low address bits alone would collide.
    const uint64_t key = reinterpret_cast<uintptr_t>(cls);
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
    for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
      TEntry& e = entries_[slot];
      if (e.cls == cls) return *e.plan;
      if (e.cls == nullptr) {
        e = {cls, &PlanOf(cls)};
        return *e.plan;
      }
    }
    return PlanOf(cls);  // more classes than slots: not memoised
  }

 private:
  static constexpr unsigned kSlotBits = 5;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  struct TEntry {
    vcl::TClass cls = nullptr;
    const TClassPlan* plan = nullptr;
  };
  TEntry entries_[kSlots];
  static constexpr unsigned kTableBits = 4;
  static constexpr size_t kTableSlots = size_t{1} << kTableBits;
  struct TByTable {
    const void* vtable = nullptr;
    const TClassPlan* plan = nullptr;
  };
  TByTable byTable_[kTableSlots];
};

}  // namespace nodrel::detail
