// The reader: walks a byte range with a bounds-checked cursor, enters each nested block by
// narrowing the cursor's limit (nothing is copied per level), and keeps nesting on an explicit
// stack so that depth costs heap, not machine stack.
#include <exception>

#include "filer_engine.h"
#include "nodrel/node.h"
#include "vcl/collection.h"
#include "vcl/strings.h"

namespace nodrel::detail {

[[noreturn]] void RaiseShortRead() { throw vcl::EReadError(std::string(vcl::res::SReadError)); }
[[noreturn]] void RaiseBadValue() {
  throw vcl::EReadError(std::string(vcl::res::SInvalidPropertyValue));
}

namespace {

int64_t ReadOrdinal(TSpanReader& in, vcl::TOrdType ord) {
  switch (ord) {
    case vcl::otSByte:
      return static_cast<int8_t>(in.Byte());
    case vcl::otUByte:
      return in.Byte();
    case vcl::otSWord:
      return static_cast<int16_t>(in.U16());
    case vcl::otUWord:
      return in.U16();
    case vcl::otULong:
      return static_cast<uint32_t>(in.Long());
    default:
      return in.Long();
  }
}

}  // namespace

template <class Start>
void TTreeReader::Run(Start start) {
  try {
    start();
    while (!stack_.empty()) Step();
  } catch (...) {
    const bool inWalk = walks_ > 0;
    Unwind();
    if (inWalk) throw ENodrelError(std::string(vcl::res::SInvalidPropertyValue));
    throw;
  }
}

void TTreeReader::ReadObject(vcl::TObject* obj) {
  const int32_t length = in_.Long();
  if (length <= 0) return;
  Run([&] { PushObject(obj, length); });
}

void TTreeReader::ReadCollection(vcl::TCollection* collection) {
  Run([&] { PushList(kCollection, collection); });
}

void TTreeReader::ReadNodrel(TNodrel* node) {
  Run([&] { PushList(kChildren, node); });
}

void TTreeReader::ReadStrings(vcl::TStrings* strings) { ReadStringsBody(strings); }

void TTreeReader::ReadProperty(vcl::TObject* obj, vcl::PPropInfo prop, bool oldMethod) {
  Run([&] { ReadValue(obj, prop, oldMethod); });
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

void TTreeReader::PushObject(vcl::TObject* obj, int32_t length) {
  if (maxDepth_ > 0 && depth_ >= maxDepth_)
    throw ENodrelError(vcl::Format("Tree nested deeper than %d levels", maxDepth_));
  const size_t saved = in_.PushLimit(static_cast<size_t>(length));
  stack_.push_back(
      {kObject, kWalk, false, false, obj, static_cast<int64_t>(in_.Pos()), saved, 0, 0});
  ++depth_;
  ++walks_;
}

void TTreeReader::PushList(TKind kind, vcl::TObject* list) {
  const int32_t count = in_.Long();
  if (list == nullptr) RaiseBadValue();  // a collection value for a property holding none
  stack_.push_back({kind, kContent, false, false, list, 0, 0, 0, count});
  TFrame& f = stack_.back();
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
  }
}

void TTreeReader::ReadStringsBody(vcl::TStrings* strings) {
  const int32_t count = in_.Long();
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (int32_t i = 0; i < count; ++i) strings->Add(std::string(in_.String()));
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TTreeReader::ReadSet(vcl::TObject* obj, vcl::PPropInfo prop) {
  uint32_t bits = 0;
  try {
    if (in_.Byte() != kTagSet) RaiseBadValue();
    for (std::string_view name = in_.String(); !name.empty(); name = in_.String()) {
      const int value = vcl::GetEnumValue(prop->PropType->CompType, name);
      if (value >= 0 && value <= 31) bits |= 1u << value;
    }
  } catch (...) {
    while (!in_.String().empty()) {
    }
    throw;
  }
  vcl::SetOrdProp(obj, prop, bits);
}

bool TTreeReader::ReadValue(vcl::TObject* obj, vcl::PPropInfo prop, bool oldMethod) {
  if (!prop->HasSetter()) throw vcl::EReadError(std::string(vcl::res::SReadOnlyProperty));
  if (!oldMethod) {
    in_.String();
    in_.Long();
  }
  const vcl::TTypeInfo& type = *prop->PropType;
  switch (type.Kind) {
    case vcl::tkInteger:
    case vcl::tkEnumeration:
      vcl::SetOrdProp(obj, prop, ReadOrdinal(in_, type.OrdType));
      return false;
    case vcl::tkChar:
      vcl::SetOrdProp(obj, prop, in_.Byte());
      return false;
    case vcl::tkFloat:
      vcl::SetFloatProp(obj, prop, DecodeExtended(in_.Take(10)));
      return false;
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString:
      vcl::SetStrProp(obj, prop, std::string(in_.String()));
      return false;
    case vcl::tkSet:
      ReadSet(obj, prop);
      return false;
    case vcl::tkClass:
      return ReadClassValue(obj, prop);
    default:
      throw vcl::Exception(vcl::Format("Unknown property type - %S", type.Name));
  }
}

bool TTreeReader::ReadClassValue(vcl::TObject* obj, vcl::PPropInfo prop) {
  const uint8_t tag = in_.Peek();
  if (tag == kTagObject) {
    in_.Byte();
    const int32_t length = in_.Long();
    if (length <= 0) return false;
    vcl::TObject* held = vcl::GetObjectProp(obj, prop);
    if (held == nullptr) RaiseBadValue();  // an object block for a property holding none
    PushObject(held, length);
    return true;
  }
  if (tag == kTagNil) {
    in_.Byte();
    vcl::SetObjectProp(obj, prop, nullptr);
    return false;
  }
  if (tag == kTagCollection) {
    in_.Byte();
    vcl::TObject* held = vcl::GetObjectProp(obj, prop);
    PushList(kCollection,
             held != nullptr && (traits_.Of(held) & kCollectionClass) != 0 ? held : nullptr);
    return true;
  }
  RaiseBadValue();
}

void TTreeReader::Step() {
  TFrame& f = stack_.back();
  if (f.kind == kObject) {
    if (f.phase == kWalk) {
      vcl::TObject* obj = f.obj;
      const auto& props = vcl::GetPropList(obj);
      while (f.index < props.size()) {
        vcl::PPropInfo prop = props[f.index];
        if (!vcl::IsStoredProp(obj, prop)) {
          ++f.index;
          continue;
        }
        if (!f.oldMethod) {
          const std::string_view name = in_.PeekName();
          if (name.empty()) {
            f.oldMethod = true;
          } else {
            const int order = vcl::CompareStr(prop->Name, name);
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
        ++f.index;
        if (ReadValue(obj, prop, f.oldMethod)) return;  // f is stale now
      }
      f.phase = kContent;
      --walks_;
    }
    if (f.phase == kContent) {
      f.phase = kDone;
      vcl::TObject* obj = f.obj;
      const uint8_t traits = traits_.Of(obj);
      if (traits & kCollectionClass) return PushList(kCollection, obj);
      if (traits & kNodeClass) return PushList(kChildren, obj);
      if (traits & kStringsClass) ReadStringsBody(static_cast<vcl::TStrings*>(obj));
    }
    in_.PopLimit(f.savedLimit);
    --depth_;
    stack_.pop_back();
    return;
  }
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
  --f.remaining;
  vcl::TObject* item;
  if (f.kind == kCollection) {
    item = static_cast<vcl::TCollection*>(f.obj)->Add();
  } else {
    std::string_view name = in_.String();
    if (name.size() > 255) name = name.substr(0, 255);
    item = static_cast<TNodrel*>(f.obj)->Add(std::string(), std::string(name));
  }
  const int32_t length = in_.Long();
  if (length > 0) PushObject(item, length);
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
