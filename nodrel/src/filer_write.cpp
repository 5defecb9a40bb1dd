// The one-pass writer: bodies are written in place, each length prefix and end offset is
// patched once its extent is known, and nesting is an explicit stack instead of recursion.
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "filer_engine.h"
#include "nodrel/node.h"
#include "vcl/collection.h"
#include "vcl/strings.h"

namespace nodrel::detail {

namespace {

// The widest value Walk writes in place (a float's 10 bytes).
constexpr size_t kMaxFixedValue = 10;

[[noreturn]] void RaiseUnknownKind(vcl::PPropInfo prop) {
  throw vcl::Exception(vcl::Format("Unknown property type - %S", prop->PropType->Name));
}

// The thread's kept scratch buffer, in trivially destructible state (see vcl/threadexit.h).
struct TSpareBuffer {
  TOutBuffer* buffer;
  bool watched;  // DropSpareBuffer is registered for the thread
  bool ended;    // the thread is ending: nothing is kept any more
};
thread_local TSpareBuffer spareBuffer{};

void DropSpareBuffer(void*) noexcept {
  spareBuffer.ended = true;
  delete std::exchange(spareBuffer.buffer, nullptr);
}

// Copies n bytes, sizeof(W) <= n <= 2 * sizeof(W), as two overlapping moves of a W.
template <class W>
inline void CopyEnds(uint8_t* to, const char* from, size_t n) noexcept {
  W head;
  W tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes without a library call for the short runs the format is made of (names,
// class records, set members, short strings).
inline void CopyShort(uint8_t* to, const char* from, size_t n) noexcept {
  struct T16 {
    uint8_t bytes[16];
  };
  if (n > 32)
    std::memcpy(to, from, n);
  else if (n >= 16)
    CopyEnds<T16>(to, from, n);
  else if (n >= 8)
    CopyEnds<uint64_t>(to, from, n);
  else if (n >= 4)
    CopyEnds<uint32_t>(to, from, n);
  else
    for (size_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(from[i]);
}

// Whether op writes an in-place value of fixed size (PutFixedField).
constexpr bool IsFixedField(TWriteOp op) noexcept {
  return op == TWriteOp::kField1 || op == TWriteOp::kField2 || op == TWriteOp::kField4 ||
         op == TWriteOp::kFieldFloat;
}

// The most bytes a record of such a value takes with a name of at most kNamePadding bytes,
// counting the name's whole fixed-size copy.
constexpr size_t kFixedRecordBytes = kNamePadding + 4 + kMaxFixedValue;

// Writes the value of the data member at field for a fixed-size op in the stream's byte
// order; returns the end of what it wrote.
template <TWriteOp op>
inline uint8_t* PutFixed(uint8_t* out, const char* field) noexcept {
  if constexpr (op == TWriteOp::kField1) {
    *out = static_cast<uint8_t>(*field);
    return out + 1;
  } else if constexpr (op == TWriteOp::kFieldFloat) {
    double v;
    std::memcpy(&v, field, sizeof v);
    EncodeExtended(static_cast<long double>(v), out);
    return out + 10;
  } else {
    using W = std::conditional_t<op == TWriteOp::kField2, uint16_t, uint32_t>;
    static_assert(op == TWriteOp::kField2 || op == TWriteOp::kField4);
    W v;
    std::memcpy(&v, field, sizeof v);
    vcl::StoreLE(out, v);
    return out + sizeof v;
  }
}

// PutFixed for an op known only at run time (IsFixedField(op)).
inline uint8_t* PutFixedField(uint8_t* out, const char* field, TWriteOp op) noexcept {
  switch (op) {
    case TWriteOp::kField1:
      return PutFixed<TWriteOp::kField1>(out, field);
    case TWriteOp::kField2:
      return PutFixed<TWriteOp::kField2>(out, field);
    case TWriteOp::kField4:
      return PutFixed<TWriteOp::kField4>(out, field);
    default:
      return PutFixed<TWriteOp::kFieldFloat>(out, field);
  }
}

// The most bytes PutUnmadeObject writes.
constexpr size_t kUnmadeObjectBytes = 9;

// Writes at out the value that an unmade object stands for (not TUnmade::kAsk); returns the
// bytes written.
size_t PutUnmadeObject(uint8_t* out, TUnmade unmade) noexcept {
  if (unmade == TUnmade::kEmptyCollection) {
    out[0] = kTagCollection;
    vcl::StoreLE<uint32_t>(out + 1, 0);  // no items
    return 5;
  }
  out[0] = kTagObject;
  vcl::StoreLE<uint32_t>(out + 1, 4);  // the body: no properties, no lines
  vcl::StoreLE<uint32_t>(out + 5, 0);
  return kUnmadeObjectBytes;
}

}  // namespace

void TScratchBuffer::ReleaseKept() noexcept { delete std::exchange(spareBuffer.buffer, nullptr); }

TScratchBuffer::TScratchBuffer()
    : buffer_(spareBuffer.buffer != nullptr ? std::exchange(spareBuffer.buffer, nullptr)
                                            : new TOutBuffer()) {
  buffer_->Clear();
}

TScratchBuffer::~TScratchBuffer() {
  buffer_->EndGrowth();
  TSpareBuffer& spare = spareBuffer;
  if (spare.buffer == nullptr && !spare.ended && buffer_->Capacity() <= kKeepBytes &&
      (spare.watched || (spare.watched = vcl::AtThreadExit(DropSpareBuffer, nullptr))))
    spare.buffer = buffer_;
  else
    delete buffer_;
}

TTreeWriter::TTreeWriter(TOutBuffer& out) : out_(out) { BorrowFrames(stack_); }
TTreeWriter::~TTreeWriter() { ReturnFrames(stack_); }

template <class Start>
void TTreeWriter::Run(Start start) {
  try {
    start();
    while (!stack_.empty()) Step();
  } catch (...) {
    const bool inWalk = walks_ > 0;
    stack_.clear();
    walks_ = 0;
    RethrowFromWalk(inWalk);
  }
}

void TTreeWriter::WriteObject(vcl::TObject* obj) {
  Run([&] { PushObject(obj, plans_.Of(obj), kNoPatch, 0); });
}

void TTreeWriter::WriteCollection(vcl::TCollection* collection) {
  Run([&] { PushList(kCollection, collection, kNoPatch, 0); });
}

void TTreeWriter::WriteNodrel(TNodrel* node) {
  Run([&] { PushList(kChildren, node, kNoPatch, 0); });
}

void TTreeWriter::WriteStrings(vcl::TStrings* strings) {
  WriteStringsBody(strings, plans_.Of(strings).traits);
}

void TTreeWriter::WriteProperty(vcl::TObject* obj, vcl::PPropInfo prop, int64_t bodyStart) {
  if (!prop->HasSetter()) return;
  const std::unique_ptr<TClassPlan> plan = PlanOfProperty(prop);
  const size_t endAt = out_.Size();
  out_.PutU32(0);
  Run([&] {
    if (!WriteValue(obj, *plan, plan->steps.front(), endAt, bodyStart))
      out_.PatchU32(endAt, static_cast<uint32_t>(static_cast<int64_t>(out_.Size()) - bodyStart));
  });
}

void TTreeWriter::PushObject(vcl::TObject* obj, const TClassPlan& plan, size_t patchAt,
                             int64_t patchBase) {
  plan.Bind(obj);
  const size_t lenAt = out_.Size();
  out_.PutU32(0);
  TFrame& f = stack_.emplace_back();  // zeroed, then filled in place
  f.kind = kObject;
  f.phase = kWalk;
  f.obj = obj;
  f.plan = &plan;
  f.bodyStart = static_cast<int64_t>(lenAt) + 4;
  f.patchAt = patchAt;
  f.patchBase = patchBase;
  ++walks_;
}

bool TTreeWriter::PushList(TKind kind, vcl::TObject* list, size_t patchAt, int64_t patchBase) {
  const int count = kind == kCollection ? static_cast<vcl::TCollection*>(list)->Count()
                                        : static_cast<TNodrel*>(list)->GetCount();
  out_.PutU32(static_cast<uint32_t>(count));
  if (count <= 0) return false;       // most lists are empty (leaves): no frame for them
  TFrame& f = stack_.emplace_back();  // zeroed, then filled in place
  f.kind = kind;
  f.phase = kContent;
  f.obj = list;
  f.patchAt = patchAt;
  f.patchBase = patchBase;
  f.count = static_cast<uint32_t>(count);
  return true;
}

void TTreeWriter::WriteLeafObject(vcl::TObject* obj, const TClassPlan& plan) {
  plan.Bind(obj);
  const size_t lenAt = out_.Size();
  out_.PutU32(0);
  const auto bodyStart = static_cast<int64_t>(lenAt) + 4;
  const size_t count = plan.steps.size();
  if (count != 0) {  // a string list has none
    ++walks_;
    // Leaf objects (a style, a font) mostly hold plain fields: their leading in-place
    // fixed-size values are written here, without the general walk's set-up; the first other
    // step hands the rest to Walk.
    out_.Reserve(count * kFixedRecordBytes);
    uint8_t* const body = out_.Tail();
    uint8_t* cur = body;
    const char* const base = reinterpret_cast<const char*>(obj);
    const char* const names = plan.names.data();
    uint32_t index = 0;
    for (; index < count; ++index) {
      const TPropStep& step = plan.steps[index];
      if (step.checkStored || step.nameSize > kNamePadding || !IsFixedField(step.writeOp)) break;
      std::memcpy(cur, names + step.nameAt, kNamePadding);  // the rest is rewritten
      uint8_t* const endAt = cur + step.nameSize;
      cur = PutFixedField(endAt + 4, base + step.fieldAt, step.writeOp);
      vcl::StoreLE<uint32_t>(endAt, static_cast<uint32_t>(cur - body));
    }
    out_.SetTail(cur);
    if (index < count) {
      TFrame f{kObject, kWalk, obj, &plan, bodyStart, kNoPatch, 0, index, 0};
      Walk(f);  // pushes nothing: no property of a leaf class holds an object
    } else {
      --walks_;
    }
  }
  if (plan.traits & kStringsClass) WriteStringsBody(static_cast<vcl::TStrings*>(obj), plan.traits);
  out_.PatchU32(lenAt, static_cast<uint32_t>(static_cast<int64_t>(out_.Size()) - bodyStart));
}

void TTreeWriter::WriteStringsBody(vcl::TStrings* strings, uint8_t traits) {
  const int count = strings->Count();
  out_.PutU32(static_cast<uint32_t>(count));
  if (traits & kStringListClass) {
    const auto* list = static_cast<const vcl::TStringList*>(strings);
    for (int i = 0; i < count; ++i) out_.PutString(list->At(i));
  } else {
    for (int i = 0; i < count; ++i) out_.PutString(strings->Get(i));
  }
}

bool TTreeWriter::WriteValue(vcl::TObject* obj, const TClassPlan& plan, const TPropStep& step,
                             size_t endAt, int64_t bodyStart) {
  const vcl::TPropAccessor& access = *step.access;
  switch (step.kind) {
    case TValueKind::kSByte:
    case TValueKind::kUByte:
    case TValueKind::kChar:
      out_.PutByte(static_cast<uint8_t>(access.GetOrd(obj)));
      return false;
    case TValueKind::kSWord:
    case TValueKind::kUWord:
      out_.PutU16(static_cast<uint16_t>(access.GetOrd(obj)));
      return false;
    case TValueKind::kSLong:
    case TValueKind::kULong:
      out_.PutU32(static_cast<uint32_t>(access.GetOrd(obj)));
      return false;
    case TValueKind::kFloat: {
      uint8_t* p = out_.Grab(10);
      EncodeExtended(access.GetFloat(obj), p);
      out_.Advance(10);
      return false;
    }
    case TValueKind::kString: {
      std::string_view view;
      if (access.GetStrView(obj, view))
        out_.PutString(view);
      else
        out_.PutString(access.GetStr(obj));
      return false;
    }
    case TValueKind::kSet: {
      out_.PutByte(kTagSet);
      uint32_t bits;
      if (step.fieldAt != kNoField)
        std::memcpy(&bits, reinterpret_cast<const char*>(obj) + step.fieldAt, sizeof bits);
      else
        bits = static_cast<uint32_t>(access.GetOrd(obj));
      for (; bits != 0; bits &= bits - 1) {
        const std::string& member =
            plan.members[step.setAt + static_cast<uint32_t>(std::countr_zero(bits))];
        out_.Put(member.data(), member.size());
      }
      out_.PutByte(kTagNull);
      return false;
    }
    case TValueKind::kClass: {
      vcl::TObject* held = access.PeekObject(obj);
      if (held == nullptr) {
        if (!access.MakesObjectOnDemand()) {
          out_.PutByte(kTagNil);
          return false;
        }
        if (step.unmade != TUnmade::kAsk) {
          out_.Reserve(kUnmadeObjectBytes);
          out_.SetTail(out_.Tail() + PutUnmadeObject(out_.Tail(), step.unmade));
          return false;
        }
        held = access.GetObject(obj);  // its blank form is not known without one
      }
      return WriteHeld(held, held_.Of(held, plans_), endAt, bodyStart);
    }
    case TValueKind::kUnknown:
      break;
  }
  RaiseUnknownKind(step.prop);
}

bool TTreeWriter::WriteHeld(vcl::TObject* held, const TClassPlan& heldPlan, size_t endAt,
                            int64_t bodyStart) {
  if (heldPlan.traits & kCollectionClass) {
    out_.PutByte(kTagCollection);
    return PushList(kCollection, held, endAt, bodyStart);
  }
  if (heldPlan.traits & kPersistent) {
    out_.PutByte(kTagObject);
    if (heldPlan.leaf) {
      WriteLeafObject(held, heldPlan);
      return false;
    }
    PushObject(held, heldPlan, endAt, bodyStart);
    return true;
  }
  return false;
}

void TTreeWriter::Finish(TFrame& f) {
  if (f.kind == kObject) {
    const int64_t length = static_cast<int64_t>(out_.Size()) - f.bodyStart;
    out_.PatchU32(static_cast<size_t>(f.bodyStart) - 4, static_cast<uint32_t>(length));
  }
  if (f.patchAt != kNoPatch)
    out_.PatchU32(f.patchAt,
                  static_cast<uint32_t>(static_cast<int64_t>(out_.Size()) - f.patchBase));
  stack_.pop_back();
}

// The property records of f's object; true when a value pushed a frame (f is stale then).
// Fixed-size values, in-place sets and strings (in place or a getter's view) are written right
// after their name record through a local cursor (cur, with lim the end of the capacity and
// body the body's first byte), which is only stored back into the buffer around calls that
// write to it; objects, sets read through getters and strings without a view go through
// WriteValue.
bool TTreeWriter::Walk(TFrame& f) {
  const TClassPlan& plan = *f.plan;
  vcl::TObject* const obj = f.obj;
  const int64_t bodyStart = f.bodyStart;
  const char* const base = reinterpret_cast<const char*>(obj);
  const TPropStep* const steps = plan.steps.data();
  const char* const names = plan.names.data();
  const auto count = static_cast<uint32_t>(plan.steps.size());
  uint32_t index = f.index;
  uint8_t* cur = out_.Tail();
  uint8_t* lim = out_.End();
  const uint8_t* body = out_.Data() + bodyStart;
  const auto reserve = [&](size_t n) {
    out_.SetTail(cur);
    out_.Reserve(n);
    cur = out_.Tail();
    lim = out_.End();
    body = out_.Data() + bodyStart;
  };
  const auto offset = [&](const uint8_t* at) {
    return static_cast<uint32_t>(static_cast<int64_t>(at - body));
  };
  // Room for n more bytes at value, keeping value and endAt on the same bytes if the buffer moves.
  const auto room = [&](uint8_t*& value, uint8_t*& endAt, size_t n) {
    if (static_cast<size_t>(lim - value) >= n) return;
    const auto valueIndex = static_cast<size_t>(value - out_.Data());
    const auto endIndex = static_cast<size_t>(endAt - out_.Data());
    out_.SetTail(value);
    out_.Reserve(n);
    value = out_.Data() + valueIndex;
    endAt = out_.Data() + endIndex;
    lim = out_.End();
    body = out_.Data() + bodyStart;
  };
  // A string value after its record's end offset, then the offset; cur ends after the value.
  const auto putString = [&](std::string_view s, uint8_t* endAt, uint8_t* value) {
    const size_t n = s.size();
    if (n == 0) {
      *value++ = kTagNull;
    } else {
      room(value, endAt, n + 5);
      if (n <= 255) {
        *value++ = kTagString;
        *value++ = static_cast<uint8_t>(n);
      } else {
        *value++ = kTagLString;
        vcl::StoreLE<uint32_t>(value, static_cast<uint32_t>(n));
        value += 4;
      }
      CopyShort(value, s.data(), n);
      value += n;
    }
    vcl::StoreLE<uint32_t>(endAt, offset(value));
    cur = value;
  };
  while (index < count) {
    const TPropStep& step = steps[index++];
    if (step.checkStored && !step.prop->StoredFn(obj)) continue;
    const size_t nameSize = step.nameSize;
    // The name record, room for the end offset and for the largest fixed-size value.
    const size_t need = std::max(nameSize, kNamePadding) + 4 + kMaxFixedValue;
    if (static_cast<size_t>(lim - cur) < need) reserve(need);
    if (nameSize <= kNamePadding)  // a fixed-size copy; what follows the record is rewritten
      std::memcpy(cur, names + step.nameAt, kNamePadding);
    else
      std::memcpy(cur, names + step.nameAt, nameSize);
    uint8_t* endAt = cur + nameSize;
    uint8_t* value = endAt + 4;
    // The data member of an in-place op (the others have no offset).
    const auto field = [base, &step] { return base + step.fieldAt; };
    switch (step.writeOp) {
      case TWriteOp::kNameOnly:
        cur = endAt;
        continue;
      case TWriteOp::kField1:
        value = PutFixed<TWriteOp::kField1>(value, field());
        break;
      case TWriteOp::kField2:
        value = PutFixed<TWriteOp::kField2>(value, field());
        break;
      case TWriteOp::kField4:
        value = PutFixed<TWriteOp::kField4>(value, field());
        break;
      case TWriteOp::kFieldFloat:
        value = PutFixed<TWriteOp::kFieldFloat>(value, field());
        break;
      case TWriteOp::kFieldString:
        putString(*reinterpret_cast<const std::string*>(field()), endAt, value);
        continue;
      case TWriteOp::kFieldSet: {
        uint32_t bits;
        std::memcpy(&bits, field(), sizeof bits);
        *value++ = kTagSet;
        for (; bits != 0; bits &= bits - 1) {
          const std::string& member =
              plan.members[step.setAt + static_cast<uint32_t>(std::countr_zero(bits))];
          room(value, endAt, member.size() + 1);  // and the closing byte
          CopyShort(value, member.data(), member.size());
          value += member.size();
        }
        *value++ = kTagNull;
        break;
      }
      case TWriteOp::kOrd1:
        *value++ = static_cast<uint8_t>(step.access->GetOrd(obj));
        break;
      case TWriteOp::kOrd2:
        vcl::StoreLE(value, static_cast<uint16_t>(step.access->GetOrd(obj)));
        value += 2;
        break;
      case TWriteOp::kOrd4:
        vcl::StoreLE<uint32_t>(value, static_cast<uint32_t>(step.access->GetOrd(obj)));
        value += 4;
        break;
      case TWriteOp::kFloat:
        EncodeExtended(step.access->GetFloat(obj), value);
        value += 10;
        break;
      case TWriteOp::kObject: {
        // Nil, an empty collection and a leaf object are written from here; the getter and
        // the count leave the buffer alone. An object made on demand is peeked at, so that
        // saving makes none.
        const vcl::TPropAccessor& access = *step.access;
        vcl::TObject* held = access.PeekObject(obj);
        if (held == nullptr) {
          if (!access.MakesObjectOnDemand()) {
            *value++ = kTagNil;
            break;
          }
          static_assert(kUnmadeObjectBytes <= kMaxFixedValue);  // the walk's room for a value
          if (step.unmade != TUnmade::kAsk) {
            value += PutUnmadeObject(value, step.unmade);
            break;
          }
          held = access.GetObject(obj);  // its blank form is not known without one
          if (held == nullptr) {
            *value++ = kTagNil;
            break;
          }
        }
        const TClassPlan& heldPlan = held_.Of(held, plans_);
        if (heldPlan.traits & kCollectionClass) {
          if (static_cast<vcl::TCollection*>(held)->Count() == 0) {
            *value = kTagCollection;
            vcl::StoreLE<uint32_t>(value + 1, 0);
            value += 5;
            break;
          }
        } else if ((heldPlan.traits & kPersistent) && heldPlan.leaf) {
          *value++ = kTagObject;
          const size_t endIndex = static_cast<size_t>(endAt - out_.Data());
          out_.SetTail(value);
          WriteLeafObject(held, heldPlan);
          cur = out_.Tail();
          lim = out_.End();
          body = out_.Data() + bodyStart;
          out_.PatchU32(endIndex, offset(cur));  // its record may be handed on
          continue;
        }
        const size_t endIndex = static_cast<size_t>(endAt - out_.Data());
        out_.SetTail(value);
        f.index = index;  // a pushed frame may move the stack, and f with it
        if (WriteHeld(held, heldPlan, endIndex, bodyStart)) return true;
        cur = out_.Tail();
        lim = out_.End();
        body = out_.Data() + bodyStart;
        out_.PatchU32(endIndex, offset(cur));  // its record may be handed on
        continue;
      }
      case TWriteOp::kString: {
        // A getter's view is written in place; the getter leaves the buffer alone.
        std::string_view view;
        if (step.access->GetStrView(obj, view)) {
          putString(view, endAt, value);
          continue;
        }
        [[fallthrough]];
      }
      case TWriteOp::kCall: {
        const size_t endIndex = static_cast<size_t>(endAt - out_.Data());
        out_.SetTail(value);
        f.index = index;  // a pushed frame may move the stack, and f with it
        if (WriteValue(obj, plan, step, endIndex, bodyStart)) return true;
        cur = out_.Tail();
        lim = out_.End();
        body = out_.Data() + bodyStart;
        out_.PatchU32(endIndex, offset(cur));  // its record may be handed on
        continue;
      }
    }
    // Nothing wrote to the buffer meanwhile, so the cursor is still valid.
    vcl::StoreLE<uint32_t>(endAt, offset(value));
    cur = value;
  }
  out_.SetTail(cur);
  f.index = index;
  f.phase = kContent;
  --walks_;
  return false;
}

// Walks f's object and writes its content, as far as it gets without a nested frame; true
// when it pushed one (f may be stale then), false when f is done but for its patches.
bool TTreeWriter::Proceed(TFrame& f) {
  if (f.phase == kWalk && Walk(f)) return true;
  if (f.phase == kContent) {
    f.phase = kDone;
    vcl::TObject* obj = f.obj;
    const uint8_t traits = f.plan->traits;
    if (traits & kCollectionClass) {
      if (PushList(kCollection, obj, kNoPatch, 0)) return true;
    } else if (traits & kNodeClass) {
      if (PushList(kChildren, obj, kNoPatch, 0)) return true;
    } else if (traits & kStringsClass) {
      WriteStringsBody(static_cast<vcl::TStrings*>(obj), traits);
    }
  }
  return false;
}

void TTreeWriter::Continue(TFrame& f) {
  if (!Proceed(f)) Finish(stack_.back());  // nothing pushed: f is still the top
}

// A list's next entry is begun and, as most entries hold no nested frame, finished at once.
void TTreeWriter::Step() {
  TFrame& f = stack_.back();
  if (f.kind == kObject) return Continue(f);
  if (f.index >= f.count) return Finish(f);
  const uint32_t i = f.index++;
  if (f.kind == kCollection) {
    vcl::TObject* item = static_cast<vcl::TCollection*>(f.obj)->GetItem(static_cast<int>(i));
    PushObject(item, plans_.Of(item), kNoPatch, 0);
    return Continue(stack_.back());
  }
  auto* parent = static_cast<TNodrel*>(f.obj);
  TNodrel* child = parent->GetItem(static_cast<int>(i));
  // The next sibling is written after this child's subtree, which for most children is
  // nothing: start fetching it now (a tree walk is bound by memory, not by the writer). Four
  // lines cover a node of up to about 200 bytes wherever it starts; six, to cover larger
  // classes, were slower (fetches then wait for each other), more gained nothing.
  if (i + 1 < f.count) {
    const char* next = reinterpret_cast<const char*>(parent->GetItem(static_cast<int>(i) + 1));
    __builtin_prefetch(next);
    __builtin_prefetch(next + 64);
    __builtin_prefetch(next + 128);
    __builtin_prefetch(next + 192);
  }
  child->PrefetchChildList();  // fetched a step ago, so its list pointer is at hand
  // Siblings mostly alternate between a class or two: the last two are compared first.
  const TClassPlan& plan = children_.Of(child, plans_);
  const size_t recordSize = plan.classRecord.size();
  CopyShort(out_.Grab(recordSize), plan.classRecord.data(), recordSize);
  out_.Advance(recordSize);
  // Most children nest nothing (no children, no held collection with items): the child is
  // written on a frame of its own here, which goes onto the stack only if something nests.
  plan.Bind(child);
  const size_t lenAt = out_.Size();
  out_.PutU32(0);
  TFrame own{kObject, kWalk, child, &plan, static_cast<int64_t>(lenAt) + 4, kNoPatch, 0, 0, 0};
  ++walks_;
  // A node without children (most of them) ends with its empty child list: written here.
  const bool nested = Walk(own);
  if (!nested && child->GetCount() == 0) {
    out_.PutU32(0);
  } else if (nested || Proceed(own)) {  // one frame was pushed for what nests: own goes below
    stack_.push_back(own);
    std::swap(stack_.back(), stack_[stack_.size() - 2]);
    return;
  }
  out_.PatchU32(lenAt, static_cast<uint32_t>(out_.Size() - lenAt - 4));
}

}  // namespace nodrel::detail
