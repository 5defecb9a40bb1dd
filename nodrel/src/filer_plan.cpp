// Class plans of the tree stream format, made on first use and kept for the process.
#include "filer_plan.h"
#include "vcl/detail/immortal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "filer_bytes.h"
#include "nodrel/node.h"
#include "vcl/collection.h"
#include "vcl/compactstring.h"
#include "vcl/resources.h"
#include "vcl/strings.h"

namespace nodrel::detail {

namespace {

// Turns a class's published property list into a plan that readers and writers share, so that
// names, value kinds and set members are encoded once. MakePlan runs AddStep per stored property
// and then Complete; PlanOf keeps the result in a store guarded by a mutex. Field offsets need a
// live object, so BindSlow works them out later, on the first Bind, and derives the write and read
// operations from them. After that a plan no longer changes, and ForgetPlansOf drops it when its
// module goes.
std::string StringValue(std::string_view s) {
  TOutBuffer out;
  out.PutString(s);
  return {reinterpret_cast<const char*>(out.Data()), out.Size()};
}

TValueKind KindOf(const vcl::TTypeInfo& type) noexcept {
  switch (type.Kind) {
    case vcl::tkInteger:
    case vcl::tkEnumeration:
      switch (type.OrdType) {
        case vcl::otSByte:
          return TValueKind::kSByte;
        case vcl::otUByte:
          return TValueKind::kUByte;
        case vcl::otSWord:
          return TValueKind::kSWord;
        case vcl::otUWord:
          return TValueKind::kUWord;
        case vcl::otULong:
          return TValueKind::kULong;
        // Any ordinal type not matched above is handled as a signed four-byte value.
        default:
          return TValueKind::kSLong;
      }
    case vcl::tkChar:
      return TValueKind::kChar;
    case vcl::tkFloat:
      return TValueKind::kFloat;
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString:
      return TValueKind::kString;
    case vcl::tkSet:
      return TValueKind::kSet;
    case vcl::tkClass:
      return TValueKind::kClass;
    default:
      return TValueKind::kUnknown;
  }
}

// The size of the data member a step of this kind copies in place; 0: never in place.
size_t InPlaceWidth(const TPropStep& step, const vcl::TTypeInfo& type) noexcept {
  switch (step.kind) {
    case TValueKind::kSByte:
    case TValueKind::kUByte:
    case TValueKind::kChar:
      return 1;
    case TValueKind::kSWord:
    case TValueKind::kUWord:
      return 2;
    case TValueKind::kSLong:
    case TValueKind::kULong:
    case TValueKind::kSet:
      return 4;
    case TValueKind::kFloat:
      // Only a double can be copied in place; the other float types give 0 and go through the
      // accessor.
      return type.FloatType == vcl::ftDouble ? sizeof(double) : 0;
    case TValueKind::kString:
      return type.Kind == vcl::tkLString ? sizeof(std::string) : 0;
    default:
      return 0;
  }
}

void AddStep(TClassPlan& plan, vcl::PPropInfo prop) {
  TPropStep step{};
  step.prop = prop;
  step.access = prop->Access.get();
  step.kind = KindOf(*prop->PropType);
  step.checkStored = static_cast<bool>(prop->StoredFn);
  step.hasSetter = prop->HasSetter();
  step.fieldAt = kNoField;
  step.compactAt = kNoField;
  step.boolean = prop->PropType == vcl::TypeInfoOf<bool>();
  // The member's real size must equal the width its kind implies, or a raw copy would touch the
  // wrong number of bytes. Testing for 0 first keeps a kind without a width from matching an
  // accessor that reports size 0.
  step.inPlace = InPlaceWidth(step, *prop->PropType) != 0 &&
                 step.access->DataSize() == InPlaceWidth(step, *prop->PropType);
  const std::string record = StringValue(prop->Name);
  step.plainName = record[0] == static_cast<char>(kTagString);
  // An offset, not a pointer: names may reallocate as later steps append to it.
  step.nameAt = static_cast<uint32_t>(plan.names.size());
  step.nameSize = static_cast<uint32_t>(record.size());
  // A four-letter name makes a six-byte record (tag, length, letters), so its mask is six FF bytes
  // followed by ten zero bytes, and whatever follows the name in the input is ignored. Names of up
  // to 14 letters fit.
  if (record.size() <= 2 * sizeof(uint64_t)) {
    uint8_t bytes[16] = {};
    uint8_t mask[16] = {};
    std::memcpy(bytes, record.data(), record.size());
    std::memset(mask, 0xFF, record.size());
    std::memcpy(step.nameWords, bytes, sizeof bytes);
    std::memcpy(step.nameMasks, mask, sizeof mask);
  }
  plan.names += record;
  // Otherwise unmade stays kAsk, the zero value set by step{}. A string list class with published
  // properties stays there too, because their initial values are not known without an instance.
  if (step.kind == TValueKind::kClass && step.access->MakesObjectOnDemand()) {
    const vcl::TClass cls = prop->PropType->ClassType;
    if (cls->InheritsFrom(vcl::TCollection::StaticClass()))
      step.unmade = TUnmade::kEmptyCollection;
    else if (cls->InheritsFrom(vcl::TStrings::StaticClass()) && vcl::GetPropList(cls).empty())
      step.unmade = TUnmade::kBlankStrings;
  }
  if (step.kind == TValueKind::kSet) {
    // Every bit has a record; one past the members is empty, which the format writes as 00.
    step.setAt = static_cast<uint32_t>(plan.members.size());
    // Bit i of the set is spelt by members[setAt + i]. Only sets add to members, so a plan's
    // second set property starts at 32.
    step.setCount = 32;
    for (int i = 0; i < 32; ++i)
      plan.members.push_back(StringValue(vcl::GetEnumName(prop->PropType->CompType, i)));
  }
  plan.steps.push_back(step);
}

// After the last step: the padding behind the name records, and whether the plan is a leaf.
void Complete(TClassPlan& plan) {
  // A 16-byte copy from the start of the last name then still ends inside the buffer. This must
  // follow the last AddStep, as nothing may be appended behind the padding.
  plan.names.append(kNamePadding, '\0');
  // A plan without steps also counts as a leaf, unless its class is a collection or a node.
  plan.leaf = (plan.traits & (kCollectionClass | kNodeClass)) == 0 &&
              std::none_of(plan.steps.begin(), plan.steps.end(),
                           [](const TPropStep& s) { return s.kind == TValueKind::kClass; });
}

// How the writer's walk writes a step, once its field offset is known.
TWriteOp WriteOpOf(const TPropStep& step) noexcept {
  if (!step.hasSetter) return TWriteOp::kNameOnly;
  const bool field = step.fieldAt != kNoField;
  switch (step.kind) {
    case TValueKind::kSByte:
    case TValueKind::kUByte:
    case TValueKind::kChar:
      return field ? TWriteOp::kField1 : TWriteOp::kOrd1;
    case TValueKind::kSWord:
    case TValueKind::kUWord:
      return field ? TWriteOp::kField2 : TWriteOp::kOrd2;
    case TValueKind::kSLong:
    case TValueKind::kULong:
      return field ? TWriteOp::kField4 : TWriteOp::kOrd4;
    case TValueKind::kFloat:
      return field ? TWriteOp::kFieldFloat : TWriteOp::kFloat;
    case TValueKind::kString:
      return field ? TWriteOp::kFieldString : TWriteOp::kString;
    case TValueKind::kSet:
      return field ? TWriteOp::kFieldSet : TWriteOp::kCall;
    case TValueKind::kClass:
      return TWriteOp::kObject;
    case TValueKind::kUnknown:
      break;
  }
  return TWriteOp::kCall;
}

// How the reader's run reads a step, once its runnability and field offsets are known.
TReadOp ReadOpOf(const TPropStep& step) noexcept {
  // This test comes first because the cases below rely on it: among runnable steps only strings
  // and objects can lack a field offset, so the fixed-size kinds need no further check.
  if (!step.runnable) return TReadOp::kWalk;
  if (step.kind == TValueKind::kClass) return TReadOp::kObject;
  if (step.kind == TValueKind::kString)
    return step.compactAt != kNoField ? TReadOp::kCompact
           : step.fieldAt != kNoField ? TReadOp::kFieldString
                                      : TReadOp::kString;
  switch (step.kind) {
    case TValueKind::kSByte:
    case TValueKind::kUByte:
    case TValueKind::kChar:
      return step.boolean ? TReadOp::kBool : TReadOp::kField1;
    case TValueKind::kSWord:
    case TValueKind::kUWord:
      return TReadOp::kField2;
    case TValueKind::kSLong:
    case TValueKind::kULong:
      return TReadOp::kField4;
    case TValueKind::kFloat:
      return TReadOp::kFieldFloat;
    case TValueKind::kSet:
      return TReadOp::kFieldSet;
    default:
      return TReadOp::kWalk;
  }
}

std::unique_ptr<TClassPlan> MakePlan(vcl::TClass cls) {
  auto plan = std::make_unique<TClassPlan>();
  plan->cls = cls;
  plan->traits = ClassTraits(cls);
  plan->classRecord = StringValue(cls->ClassName());
  for (vcl::PPropInfo prop : vcl::GetPropList(cls))
    if (prop->StoredFn || prop->StoredConst) AddStep(*plan, prop);  // else never stored
  Complete(*plan);
  return plan;
}

struct TPlanStore {
  std::mutex mutex;
  // Plans are held by pointer so that references handed out by PlanOf survive a rehash of the map.
  std::unordered_map<vcl::TClass, std::unique_ptr<TClassPlan>> plans;
};

TPlanStore& Store() {
  static TPlanStore* store =
      vcl::Immortal(new TPlanStore());  // never destroyed: usable during teardown
  return *store;
}

}  // namespace

uint8_t ClassTraits(vcl::TClass cls) {
  uint8_t traits = 0;
  if (cls->InheritsFrom(vcl::TPersistent::StaticClass())) traits |= kPersistent;
  if (cls->InheritsFrom(vcl::TCollection::StaticClass())) traits |= kCollectionClass;
  if (cls->InheritsFrom(TNodrel::StaticClass())) traits |= kNodeClass;
  if (cls->InheritsFrom(vcl::TStrings::StaticClass())) traits |= kStringsClass;
  if (cls->InheritsFrom(vcl::TStringList::StaticClass())) traits |= kStringListClass;
  // Compared for identity, not ancestry: a descendant may override what happens on a change, so it
  // does not get this trait.
  if (cls == vcl::TCollection::StaticClass() || cls == vcl::TOwnedCollection::StaticClass() ||
      cls == vcl::TStringList::StaticClass())
    traits |= kPlainListClass;
  return traits;
}

void TClassPlan::BindSlow(const vcl::TObject* obj) const {
  std::call_once(bindOnce_, [&] {
    // A plan from PlanOfProperty has no class, so it gets no offsets, but its operations are still
    // chosen below. Binding happens once: a first call with an object of another class would leave
    // the plan without offsets for good.
    if (cls != nullptr && obj->ClassType() == cls) {
      const char* base = reinterpret_cast<const char*>(obj);
      for (const TPropStep& step : steps) {
        const bool compact = step.kind == TValueKind::kString &&
                             step.prop->PropType->Kind == vcl::tkLString &&
                             step.access->DataSize() == sizeof(vcl::TCompactString);
        if (!step.inPlace && !compact) continue;
        const auto* field = static_cast<const char*>(step.access->DataAddress(obj));
        const ptrdiff_t at = field - base;
        // INT32_MIN is kNoField itself, so it is refused along with offsets that do not fit 32
        // bits. Such a step keeps using its accessor.
        if (field == nullptr || at <= INT32_MIN || at > INT32_MAX) continue;
        (compact ? step.compactAt : step.fieldAt) = static_cast<int32_t>(at);
      }
    }
    // The order of these passes matters: writeOp and runnable read the offsets found above, and
    // readOp reads runnable.
    for (const TPropStep& step : steps) step.writeOp = WriteOpOf(step);
    for (const TPropStep& step : steps)
      step.runnable = step.plainName && !step.checkStored && step.hasSetter &&
                      (step.fieldAt != kNoField || step.kind == TValueKind::kString ||
                       step.kind == TValueKind::kClass);
    for (const TPropStep& step : steps) step.readOp = ReadOpOf(step);
    // A string list is excluded because its lines follow the properties, strings and sets because
    // their encoded length varies. A leaf with no steps qualifies.
    fixedLeaf = leaf && (traits & kStringsClass) == 0 &&
                std::all_of(steps.begin(), steps.end(), [](const TPropStep& s) {
                  return s.runnable && s.fieldAt != kNoField && s.kind != TValueKind::kString &&
                         s.kind != TValueKind::kSet;
                });
    // Stored last, with release order: a thread whose acquire load in Bind sees true also sees
    // every field written above.
    bound_.store(true, std::memory_order_release);
  });
}

const TClassPlan& PlanOf(vcl::TClass cls) {
  TPlanStore& store = Store();
  std::lock_guard lock(store.mutex);
  std::unique_ptr<TClassPlan>& plan = store.plans[cls];
  // Built under the lock, so two threads never make the same plan twice; MakePlan must therefore
  // not call PlanOf. If it throws, the empty entry stays and the next call tries again.
  if (!plan) plan = MakePlan(cls);
  return *plan;
}

void ForgetPlansOf(const void* module) {
  TPlanStore& store = Store();
  std::lock_guard lock(store.mutex);
  std::erase_if(store.plans, [module](const auto& entry) {
    // The whole ancestry is checked, so a class from another module goes too when one of its
    // ancestors lives in this one. References and TPlanCache entries for dropped plans dangle
    // afterwards.
    for (vcl::TClass c = entry.first; c != nullptr; c = c->ClassParent())
      if (vcl::FindClassHInstance(c) == module) return true;
    return false;
  });
}

// The plan belongs to the caller and never enters the store. The stored specifier is not consulted
// here, so a property that MakePlan would leave out still gets its step.
std::unique_ptr<TClassPlan> PlanOfProperty(vcl::PPropInfo prop) {
  auto plan = std::make_unique<TClassPlan>();
  AddStep(*plan, prop);
  Complete(*plan);
  return plan;
}

}  // namespace nodrel::detail
