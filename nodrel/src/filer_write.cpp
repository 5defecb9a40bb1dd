// The one-pass writer: bodies are written in place, each length prefix and end offset is
// patched once its extent is known, and nesting is an explicit stack instead of recursion.
#include <exception>
#include <memory>

#include "filer_engine.h"
#include "nodrel/node.h"
#include "vcl/collection.h"
#include "vcl/strings.h"

namespace nodrel::detail {

namespace {

[[noreturn]] void RaiseUnknownKind(vcl::PPropInfo prop) {
  throw vcl::Exception(vcl::Format("Unknown property type - %S", prop->PropType->Name));
}

void PutOrdinal(TOutBuffer& out, vcl::TOrdType ord, int64_t v) {
  switch (ord) {
    case vcl::otSByte:
    case vcl::otUByte:
      return out.PutByte(static_cast<uint8_t>(v));
    case vcl::otSWord:
    case vcl::otUWord:
      return out.PutU16(static_cast<uint16_t>(v));
    default:
      return out.PutU32(static_cast<uint32_t>(v));
  }
}

thread_local std::unique_ptr<TOutBuffer> spareBuffer;

}  // namespace

TScratchBuffer::TScratchBuffer() : buffer_(spareBuffer ? spareBuffer.release() : new TOutBuffer()) {
  buffer_->Clear();
}

TScratchBuffer::~TScratchBuffer() {
  if (!spareBuffer && buffer_->Capacity() <= kKeepBytes)
    spareBuffer.reset(buffer_);
  else
    delete buffer_;
}

uint8_t ClassTraits(vcl::TClass cls) noexcept {
  uint8_t traits = 0;
  if (cls->InheritsFrom(vcl::TPersistent::StaticClass())) traits |= kPersistent;
  if (cls->InheritsFrom(vcl::TCollection::StaticClass())) traits |= kCollectionClass;
  if (cls->InheritsFrom(TNodrel::StaticClass())) traits |= kNodeClass;
  if (cls->InheritsFrom(vcl::TStrings::StaticClass())) traits |= kStringsClass;
  return traits;
}

uint8_t TTraitsCache::Of(const vcl::TObject* obj) noexcept {
  const vcl::TClass cls = obj->ClassType();
  size_t slot = (reinterpret_cast<uintptr_t>(cls) >> 3) % kSlots;
  for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
    TEntry& e = entries_[slot];
    if (e.cls == cls) return e.traits;
    if (e.cls == nullptr) {
      e = {cls, ClassTraits(cls)};
      return e.traits;
    }
  }
  return ClassTraits(cls);  // more classes than slots: not memoised
}

template <class Start>
void TTreeWriter::Run(Start start) {
  try {
    start();
    while (!stack_.empty()) Step();
  } catch (...) {
    const bool inWalk = walks_ > 0;
    stack_.clear();
    walks_ = 0;
    if (inWalk) throw ENodrelError(std::string(vcl::res::SInvalidPropertyValue));
    throw;
  }
}

void TTreeWriter::WriteObject(vcl::TObject* obj) {
  Run([&] { PushObject(obj, kNoPatch, 0); });
}

void TTreeWriter::WriteCollection(vcl::TCollection* collection) {
  Run([&] { PushList(kCollection, collection, kNoPatch, 0); });
}

void TTreeWriter::WriteNodrel(TNodrel* node) {
  Run([&] { PushList(kChildren, node, kNoPatch, 0); });
}

void TTreeWriter::WriteStrings(vcl::TStrings* strings) { WriteStringsBody(strings); }

void TTreeWriter::WriteProperty(vcl::TObject* obj, vcl::PPropInfo prop, int64_t bodyStart) {
  if (!prop->HasSetter()) return;
  const size_t endAt = out_.Size();
  out_.PutU32(0);
  Run([&] {
    if (!WriteValue(obj, prop, endAt, bodyStart))
      out_.PatchU32(endAt, static_cast<uint32_t>(static_cast<int64_t>(out_.Size()) - bodyStart));
  });
}

void TTreeWriter::PushObject(vcl::TObject* obj, size_t patchAt, int64_t patchBase) {
  const size_t lenAt = out_.Size();
  out_.PutU32(0);
  stack_.push_back(
      {kObject, kWalk, obj, static_cast<int64_t>(lenAt) + 4, patchAt, patchBase, 0, 0});
  ++walks_;
}

void TTreeWriter::PushList(TKind kind, vcl::TObject* list, size_t patchAt, int64_t patchBase) {
  const int count = kind == kCollection ? static_cast<vcl::TCollection*>(list)->Count()
                                        : static_cast<TNodrel*>(list)->GetCount();
  out_.PutU32(static_cast<uint32_t>(count));
  stack_.push_back({kind, kContent, list, 0, patchAt, patchBase, 0,
                    static_cast<uint32_t>(count < 0 ? 0 : count)});
}

void TTreeWriter::WriteStringsBody(vcl::TStrings* strings) {
  const int count = strings->Count();
  out_.PutU32(static_cast<uint32_t>(count));
  if (auto* list = dynamic_cast<vcl::TStringList*>(strings)) {
    for (int i = 0; i < count; ++i) out_.PutString(list->At(i));
  } else {
    for (int i = 0; i < count; ++i) out_.PutString(strings->Get(i));
  }
}

bool TTreeWriter::WriteValue(vcl::TObject* obj, vcl::PPropInfo prop, size_t endAt,
                             int64_t bodyStart) {
  const vcl::TTypeInfo& type = *prop->PropType;
  switch (type.Kind) {
    case vcl::tkInteger:
    case vcl::tkEnumeration:
      PutOrdinal(out_, type.OrdType, vcl::GetOrdProp(obj, prop));
      return false;
    case vcl::tkChar:
      out_.PutByte(static_cast<uint8_t>(vcl::GetOrdProp(obj, prop)));
      return false;
    case vcl::tkFloat: {
      uint8_t bytes[10];
      EncodeExtended(vcl::GetFloatProp(obj, prop), bytes);
      out_.Put(bytes, 10);
      return false;
    }
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString:
      out_.PutString(vcl::GetStrProp(obj, prop));
      return false;
    case vcl::tkSet: {
      const auto bits = static_cast<uint32_t>(vcl::GetOrdProp(obj, prop));
      out_.PutByte(kTagSet);
      for (int i = 0; i < 32; ++i)
        if ((bits >> i) & 1u) out_.PutString(vcl::GetEnumName(type.CompType, i));
      out_.PutByte(kTagNull);
      return false;
    }
    case vcl::tkClass: {
      vcl::TObject* held = vcl::GetObjectProp(obj, prop);
      if (held == nullptr) {
        out_.PutByte(kTagNil);
      } else if (const uint8_t traits = traits_.Of(held); traits & kCollectionClass) {
        out_.PutByte(kTagCollection);
        PushList(kCollection, held, endAt, bodyStart);
        return true;
      } else if (traits & kPersistent) {
        out_.PutByte(kTagObject);
        PushObject(held, endAt, bodyStart);
        return true;
      }
      return false;
    }
    default:
      RaiseUnknownKind(prop);
  }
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

void TTreeWriter::Step() {
  TFrame& f = stack_.back();
  if (f.kind == kObject) {
    if (f.phase == kWalk) {
      const auto& props = vcl::GetPropList(f.obj);
      while (f.index < props.size()) {
        vcl::PPropInfo prop = props[f.index++];
        if (!vcl::IsStoredProp(f.obj, prop)) continue;
        out_.PutString(prop->Name);
        if (!prop->HasSetter()) continue;
        const size_t endAt = out_.Size();
        out_.PutU32(0);
        if (WriteValue(f.obj, prop, endAt, f.bodyStart)) return;  // f is stale now
        out_.PatchU32(endAt,
                      static_cast<uint32_t>(static_cast<int64_t>(out_.Size()) - f.bodyStart));
      }
      f.phase = kContent;
      --walks_;
    }
    if (f.phase == kContent) {
      f.phase = kDone;
      vcl::TObject* obj = f.obj;
      const uint8_t traits = traits_.Of(obj);
      if (traits & kCollectionClass) return PushList(kCollection, obj, kNoPatch, 0);
      if (traits & kNodeClass) return PushList(kChildren, obj, kNoPatch, 0);
      if (traits & kStringsClass) WriteStringsBody(static_cast<vcl::TStrings*>(obj));
    }
    return Finish(f);
  }
  if (f.index >= f.count) return Finish(f);
  const uint32_t i = f.index++;
  if (f.kind == kCollection) {
    vcl::TObject* item = static_cast<vcl::TCollection*>(f.obj)->GetItem(static_cast<int>(i));
    return PushObject(item, kNoPatch, 0);
  }
  TNodrel* child = static_cast<TNodrel*>(f.obj)->GetItem(static_cast<int>(i));
  out_.PutString(child->ClassName());
  PushObject(child, kNoPatch, 0);
}

}  // namespace nodrel::detail
