// The reader: walks a byte range with a bounds-checked cursor, enters each nested block by
// narrowing the cursor's limit (nothing is copied per level), and keeps nesting on an explicit
// stack so that depth costs heap, not machine stack.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "filer_engine.h"
#include "nodrel/node.h"
#include "vcl/collection.h"
#include "vcl/compactstring.h"
#include "vcl/strings.h"

namespace nodrel::detail {

[[noreturn]] void RaiseShortRead() { throw vcl::EReadError(std::string(vcl::res::SReadError)); }
[[noreturn]] void RaiseBadValue() {
  throw vcl::EReadError(std::string(vcl::res::SInvalidPropertyValue));
}
[[noreturn]] void RethrowFromWalk(bool inWalk) {
  if (!inWalk) throw;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // memory running out is no fault of the value
  } catch (...) {
    throw ENodrelError(std::string(vcl::res::SInvalidPropertyValue));
  }
}

TTreeReader::TTreeReader(TSpanReader& in, int maxDepth) : in_(in), maxDepth_(maxDepth) {
  BorrowFrames(stack_);
}
TTreeReader::~TTreeReader() { ReturnFrames(stack_); }

template <class Start>
void TTreeReader::Run(Start start) {
  try {
    start();
    while (!stack_.empty()) Step();
  } catch (...) {
    const bool inWalk = walks_ > 0;
    Unwind();
    RethrowFromWalk(inWalk);
  }
}

void TTreeReader::ReadObject(vcl::TObject* obj) {
  const int32_t length = in_.Long();
  if (length <= 0) return;
  Run([&] { PushObject(obj, plans_.Of(obj), length); });
}

void TTreeReader::ReadCollection(vcl::TCollection* collection) {
  Run([&] { PushList(kCollection, collection); });
}

void TTreeReader::ReadNodrel(TNodrel* node) {
  Run([&] { PushList(kChildren, node); });
}

void TTreeReader::ReadStrings(vcl::TStrings* strings) {
  ReadStringsBody(strings, plans_.Of(strings).traits);
}

void TTreeReader::ReadProperty(vcl::TObject* obj, vcl::PPropInfo prop, bool oldMethod) {
  const std::unique_ptr<TClassPlan> plan = PlanOfProperty(prop);
  Run([&] {
    const TPropStep& step = plan->steps.front();
    if (!step.hasSetter) throw vcl::EReadError(std::string(vcl::res::SReadOnlyProperty));
    if (!oldMethod) {
      in_.String();
      in_.Long();
    }
    ReadValue(obj, *plan, step);
  });
}

void TTreeReader::SkipProperty(int64_t bodyStart) {
  const auto start = static_cast<int64_t>(in_.Pos());
  in_.String();
  const int64_t target = bodyStart + in_.Long();
  // Not back into the record (the walk would meet it again) and not past the body.
  if (target < static_cast<int64_t>(in_.Pos()) || target > static_cast<int64_t>(in_.Limit()))
    throw ENodrelError(
        vcl::Format("Property record at %d has an end offset outside its body", start - bodyStart));
  in_.SetPos(static_cast<size_t>(target));
}

void TTreeReader::RaiseTooDeep() const {
  throw ENodrelError(vcl::Format("Tree nested deeper than %d levels", maxDepth_));
}

void TTreeReader::PushObject(vcl::TObject* obj, const TClassPlan& plan, int32_t length) {
  CheckDepth();
  plan.Bind(obj);
  const size_t saved = in_.PushLimit(static_cast<size_t>(length));
  TFrame& f = stack_.emplace_back();  // zeroed, then filled in place
  f.kind = kObject;
  f.phase = kWalk;
  f.obj = obj;
  f.plan = &plan;
  f.bodyStart = static_cast<int64_t>(in_.Pos());
  f.savedLimit = saved;
  ++depth_;
  ++walks_;
}

namespace {

// Reading no entries into a list: its Clear inside one batch. A failing Clear still closes the
// batch, as Unwind would.
template <class List>
void ReadNoEntries(List* list) {
  list->BeginUpdate();
  try {
    list->Clear();
  } catch (...) {
    list->EndUpdate();
    throw;
  }
  list->EndUpdate();
}

}  // namespace

bool TTreeReader::PushList(TKind kind, vcl::TObject* list, uint8_t traits) {
  const int32_t count = in_.Long();
  if (list == nullptr) RaiseBadValue();  // a collection value for a property holding none
  if (count <= 0) {
    // No items into an empty plain collection: nothing changes, and its Update is the
    // base's, which does nothing.
    if ((traits & kPlainListClass) && static_cast<vcl::TCollection*>(list)->Count() == 0)
      return false;
    // Most lists are empty (leaves): the same batch, without a frame.
    if (kind == kCollection)
      ReadNoEntries(static_cast<vcl::TCollection*>(list));
    else
      ReadNoEntries(static_cast<TNodrel*>(list));
    return false;
  }
  TFrame& f = stack_.emplace_back();  // zeroed, then filled in place
  f.kind = kind;
  f.phase = kContent;
  f.obj = list;
  f.remaining = count;
  if (kind == kCollection) {
    auto* collection = static_cast<vcl::TCollection*>(list);
    collection->BeginUpdate();
    f.open = true;
    collection->Clear();
  } else {
    auto* node = static_cast<TNodrel*>(list);
    node->BeginUpdate();
    f.open = true;
    node->Clear();
    // Room for the children up front, but never more than the input left could fill.
    node->ReserveChildren(static_cast<int>(
        std::min<size_t>(static_cast<size_t>(count), in_.Remaining() / kChildReserveBytes)));
  }
  return true;
}

void TTreeReader::ReadLeafObject(vcl::TObject* obj, const TClassPlan& plan, int32_t length) {
  CheckDepth();
  plan.Bind(obj);
  const size_t saved = in_.PushLimit(static_cast<size_t>(length));
  if (!plan.steps.empty()) {  // a string list has none
    TFrame f{kObject, kWalk, false, false, obj, &plan, static_cast<int64_t>(in_.Pos()),
             saved,   0,     0};
    ++walks_;
    // Neither pushes anything: no property of a leaf class holds an object. Most blocks are
    // read by the run alone.
    ReadRun(f);
    if (f.index < plan.steps.size())
      Walk(f);
    else
      --walks_;
  }
  if (plan.traits & kStringsClass) ReadStringsBody(static_cast<vcl::TStrings*>(obj), plan.traits);
  in_.PopLimit(saved);
}

void TTreeReader::ReadStringsBody(vcl::TStrings* strings, uint8_t traits) {
  const int32_t count = in_.Long();
  if (count <= 0 && (traits & kPlainListClass)) {
    // Nothing read into an empty plain string list without handlers changes nothing and
    // reports to no one: the batch is left out.
    const auto* list = static_cast<const vcl::TStringList*>(strings);
    if (list->vcl::TStringList::GetCount() == 0 && !list->OnChanging && !list->OnChange) return;
  }
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (int32_t i = 0; i < count; ++i) {
      text_.assign(in_.String());
      strings->Add(text_);
    }
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

namespace {

// The size of the member record of step's set type that the bytes at p (avail of them) start
// with, and its ordinal; 0 when they start with none.
size_t MatchSetMember(const TClassPlan& plan, const TPropStep& step, const uint8_t* p, size_t avail,
                      uint32_t& member) noexcept {
  for (uint32_t k = 0; k < step.setCount; ++k) {
    const std::string& record = plan.members[step.setAt + k];
    if (record.size() <= 1) break;  // past the last member: the records are empty
    if (avail >= record.size() && TSpanReader::SameBytes(p, record.data(), record.size())) {
      member = k;
      return record.size();
    }
  }
  return 0;
}

}  // namespace

void TTreeReader::ReadSet(vcl::TObject* obj, const TClassPlan& plan, const TPropStep& step) {
  uint32_t bits = 0;
  try {
    if (in_.Byte() != kTagSet) RaiseBadValue();
    for (;;) {
      // Members are mostly spelt as written: match the pre-encoded records byte for byte.
      uint32_t member;
      if (const size_t size = MatchSetMember(plan, step, in_.Here(), in_.Remaining(), member)) {
        in_.Skip(size);
        bits |= 1u << member;
        continue;
      }
      const std::string_view name = in_.String();
      if (name.empty()) break;
      const int value = vcl::GetEnumValue(step.prop->PropType->CompType, name);
      if (value >= 0 && value <= 31) bits |= 1u << value;
    }
  } catch (...) {
    while (!in_.String().empty()) {
    }
    throw;
  }
  if (step.fieldAt != kNoField)
    std::memcpy(reinterpret_cast<char*>(obj) + step.fieldAt, &bits, sizeof bits);
  else
    step.access->SetOrd(obj, bits);
}

bool TTreeReader::ReadValue(vcl::TObject* obj, const TClassPlan& plan, const TPropStep& step) {
  const vcl::TPropAccessor& access = *step.access;
  switch (step.kind) {
    case TValueKind::kSByte:
      access.SetOrd(obj, static_cast<int8_t>(in_.Byte()));
      return false;
    case TValueKind::kUByte:
    case TValueKind::kChar:
      access.SetOrd(obj, in_.Byte());
      return false;
    case TValueKind::kSWord:
      access.SetOrd(obj, static_cast<int16_t>(in_.U16()));
      return false;
    case TValueKind::kUWord:
      access.SetOrd(obj, in_.U16());
      return false;
    case TValueKind::kSLong:
      access.SetOrd(obj, in_.Long());
      return false;
    case TValueKind::kULong:
      access.SetOrd(obj, static_cast<uint32_t>(in_.Long()));
      return false;
    case TValueKind::kFloat:
      access.SetFloat(obj, DecodeExtended(in_.Take(10)));
      return false;
    case TValueKind::kString:
      access.SetStrFrom(obj, in_.String(), text_);
      return false;
    case TValueKind::kSet:
      ReadSet(obj, plan, step);
      return false;
    case TValueKind::kClass:
      return ReadClassValue(obj, step);
    case TValueKind::kUnknown:
      break;
  }
  throw vcl::Exception(vcl::Format("Unknown property type - %S", step.prop->PropType->Name));
}

namespace {

// Whether the next 4 bytes are a count of no entries (of a list or string list).
bool NextCountIsEmpty(const TSpanReader& in) {
  return in.Remaining() >= 4 && vcl::LoadLE<int32_t>(in.Here()) <= 0;
}

// The size of the value at v (left bytes there) when it is the blank value that step's
// unmade object stands for, else 0: an empty collection (its tag and a count of none), or a
// string list without properties or lines (its tag, a block length of 4 and a count of none).
size_t BlankUnmadeValue(const TPropStep& step, const uint8_t* v, size_t left) noexcept {
  if (step.unmade == TUnmade::kEmptyCollection)
    return left >= 5 && v[0] == kTagCollection && vcl::LoadLE<int32_t>(v + 1) <= 0 ? 5 : 0;
  if (step.unmade == TUnmade::kBlankStrings)
    return left >= 9 && v[0] == kTagObject && vcl::LoadLE<int32_t>(v + 1) == 4 &&
                   vcl::LoadLE<int32_t>(v + 5) <= 0
               ? 9
               : 0;
  return 0;
}

// Whether step's object is made on demand: known from the plan when it knows what an unmade
// one stands for, else asked.
bool MadeOnDemand(const TPropStep& step) {
  return step.unmade != TUnmade::kAsk || step.access->MakesObjectOnDemand();
}

}  // namespace

bool TTreeReader::ReadHeldBlock(vcl::TObject* held, const TClassPlan& heldPlan, int32_t length) {
  if (heldPlan.leaf) {
    ReadLeafObject(held, heldPlan, length);
    return false;
  }
  PushObject(held, heldPlan, length);
  return true;
}

bool TTreeReader::ReadClassValue(vcl::TObject* obj, const TPropStep& step) {
  const uint8_t tag = in_.Peek();
  if (tag == kTagObject) {
    in_.Byte();
    const int32_t length = in_.Long();
    if (length <= 0) return false;
    vcl::TObject* held = step.access->PeekObject(obj);
    if (held == nullptr && MadeOnDemand(step)) {
      if (length == 4 && step.unmade == TUnmade::kBlankStrings && NextCountIsEmpty(in_)) {
        in_.Skip(4);  // no properties, no lines: the unmade object is that blank one
        return false;
      }
      held = step.access->GetObject(obj);
    }
    if (held == nullptr) RaiseBadValue();  // an object block for a property holding none
    return ReadHeldBlock(held, held_.Of(held, plans_), length);
  }
  if (tag == kTagNil) {
    in_.Byte();
    step.access->SetObject(obj, nullptr);
    return false;
  }
  if (tag == kTagCollection) {
    in_.Byte();
    vcl::TObject* held = step.access->PeekObject(obj);
    if (held == nullptr && MadeOnDemand(step)) {
      if (step.unmade == TUnmade::kEmptyCollection && NextCountIsEmpty(in_)) {
        in_.Skip(4);  // no items: the unmade collection is that empty one
        return false;
      }
      held = step.access->GetObject(obj);
    }
    const uint8_t traits = held != nullptr ? held_.Of(held, plans_).traits : 0;
    return PushList(kCollection, (traits & kCollectionClass) != 0 ? held : nullptr, traits);
  }
  RaiseBadValue();
}

namespace {

// Whether the record at p (end bounds what may be read) names step's property and leaves room
// for its end offset and one byte of value.
[[gnu::always_inline]] inline bool NamesStep(const TPropStep& step, const char* names,
                                             const uint8_t* p, const uint8_t* end) noexcept {
  const size_t n = step.nameSize;
  if (end - p >= 21) {  // room for any name of up to 16 bytes, its end offset and one byte
    uint64_t w[2];
    std::memcpy(w, p, sizeof w);
    return (((w[0] ^ step.nameWords[0]) & step.nameMasks[0]) |
            ((w[1] ^ step.nameWords[1]) & step.nameMasks[1])) == 0 &&
           (step.nameMasks[0] != 0 || (static_cast<size_t>(end - p) >= n + 5 &&
                                       TSpanReader::SameBytes(p, names + step.nameAt, n)));
  }
  return static_cast<size_t>(end - p) >= n + 5 && TSpanReader::SameBytes(p, names + step.nameAt, n);
}

// Stores the value at v (at least one byte before end) of a step read by one of the fixed-size
// in-place ops into field; the end of the value, or nullptr when it is cut by end or the step is
// read otherwise (nothing is stored then).
[[gnu::always_inline]] inline const uint8_t* StoreFixedValue(const TPropStep& step, char* field,
                                                             const uint8_t* v,
                                                             const uint8_t* end) noexcept {
  const auto left = static_cast<size_t>(end - v);
  switch (step.readOp) {
    case TReadOp::kField1:
      std::memcpy(field, v, 1);
      return v + 1;
    case TReadOp::kBool:
      *reinterpret_cast<bool*>(field) = *v != 0;
      return v + 1;
    case TReadOp::kField2: {
      if (left < 2) return nullptr;
      const auto w = vcl::LoadLE<uint16_t>(v);
      std::memcpy(field, &w, 2);
      return v + 2;
    }
    case TReadOp::kField4: {
      if (left < 4) return nullptr;
      const uint32_t w = vcl::LoadLE<uint32_t>(v);
      std::memcpy(field, &w, 4);
      return v + 4;
    }
    case TReadOp::kFieldFloat: {
      if (left < 10) return nullptr;
      const double d = DecodeExtendedToDouble(v);
      std::memcpy(field, &d, sizeof d);
      return v + 10;
    }
    default:
      return nullptr;
  }
}

// The properties of a fixed leaf's block from p to end, into obj; end when every record named
// the plan's next property and held a well-formed value, else where that stopped (a record the
// general walk is to read, and whose faults it reports).
const uint8_t* ReadFixedLeaf(vcl::TObject* obj, const TClassPlan& plan, const uint8_t* p,
                             const uint8_t* end) noexcept {
  char* const base = reinterpret_cast<char*>(obj);
  const char* const names = plan.names.data();
  for (const TPropStep& step : plan.steps) {
    if (!NamesStep(step, names, p, end)) return p;
    const uint8_t* v = StoreFixedValue(step, base + step.fieldAt, p + step.nameSize + 4, end);
    if (v == nullptr) return p;
    p = v;
  }
  return p;
}

}  // namespace

// The run of records, from f.index on, that name the plan's next properties in order and hold
// well-formed values the run knows (in-place fields, short strings, in-place sets spelt as
// written) or objects: read through a local cursor (stores into the object cannot alias it),
// one dispatch per record on the op its plan bound. A fixed leaf's block is read here; other
// object values go to ReadClassValue; true when that pushed a frame (f is stale then). Stops,
// consuming nothing of it, at the first record it leaves to the general walk, which then also
// reports any fault in it.
bool TTreeReader::ReadRun(TFrame& f) {
  const TClassPlan& plan = *f.plan;
  vcl::TObject* const obj = f.obj;
  char* const base = reinterpret_cast<char*>(obj);
  const TPropStep* const steps = plan.steps.data();
  const char* const names = plan.names.data();
  const auto count = static_cast<uint32_t>(plan.steps.size());
  const uint8_t* p = in_.Here();
  const uint8_t* end = in_.Stop();
  uint32_t index = f.index;
  for (; index < count; ++index) {
    const TPropStep& step = steps[index];
    const TReadOp op = step.readOp;
    if (op == TReadOp::kWalk || !NamesStep(step, names, p, end)) break;
    const uint8_t* v = p + step.nameSize + 4;  // the end offset is not needed to read the value
    const auto left = static_cast<size_t>(end - v);  // at least 1
    // The data member of an in-place op (the others have no offset).
    const auto field = [base, &step] { return base + step.fieldAt; };
    switch (op) {
      case TReadOp::kField1:
      case TReadOp::kBool:
      case TReadOp::kField2:
      case TReadOp::kField4:
      case TReadOp::kFieldFloat: {
        const uint8_t* after = StoreFixedValue(step, field(), v, end);
        if (after == nullptr) goto done;
        p = after;
        continue;
      }
      case TReadOp::kFieldSet: {
        if (*v != kTagSet) goto done;
        ++v;
        uint32_t bits = 0;
        for (;;) {
          if (v == end) goto done;
          if (*v == kTagNull) break;
          uint32_t member;
          const size_t size = MatchSetMember(plan, step, v, static_cast<size_t>(end - v), member);
          if (size == 0) goto done;  // spelt otherwise, or not a member
          v += size;
          bits |= 1u << member;
        }
        std::memcpy(field(), &bits, sizeof bits);
        p = v + 1;
        continue;
      }
      case TReadOp::kFieldString:
      case TReadOp::kCompact:
      case TReadOp::kString: {  // a short one: in place or through the setter
        std::string_view text;
        if (*v == kTagNull) {
          v += 1;
        } else if (*v == kTagString && left >= 2 && left - 2 >= v[1]) {
          text = {reinterpret_cast<const char*>(v + 2), v[1]};
          v += 2 + v[1];
        } else {
          goto done;  // a long string or a fault
        }
        if (op == TReadOp::kCompact)
          reinterpret_cast<vcl::TCompactString*>(base + step.compactAt)->Assign(text);
        else if (op == TReadOp::kFieldString)
          reinterpret_cast<std::string*>(field())->assign(text);
        else
          step.access->SetStrFrom(obj, text, text_);
        p = v;
        continue;
      }
      case TReadOp::kObject:
        break;
      case TReadOp::kWalk:
        goto done;
    }
    // An object value.
    if (const size_t blank = BlankUnmadeValue(step, v, left);
        blank != 0 && step.access->PeekObject(obj) == nullptr) {
      p = v + blank;
      continue;
    }
    f.index = index + 1;
    if (*v == kTagObject && left >= 5) {
      const int32_t length = vcl::LoadLE<int32_t>(v + 1);
      if (length > 0 && static_cast<size_t>(length) <= left - 5) {
        vcl::TObject* const held = step.access->PeekObject(obj);
        if (held != nullptr) {
          const TClassPlan& heldPlan = held_.Of(held, plans_);
          heldPlan.Bind(held);
          const uint8_t* const block = v + 5;
          const uint8_t* const blockEnd = block + length;
          if (heldPlan.fixedLeaf && !(maxDepth_ > 0 && depth_ >= maxDepth_) &&
              ReadFixedLeaf(held, heldPlan, block, blockEnd) == blockEnd) {
            p = blockEnd;
            continue;
          }
          in_.MoveTo(block);
          if (ReadHeldBlock(held, heldPlan, length)) return true;
          p = in_.Here();
          end = in_.Stop();
          continue;
        }
      }
    }
    in_.MoveTo(v);
    if (ReadClassValue(obj, step)) return true;
    p = in_.Here();
    end = in_.Stop();
  }
done:
  in_.MoveTo(p);
  f.index = index;
  return false;
}

// The property records of f's object, merged by name with the class's stored properties;
// true when a value pushed a frame (f is stale then).
bool TTreeReader::Walk(TFrame& f) {
  const TClassPlan& plan = *f.plan;
  vcl::TObject* obj = f.obj;
  const auto count = static_cast<uint32_t>(plan.steps.size());
  while (f.index < count) {
    if (!f.oldMethod) {
      if (ReadRun(f)) return true;
      if (f.index >= count) break;
    }
    const TPropStep& step = plan.steps[f.index];
    if (step.checkStored && !step.prop->StoredFn(obj)) {
      ++f.index;
      continue;
    }
    if (!f.oldMethod) {
      // Most records name the next property: compare the whole record at once.
      if (step.plainName && in_.StartsWith(plan.NameRecord(step))) {
        ++f.index;
        if (!step.hasSetter) throw vcl::EReadError(std::string(vcl::res::SReadOnlyProperty));
        in_.Skip(step.nameSize);
        in_.Long();
        if (ReadValue(obj, plan, step)) return true;
        continue;
      }
      {
        const std::string_view name = in_.PeekName();
        if (name.empty()) {
          f.oldMethod = true;
        } else {
          const int order = vcl::CompareStr(step.prop->Name, name);
          if (order > 0) {  // the stream holds a property this class lacks
            SkipProperty(f.bodyStart);
            continue;
          }
          if (order < 0) {  // the stream lacks this one: it keeps its value
            ++f.index;
            continue;
          }
        }
      }
    }
    ++f.index;
    if (!step.hasSetter) throw vcl::EReadError(std::string(vcl::res::SReadOnlyProperty));
    if (!f.oldMethod) {
      in_.String();
      in_.Long();
    }
    if (ReadValue(obj, plan, step)) return true;
  }
  f.phase = kContent;
  --walks_;
  return false;
}

// The next entry of a collection or child list.
void TTreeReader::AddChild(TFrame& f) {
  --f.remaining;
  vcl::TObject* item;
  const TClassPlan* plan = nullptr;
  if (f.kind == kCollection) {
    item = static_cast<vcl::TCollection*>(f.obj)->Add();
  } else {
    static const std::string kNoCaption;
    auto* parent = static_cast<TNodrel*>(f.obj);
    if (TChildClassCache::TEntry* entry = classes_.Find(in_)) {
      in_.Skip(entry->record.size());
      // A node made from a class reference is of exactly that class: so is its plan.
      item = parent->AddClass(kNoCaption, entry->cls);
      if (entry->plan == nullptr) entry->plan = &plans_.Of(entry->cls);
      plan = entry->plan;
    } else {
      // Looked up by name once.
      const size_t start = in_.Pos();
      const uint8_t* record = in_.Here();
      std::string_view name = in_.String();
      if (name.size() > 255) name = name.substr(0, 255);
      TNodrel* child = parent->Add(kNoCaption, std::string(name));
      classes_.Remember({reinterpret_cast<const char*>(record), in_.Pos() - start},
                        child->ClassType());
      item = child;
    }
  }
  const int32_t length = in_.Long();
  if (length <= 0) return;
  ReadEntry(item, plan != nullptr ? *plan : plans_.Of(item), length);
}

// An entry's object block, read at once on a frame of its own that goes onto the stack only
// when a nested list or object needs one above it: most entries hold none.
void TTreeReader::ReadEntry(vcl::TObject* obj, const TClassPlan& plan, int32_t length) {
  CheckDepth();
  plan.Bind(obj);
  const size_t saved = in_.PushLimit(static_cast<size_t>(length));
  TFrame f{kObject, kWalk, false, false, obj, &plan, static_cast<int64_t>(in_.Pos()), saved, 0, 0};
  ++depth_;
  ++walks_;
  if (Walk(f)) {
    // The one frame pushed is on top: this one goes beneath it, continued once it is done.
    stack_.push_back(stack_.back());
    stack_[stack_.size() - 2] = f;
    return;
  }
  if ((plan.traits & kNodeClass) && in_.Remaining() >= 4 && vcl::LoadLE<int32_t>(in_.Here()) <= 0) {
    // A node without children, as most are: its empty child list read here.
    in_.Skip(4);
    ReadNoEntries(static_cast<TNodrel*>(obj));
    in_.PopLimit(saved);
    --depth_;
    return;
  }
  if (ReadContent(f)) {  // as above
    stack_.push_back(stack_.back());
    stack_[stack_.size() - 2] = f;
    return;
  }
  in_.PopLimit(saved);
  --depth_;
}

// What follows the properties of f's object: a collection's items, a node's children or a
// string list's lines; true when that pushed a frame (f is stale then).
bool TTreeReader::ReadContent(TFrame& f) {
  f.phase = kDone;
  vcl::TObject* obj = f.obj;
  const uint8_t traits = f.plan->traits;
  if (traits & kCollectionClass) return PushList(kCollection, obj, traits);
  if (traits & kNodeClass) return PushList(kChildren, obj);
  if (traits & kStringsClass) ReadStringsBody(static_cast<vcl::TStrings*>(obj), traits);
  return false;
}

// Reads f's object and its content, as far as it gets without a nested frame.
void TTreeReader::Continue(TFrame& f) {
  if (f.phase == kWalk && Walk(f)) return;
  if (f.phase == kContent && ReadContent(f)) return;
  in_.PopLimit(stack_.back().savedLimit);  // no frame was pushed: f is still the top
  --depth_;
  stack_.pop_back();
}

void TTreeReader::Step() {
  TFrame& f = stack_.back();
  if (f.kind == kObject) return Continue(f);
  if (f.remaining <= 0) {
    f.open = false;
    vcl::TObject* list = f.obj;
    const TKind kind = f.kind;
    stack_.pop_back();
    if (kind == kCollection)
      static_cast<vcl::TCollection*>(list)->EndUpdate();
    else
      static_cast<TNodrel*>(list)->EndUpdate();
    return;
  }
  AddChild(f);
}

void TTreeReader::Unwind() noexcept {
  while (!stack_.empty()) {
    TFrame f = stack_.back();
    stack_.pop_back();
    if (!f.open) continue;
    try {
      if (f.kind == kCollection)
        static_cast<vcl::TCollection*>(f.obj)->EndUpdate();
      else
        static_cast<TNodrel*>(f.obj)->EndUpdate();
    } catch (...) {  // the failure that ended the read is the one to report
    }
  }
  depth_ = 0;
  walks_ = 0;
}

}  // namespace nodrel::detail
