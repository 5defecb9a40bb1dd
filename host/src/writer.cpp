// TWriter: components, their published and defined properties and children as the binary
// component stream.
#include <cmath>

#include "vcl/collection.h"
#include "vcl/endian.h"
#include "vcl/filer.h"
#include "vcl/stream.h"
#include "vcl/strings.h"

namespace vcl {

// A component goes out as signature (root alone), optional prefix byte, class name, name,
// properties, list end, children, list end. WriteDescendent starts this; WriteComponent and
// WriteData recurse for children, and WriteProperties recurses for nested objects. All bytes pass
// through Write into buffer_ and reach the stream in sequence, without seeking.
VCL_PUBLISHED(TWriter)

namespace detail {
void DefineStringsProperty(TFiler* filer, TStrings* strings);
}

namespace {
// Serialises a collection into memory so that WriteProperty can compare two collections by
// content. A null collection gives the same bytes as an empty one, so the two compare equal.
std::string CollectionBytes(TCollection* collection) {
  TMemoryStream stream;
  {
    TWriter writer(&stream, 4096);
    writer.WriteCollection(collection);
    // Flushing explicitly lets a write error propagate; the destructor would swallow it.
    writer.FlushBuffer();
  }
  return std::string(stream.View());
}

// NaN differs from itself under ==, so without the second test a NaN equal to its ancestor's would
// be written every time.
bool SameFloat(long double a, long double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

TWriter::TWriter(TStream* stream, int bufSize) : TFiler(stream, bufSize) {}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {  // unreported by design: FlushBuffer is the call that reports
  }
}

// Bounds the recursion of components, nested objects and collections, so a cycle of objects ends
// in an exception and not in stack exhaustion. The test comes before the increment: a refused call
// leaves depth_ unchanged and needs no matching decrement.
void TWriter::Enter() {
  if (depth_ >= MaxNesting) throw EWriteError(std::string(res::SNestingTooDeep));
  ++depth_;
}

// The block is appended whole before the size is tested, so buffer_ can grow past bufSize_ until
// the flush that follows.
void TWriter::Write(const void* buffer, size_t count) {
  buffer_.append(static_cast<const char*>(buffer), count);
  if (buffer_.size() >= static_cast<size_t>(bufSize_)) FlushBuffer();
}

void TWriter::FlushBuffer() {
  size_t done = 0;
  while (done < buffer_.size()) {
    // WriteBuffer takes a 32-bit signed count, so a large buffer goes out in pieces of at most 1
    // GiB: 2.5 GiB takes three calls.
    const size_t n = std::min<size_t>(buffer_.size() - done, 1u << 30);
    stream_->WriteBuffer(buffer_.data() + done, static_cast<int32_t>(n));
    done += n;
  }
  buffer_.clear();
}

// ---- Values --------------------------------------------------------------------------------

void TWriter::WriteValue(TValueType value) {
  const auto b = static_cast<uint8_t>(value);
  Write(&b, 1);
}

// Picks the narrowest tag that holds the value, by signed range. 127 takes one byte after vaInt8,
// while 200 is above INT8_MAX and goes as vaInt16 followed by C8 00.
void TWriter::WriteInteger(int64_t value) {
  std::string out;
  if (value >= INT8_MIN && value <= INT8_MAX) {
    out += static_cast<char>(vaInt8);
    out += static_cast<char>(static_cast<int8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    out += static_cast<char>(vaInt16);
    AppendLE(out, static_cast<int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    out += static_cast<char>(vaInt32);
    AppendLE(out, static_cast<int32_t>(value));
  } else {
    out += static_cast<char>(vaInt64);
    AppendLE(out, value);
  }
  Write(out.data(), out.size());
}

void TWriter::WriteFloat(long double value) { WriteExtended(LongDoubleToExtended(value)); }

// Takes bytes already in the 80-bit format and writes them unchanged, so no conversion can alter
// them.
void TWriter::WriteExtended(const TExtended80& value) {
  WriteValue(vaExtended);
  Write(value.data(), value.size());
}

// Unicode tags have no single, double, currency or date tag (21 is a string there): those values
// go as vaExtended, as the libraries writing those tags do.
void TWriter::WriteSingle(float value) {
  if (tags_ == TValueTags::Unicode) return WriteFloat(value);
  std::string out(1, static_cast<char>(vaSingle));
  AppendLE(out, value);
  Write(out.data(), out.size());
}

void TWriter::WriteDouble(double value) {
  if (tags_ == TValueTags::Unicode) return WriteFloat(value);
  std::string out(1, static_cast<char>(vaDouble));
  AppendLE(out, value);
  Write(out.data(), out.size());
}

// The argument is the amount times 10000: 12.5 arrives as 125000. The vaCurrency form stores that
// integer exactly; the Unicode form divides it back to 12.5 first.
void TWriter::WriteCurrency(int64_t scaled) {
  if (tags_ == TValueTags::Unicode) return WriteFloat(static_cast<long double>(scaled) / 10000.0L);
  std::string out(1, static_cast<char>(vaCurrency));
  AppendLE(out, scaled);
  Write(out.data(), out.size());
}

void TWriter::WriteDate(double value) {
  if (tags_ == TValueTags::Unicode) return WriteFloat(value);
  std::string out(1, static_cast<char>(vaDate));
  AppendLE(out, value);
  Write(out.data(), out.size());
}

// These three names have tags of their own and carry no text; any other name follows vaIdent as a
// short string.
void TWriter::WriteIdent(std::string_view ident) {
  if (SameText(ident, "False")) return WriteValue(vaFalse);
  if (SameText(ident, "True")) return WriteValue(vaTrue);
  if (SameText(ident, "nil")) return WriteValue(vaNil);
  WriteValue(vaIdent);
  WriteStr(ident);
}

// Writes a length byte and the characters, with no value tag. The length is checked before
// anything is written, so a refused name leaves no partial bytes. An empty string is a single zero
// byte, which WriteProperty uses to end a set.
void TWriter::WriteStr(std::string_view value) {
  if (value.size() > 255) throw EWriteError(Format(res::SNameTooLong, QuoteInput(value)));
  const auto n = static_cast<uint8_t>(value.size());
  Write(&n, 1);
  Write(value.data(), value.size());
}

void TWriter::WriteClassName(std::string_view name) {
  // The class name's length byte stands where WritePrefix may have put a byte of 0xF0 or more.
  // Keeping the length at 239 or less lets a reader tell the two apart.
  if (name.size() >= 0xF0) throw EWriteError(Format(res::SClassNameTooLong, QuoteInput(name)));
  WriteStr(name);
}

// Up to 255 bytes the length fits in one byte; beyond that vaLString carries a 32-bit
// little-endian length. A string of 256 bytes therefore starts with vaLString and 00 01 00 00.
void TWriter::WriteString(std::string_view value) {
  if (value.size() <= 255) {
    WriteValue(vaString);
    return WriteStr(value);
  }
  if (value.size() > UINT32_MAX) throw EWriteError(std::string(res::SWriteError));
  std::string head(1, static_cast<char>(vaLString));
  AppendLE(head, static_cast<uint32_t>(value.size()));
  Write(head.data(), head.size());
  Write(value.data(), value.size());
}

// There is no short form here: even an empty string gets the 32-bit length, which counts bytes and
// not characters.
void TWriter::WriteUTF8String(std::string_view value) {
  if (value.size() > UINT32_MAX) throw EWriteError(std::string(res::SWriteError));
  std::string head(1, static_cast<char>(vaUTF8String));
  AppendLE(head, static_cast<uint32_t>(value.size()));
  Write(head.data(), head.size());
  Write(value.data(), value.size());
}

// Only the tag depends on tags_; the payload is the same under both. WriteWString keeps vaWString
// whatever tags_ says.
void TWriter::WriteWideString(std::u16string_view value) {
  WriteUtf16(value, tags_ == TValueTags::Unicode ? vaUString : uint8_t{vaWString});
}

void TWriter::WriteWString(std::u16string_view value) { WriteUtf16(value, vaWString); }

// The length counts UTF-16 code units, so a surrogate pair counts as two. The text "A" gives the
// tag, 01 00 00 00 and 41 00.
void TWriter::WriteUtf16(std::u16string_view value, uint8_t tag) {
  if (value.size() > UINT32_MAX) throw EWriteError(std::string(res::SWriteError));
  std::string out(1, static_cast<char>(tag));
  AppendLE(out, static_cast<uint32_t>(value.size()));
  for (char16_t c : value) AppendLE(out, static_cast<uint16_t>(c));
  Write(out.data(), out.size());
}

// Each item is a list of properties between its own begin and end marks, and one more end mark
// closes the collection. Items get no ancestor, so their properties are measured against defaults
// alone. Null is written as an empty collection.
void TWriter::WriteCollection(TCollection* collection) {
  Enter();
  WriteValue(vaCollection);
  if (collection != nullptr) {
    for (int i = 0; i < collection->Count(); ++i) {
      WriteListBegin();
      WriteProperties(collection->GetItem(i), std::string(), nullptr);
      WriteListEnd();
    }
  }
  WriteListEnd();
  --depth_;
}

// ---- Defined properties ----------------------------------------------------------------------

void TWriter::DefineProperty(const std::string& name, const TReaderProc& /*readData*/,
                             const TWriterProc& writeData, bool hasData) {
  // Without data not even the name is written. Otherwise writeData must write the value itself,
  // since a name with no value after it would make the following bytes unreadable.
  if (!hasData || !writeData) return;
  WritePropName(prefix_ + name);
  writeData(this);
}

void TWriter::DefineBinaryProperty(const std::string& name, const TStreamProc& /*readData*/,
                                   const TStreamProc& writeData, bool hasData) {
  if (!hasData || !writeData) return;
  // The length precedes the data and the target stream may be unable to seek back, so the data is
  // collected first. If writeData throws, neither the name nor a partial block has been written.
  TMemoryStream block;
  writeData(&block);
  const std::string_view bytes = block.View();
  if (bytes.size() > UINT32_MAX) throw EWriteError(std::string(res::SWriteError));
  WritePropName(prefix_ + name);
  std::string head(1, static_cast<char>(vaBinary));
  AppendLE(head, static_cast<uint32_t>(bytes.size()));
  Write(head.data(), head.size());
  Write(bytes.data(), bytes.size());
}

// ---- Properties ------------------------------------------------------------------------------

void TWriter::WritePropName(std::string_view name) { WriteStr(name); }

// Gives the text by which a reference is stored, or an empty string if it cannot be named.
// Components of the root, of its ancestor or of no owner use their bare name; others are qualified
// by one owner level, as in "Data1.Table1".
std::string TWriter::ReferenceName(TComponent* ref) const {
  // The root and its ancestor share one name, so a reference to the form itself compares equal on
  // both sides.
  if (ref == root_ || ref == rootAncestor_) return root_ != nullptr ? root_->GetName() : "";
  if (ref->GetName().empty()) return std::string();
  TComponent* owner = ref->GetComponentOwner();
  if (owner == nullptr || owner == root_ || owner == rootAncestor_) return ref->GetName();
  if (owner->GetName().empty()) return std::string();
  return owner->GetName() + "." + ref->GetName();
}

// Writes published properties, then defined ones, then the contents of a string list.
// WriteProperty gets the prefix as an argument, while DefineProperty and DefineBinaryProperty read
// prefix_. Both fields are put back on success and on failure, because nested objects re-enter
// this method while the outer one is still in use.
void TWriter::WriteProperties(TPersistent* instance, const std::string& prefix,
                              TPersistent* ancestor) {
  Enter();
  TPersistent* const savedAncestor = ancestor_;
  const std::string savedPrefix = prefix_;
  ancestor_ = ancestor;
  try {
    // A property without a setter could not be assigned on reading, so it is passed over.
    for (PPropInfo prop : GetPropsInOrder(instance->ClassType()))
      if (prop->HasSetter() && IsStoredProp(instance, prop))
        WriteProperty(instance, prop, prefix, ancestor);
    prefix_ = prefix;
    instance->DefineProperties(this);
    if (auto* strings = dynamic_cast<TStrings*>(instance))
      detail::DefineStringsProperty(this, strings);
  } catch (...) {
    ancestor_ = savedAncestor;
    prefix_ = savedPrefix;
    --depth_;
    throw;
  }
  ancestor_ = savedAncestor;
  prefix_ = savedPrefix;
  --depth_;
}

// Writes a property only if it differs from what a reader would already have: the ancestor's
// value, or the default when there is no ancestor.
void TWriter::WriteProperty(TPersistent* instance, PPropInfo prop, const std::string& prefix,
                            TPersistent* ancestor) {
  const TTypeInfo* type = prop->PropType;
  const std::string name = prefix + prop->Name;
  // An ancestor of a class that lacks this property has no value to compare, so the default
  // applies instead.
  if (ancestor != nullptr && !ancestor->InheritsFrom(prop->Owner)) ancestor = nullptr;
  switch (type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
    case tkInt64: {
      const int64_t v = GetOrdProp(instance, prop);
      // An ancestor's value takes precedence over the declared default: with default 8 and 10 in
      // the ancestor, an 8 must be written. With neither ancestor nor declared default, even 0 is
      // written.
      if (ancestor != nullptr ? v == GetOrdProp(ancestor, prop)
                              : prop->HasDefault && v == prop->Default)
        return;
      WritePropName(name);
      switch (type->Kind) {
        case tkChar:
          return WriteChar(static_cast<char>(v));
        case tkWChar:
          return WriteWideString(std::u16string(1, static_cast<char16_t>(v)));
        case tkEnumeration:
          // bool is an enumeration to the type information, so it has to be picked out before the
          // general case.
          if (type == TypeInfoOf<bool>()) return WriteBoolean(v != 0);
          return WriteIdent(GetEnumName(type, static_cast<int>(v)));
        case tkSet: {
          WriteValue(vaSet);
          // A set is the names of its elements closed by an empty string: bits 0 and 2 give two
          // names and a zero byte.
          for (int i = 0; i < 32; ++i)
            if ((static_cast<uint64_t>(v) >> i) & 1u)
              WriteStr(type->CompType != nullptr ? GetEnumName(type->CompType, i) : "");
          return WriteStr("");
        }
        default:
          if (const char* ident = IntToIdent(prop, v)) return WriteIdent(ident);
          return WriteInteger(v);
      }
    }
    case tkFloat: {
      const long double v = GetFloatProp(instance, prop);
      // Unlike ordinals, floats are compared with zero when there is no ancestor, and a declared
      // default is not consulted.
      if (SameFloat(v, ancestor != nullptr ? GetFloatProp(ancestor, prop) : 0.0L)) return;
      WritePropName(name);
      switch (type->FloatType) {
        case ftSingle:
          return WriteSingle(static_cast<float>(v));
        case ftCurr:
          return WriteCurrency(detail::FloatToFixed(v, true));
        default:
          // TDateTime is recognised by its type identity, as this branch covers the other float
          // types too.
          if (type == TypeInfoOf<TDateTime>()) return WriteDate(static_cast<double>(v));
          return WriteFloat(v);
      }
    }
    case tkString:
    case tkLString: {
      const std::string v = GetStrProp(instance, prop);
      if (v == (ancestor != nullptr ? GetStrProp(ancestor, prop) : std::string())) return;
      WritePropName(name);
      return WriteString(v);
    }
    case tkWString: {
      const std::u16string v = GetWideStrProp(instance, prop);
      if (v == (ancestor != nullptr ? GetWideStrProp(ancestor, prop) : std::u16string())) return;
      WritePropName(name);
      return WriteWideString(v);
    }
    case tkClass: {
      TObject* value = GetObjectProp(instance, prop);
      TObject* ancValue = ancestor != nullptr ? GetObjectProp(ancestor, prop) : nullptr;
      // Either the declared type or the actual object can make this a reference. The declared type
      // is what identifies a null one; the object covers a component held in a property of a more
      // general type.
      const bool component =
          type->ClassType != nullptr && type->ClassType->InheritsFrom(TComponent::StaticClass());
      if (component || dynamic_cast<TComponent*>(value) != nullptr) {
        auto* ref = dynamic_cast<TComponent*>(value);
        auto* ancRef = dynamic_cast<TComponent*>(ancValue);
        const std::string refName = ref != nullptr ? ReferenceName(ref) : std::string();
        // References are compared by name because the ancestor's pointer leads to its own copy of
        // the component. If the ancestor has a reference and this instance has none, nil is
        // written to clear the inherited one.
        if (ref == nullptr ? ancRef == nullptr
                           : ancRef != nullptr && SameText(refName, ReferenceName(ancRef)))
          return;
        if (ref != nullptr && refName.empty()) return;  // an unnamed component cannot be named
        WritePropName(name);
        if (ref == nullptr) return WriteValue(vaNil);
        return WriteIdent(refName);
      }
      auto* object = dynamic_cast<TPersistent*>(value);
      if (object == nullptr) return;
      if (auto* collection = dynamic_cast<TCollection*>(object)) {
        auto* ancCollection = dynamic_cast<TCollection*>(ancValue);
        // A collection is written whole or not at all: one changed item rewrites every item.
        // Without an ancestor even an empty collection is written.
        if (ancestor != nullptr && CollectionBytes(collection) == CollectionBytes(ancCollection))
          return;
        WritePropName(name);
        return WriteCollection(collection);
      }
      // The nested object gets no entry of its own; its properties appear under dotted names such
      // as "Font.Size", and nothing appears if none differ.
      return WriteProperties(object, name + ".", dynamic_cast<TPersistent*>(ancValue));
    }
    default:  // events carry no name to store; variants, records and arrays are not streamed
      return;
  }
}

// ---- Components ------------------------------------------------------------------------------

void TWriter::WriteSignature() { Write("TPF0", 4); }

// With no flags there is no prefix byte, and the class name follows directly. The child position
// is written only when its flag announces it.
void TWriter::WritePrefix(TFilerFlags flags, int childPos) {
  if (flags.Empty()) return;
  const auto b = static_cast<uint8_t>(0xF0 | flags.Bits());
  Write(&b, 1);
  if (flags.Contains(ffChildPos)) WriteInteger(childPos);
}

void TWriter::WriteRootComponent(TComponent* root) { WriteDescendent(root, nullptr); }

// The three fields must be set before WriteComponent, which derives the inherited flag from
// ancestor_. The root must not be null; the ancestor may be. The closing flush reports a failed
// write to the caller.
void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
  root_ = root;
  rootAncestor_ = ancestor;
  ancestor_ = ancestor;
  WriteSignature();
  WriteComponent(root);
  FlushBuffer();
}

void TWriter::WriteComponent(TComponent* component) {
  Enter();
  // A nested write of the same component must not clear the flag the outer write still relies on,
  // so only the call that set it removes it.
  const bool wasWriting = component->state_.Contains(csWriting);
  component->state_.Include(csWriting);
  try {
    TFilerFlags flags;
    if (dynamic_cast<TComponent*>(ancestor_) != nullptr) flags.Include(ffInherited);
    if (component->state_.Contains(csInline)) flags.Include(ffInline);
    WritePrefix(flags, 0);
    WriteClassName(component->ClassName());
    WriteStr(component->GetName());
    component->WriteState(this);
  } catch (...) {
    if (!wasWriting) component->state_.Exclude(csWriting);
    --depth_;
    throw;
  }
  if (!wasWriting) component->state_.Exclude(csWriting);
  --depth_;
}

// Both list ends are written even when children are ignored or absent, since the format expects
// the two lists in every component.
void TWriter::WriteData(TComponent* instance) {
  auto* ancestor = dynamic_cast<TComponent*>(ancestor_);
  WriteProperties(instance, std::string(), ancestor);
  WriteListEnd();
  if (!ignoreChildren_) {
    std::vector<TComponent*> children;
    // The children are gathered before the first is written, so writing one cannot disturb the
    // enumeration.
    instance->GetChildren([&](TComponent* child) { children.push_back(child); }, root_);
    TPersistent* const saved = ancestor_;
    try {
      for (TComponent* child : children) {
        TComponent* childAncestor = nullptr;
        // A child's counterpart is looked up by name, first in this component's ancestor and then
        // in the root ancestor, which covers a child that now sits under another parent. A child
        // without one gets a null ancestor_ and is written in full, without the inherited flag.
        if (ancestor != nullptr && !child->GetName().empty()) {
          childAncestor = ancestor->FindComponent(child->GetName());
          if (childAncestor == nullptr && rootAncestor_ != nullptr)
            childAncestor = rootAncestor_->FindComponent(child->GetName());
        }
        ancestor_ = childAncestor;
        WriteComponent(child);
      }
    } catch (...) {
      ancestor_ = saved;
      throw;
    }
    ancestor_ = saved;
  }
  WriteListEnd();
}

}  // namespace vcl
