// TReader: the binary component stream into components, their properties and children.
#include <algorithm>
#include <cstring>

#include "vcl/collection.h"
#include "vcl/endian.h"
#include "vcl/filer.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/strings.h"

namespace vcl {

VCL_PUBLISHED(TReader)

namespace detail {
void DefineStringsProperty(TFiler* filer, TStrings* strings);
}

namespace {
constexpr size_t kChunk = 64 * 1024;  // growth step of long values: memory follows the input

bool IsIntTag(TValueType t) { return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64; }

// A second instance of a stored root (another window of one form class, say) is named as the
// first with "_1", "_2", ... appended, so that its owner keeps names unique.
std::string UniqueRootName(const TComponent* root, const std::string& name) {
  // Without an owner no name is taken, and a root that already bears the name itself is no clash.
  // With "Form1" and "Form1_1" held by others, "Form1" becomes "Form1_2".
  const TComponent* owner = root->GetComponentOwner();
  auto taken = [&](const std::string& n) {
    const TComponent* other = owner != nullptr ? owner->FindComponent(n) : nullptr;
    return other != nullptr && other != root;
  };
  if (!taken(name)) return name;
  for (int i = 1;; ++i) {
    std::string candidate = name + "_" + std::to_string(i);
    if (!taken(candidate)) return candidate;
  }
}

// True when destroying whole destroys c too: c is whole, or is owned by or placed in (its parent
// component, as a control in the container that destroys it) a component that goes with whole.
bool GoesWith(const TComponent* c, const TComponent* whole) {
  // The loop climbs the owners. A parent is followed by recursion only where it differs from the
  // owner, since the loop's next step visits the owner anyway.
  for (; c != nullptr; c = c->GetComponentOwner()) {
    if (c == whole) return true;
    const TComponent* parent = c->GetParentComponent();
    if (parent != nullptr && parent != c->GetComponentOwner() && GoesWith(parent, whole))
      return true;
  }
  return false;
}
}  // namespace

// A stream that refuses the trial Seek gets a one-byte buffer, so the reader takes no byte from it
// before that byte is needed.
TReader::TReader(TStream* stream, int bufSize) : TFiler(stream, bufSize) {
  // Read ahead only where the bytes not consumed can be given back.
  try {
    const int64_t pos = stream->GetPosition();
    stream->Seek(pos, soFromBeginning);
  } catch (const EStreamError&) {
    seekable_ = false;
  }
  buffer_.resize(seekable_ ? static_cast<size_t>(bufSize_) : 1);
}

// Gives the read-ahead back: with 4096 bytes buffered and 100 consumed, the stream moves back by
// 3996, so whoever reads it next starts right after the last value read here.
TReader::~TReader() {
  if (bufEnd_ > bufPos_ && seekable_) {
    try {
      stream_->Seek(-static_cast<int64_t>(bufEnd_ - bufPos_), soFromCurrent);
    } catch (...) {  // a destructor cannot report it; the position stays after the read-ahead
    }
  }
}

// The limit is tested before counting, so a refused level leaves depth_ as it was.
void TReader::Enter() {
  if (depth_ >= MaxNesting) throw EReadError(std::string(res::SNestingTooDeep));
  ++depth_;
}

// Answers how many unread bytes the buffer holds, and goes to the stream only when there are none.
// Zero means the stream has ended; each caller turns that into EReadError.
size_t TReader::Fill() {
  if (bufPos_ < bufEnd_) return bufEnd_ - bufPos_;
  const int32_t n = stream_->Read(buffer_.data(), static_cast<int32_t>(buffer_.size()));
  bufPos_ = 0;
  bufEnd_ = n > 0 ? static_cast<size_t>(n) : 0;
  return bufEnd_;
}

// Loops because a value may straddle two fills; with the one-byte buffer each turn copies a single
// byte. If the stream ends early, the bytes before the end are already consumed.
void TReader::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    if (Fill() == 0) throw EReadError(std::string(res::SReadError));
    const size_t n = std::min(count, bufEnd_ - bufPos_);
    std::memcpy(out, buffer_.data() + bufPos_, n);
    bufPos_ += n;
    out += n;
    count -= n;
  }
}

uint8_t TReader::ReadByte() {
  if (Fill() == 0) throw EReadError(std::string(res::SReadError));
  return buffer_[bufPos_++];
}

// The count often comes straight from the stream, so at most kChunk is reserved up front and the
// string grows only as bytes arrive. A huge count with little behind it ends in EReadError instead
// of a huge allocation.
std::string TReader::ReadBytes(size_t count) {
  std::string out;
  out.reserve(std::min(count, kChunk));
  while (out.size() < count) {
    if (Fill() == 0) throw EReadError(std::string(res::SReadError));
    const size_t n = std::min(count - out.size(), bufEnd_ - bufPos_);
    out.append(reinterpret_cast<const char*>(buffer_.data() + bufPos_), n);
    bufPos_ += n;
  }
  return out;
}

// Does not return: ReadInt64, ReadFloat and ReadIdent rely on that, having no return statement
// after the call.
void TReader::ValueError(std::string_view what) const {
  throw EReadError(Format(res::SValueExpected, what));
}

// ---- Values --------------------------------------------------------------------------------

// A tag of the other flavour only (22, the Unicode tags' QWord) is refused by name rather than read
// as something else. Tag 21 is in both, with a meaning each; only the flavour chosen tells them
// apart. Single, currency and date (15 to 17) read under either tags.
TValueType TReader::ReadValue() {
  const uint8_t tag = ReadByte();
  if (tag > vaQWord) throw EReadError(Format(res::SInvalidValueTag, tag));
  if (tags_ == TValueTags::Classic && tag == vaQWord)
    throw EReadError(Format(res::SValueTagOfOtherTags, tag, "vaQWord", "classic"));
  return static_cast<TValueType>(tag);
}

// Stepping back works even with the one-byte buffer, because Fill replaces the contents only
// before a byte is read, never after. The tag is therefore still there for the next ReadByte.
TValueType TReader::NextValue() {
  const TValueType t = ReadValue();
  --bufPos_;  // ReadValue consumed exactly one buffered byte
  return t;
}

// Compares the raw byte instead of calling NextValue: in a property list the next byte is the
// length of a name, not a tag, and a length above vaQWord would be refused as an invalid tag.
bool TReader::EndOfList() {
  if (Fill() == 0) throw EReadError(std::string(res::SReadError));
  return buffer_[bufPos_] == vaNull;
}

void TReader::ReadListBegin() {
  if (ReadValue() != vaList) ValueError("List");
}

void TReader::ReadListEnd() {
  if (ReadValue() != vaNull) ValueError("List end");
}

// Takes whichever integer width is stored and sign-extends it, so an Int8 byte 0xFF reads as -1.
int64_t TReader::ReadInt64() {
  uint8_t b[8];
  switch (static_cast<uint8_t>(ReadValue())) {
    case vaInt8:
      Read(b, 1);
      return static_cast<int8_t>(b[0]);
    case vaInt16:
      Read(b, 2);
      return LoadLE<int16_t>(b);
    case vaInt32:
      Read(b, 4);
      return LoadLE<int32_t>(b);
    case vaInt64:
      Read(b, 8);
      return LoadLE<int64_t>(b);
    // Values above the int64 maximum keep their bits and come out negative: all 64 bits set gives
    // -1.
    case vaQWord:  // only reachable under TValueTags::Unicode
      Read(b, 8);
      return static_cast<int64_t>(LoadLE<uint64_t>(b));
    default:
      ValueError("Integer");
  }
}

// The value is consumed before its range is checked, so an out-of-range one is already gone from
// the stream when this throws.
int32_t TReader::ReadInteger() {
  const int64_t v = ReadInt64();
  if (v < INT32_MIN || v > INT32_MAX) throw EReadError(std::string(res::SInvalidPropertyValue));
  return static_cast<int32_t>(v);
}

bool TReader::ReadBoolean() {
  const TValueType t = ReadValue();
  if (t != vaTrue && t != vaFalse) ValueError("Boolean");
  return t == vaTrue;
}

// Takes a character code or a string of exactly one byte. ReadString turns wide text into UTF-8,
// where a character beyond ASCII needs two bytes or more, so such a one is refused.
char TReader::ReadChar() {
  if (IsIntTag(NextValue())) return static_cast<char>(ReadInt64());
  const std::string s = ReadString();
  if (s.size() != 1) ValueError("Char");
  return s[0];
}

// Only peeks at the tag, since the integer cases leave it for ReadInt64 to read; the
// floating-point cases must consume it themselves before their bytes.
long double TReader::ReadFloat() {
  uint8_t b[10];
  switch (static_cast<uint8_t>(NextValue())) {
    case vaExtended: {
      ReadValue();
      TExtended80 e;
      Read(e.data(), e.size());
      return ExtendedToLongDouble(e);
    }
    case vaSingle:
      ReadValue();
      Read(b, 4);
      return LoadLE<float>(b);
    case vaDate:
      ReadValue();
      Read(b, 8);
      return LoadLE<double>(b);
    // Currency is stored as an integer count of ten-thousandths: 123456 reads as 12.3456.
    case vaCurrency:
      ReadValue();
      Read(b, 8);
      return static_cast<long double>(LoadLE<int64_t>(b)) / 10000.0L;
    case vaDouble:
      // Under Unicode tags this tag introduces a UTF-16 string, so it falls through to the error.
      if (tags_ == TValueTags::Classic) {
        ReadValue();
        Read(b, 8);
        return LoadLE<double>(b);
      }
      break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      return static_cast<long double>(ReadInt64());
    default:
      break;
  }
  ValueError("Float");
}

// The result counts ten-thousandths, 1.50 being 15000. A stored currency is returned as it stands,
// without a trip through floating point; any other number goes through ReadFloat and is converted.
int64_t TReader::ReadCurrency() {
  if (NextValue() == vaCurrency) {
    ReadValue();
    uint8_t b[8];
    Read(b, 8);
    return LoadLE<int64_t>(b);
  }
  return detail::FloatToFixed(ReadFloat(), true);
}

// Some words have a tag of their own in place of text. They are spelled out here so that callers
// can look them up as enumeration names or, for methods, compare with exactly "nil".
std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent:
      return ReadStr();
    case vaFalse:
      return "False";
    case vaTrue:
      return "True";
    case vaNil:
      return "nil";
    case vaNull:
      return "Null";
    default:
      ValueError("Identifier");
  }
}

// One length byte and no tag, so at most 255 bytes. Names are stored this way, and an empty one
// ends a set.
std::string TReader::ReadStr() { return ReadBytes(ReadByte()); }

// Short strings carry a one-byte length, long ones four bytes. Everything else goes to
// ReadWideString, which reads wide text or throws; it sends back only the three tags handled here,
// so the two cannot call each other forever.
std::string TReader::ReadString() {
  const TValueType t = NextValue();
  if (t == vaString) {
    ReadValue();
    return ReadStr();
  }
  if (t == vaLString || t == vaUTF8String) {
    ReadValue();
    uint8_t b[4];
    Read(b, 4);
    return ReadBytes(LoadLE<uint32_t>(b));
  }
  return WideToUtf8(ReadWideString());
}

std::u16string TReader::ReadWideString() {
  const TValueType t = NextValue();
  const bool wide = t == vaWString || (t == vaDouble && tags_ == TValueTags::Unicode);
  if (!wide) {
    if (t != vaString && t != vaLString && t != vaUTF8String) ValueError("String");
    return Utf8ToWide(ReadString());
  }
  ReadValue();
  uint8_t b[4];
  Read(b, 4);
  // The stored length counts UTF-16 units, two bytes each. It is widened before doubling, so that
  // the product cannot wrap where size_t has 64 bits.
  const std::string bytes = ReadBytes(static_cast<size_t>(LoadLE<uint32_t>(b)) * 2);
  // Units are assembled one by one from little-endian bytes, which gives the same text on a host
  // of either byte order.
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(LoadLE<uint16_t>(bytes.data() + 2 * i));
  return out;
}

// Consumes exactly one value with all that is nested in it. The tag is only peeked at, because the
// typed readers called here read it themselves; where none is called, ReadValue must take it
// first.
void TReader::SkipValue() {
  TDepth depth(this);
  uint8_t b[4];
  switch (static_cast<uint8_t>(NextValue())) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      ReadValue();
      return;
    case vaList:
      ReadValue();
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
    case vaQWord:
      ReadInt64();
      return;
    case vaExtended:
    case vaSingle:
    case vaDate:
    case vaCurrency:
      ReadFloat();
      return;
    case vaString:
    case vaLString:
    case vaUTF8String:
    case vaWString:
      ReadWideString();
      return;
    case vaDouble:  // a double or, under Unicode tags, a UTF-16 string
      if (tags_ == TValueTags::Unicode)
        ReadWideString();
      else
        ReadFloat();
      return;
    case vaIdent:
      ReadValue();
      ReadStr();
      return;
    case vaBinary:
      ReadValue();
      Read(b, 4);
      ReadBytes(LoadLE<uint32_t>(b));
      return;
    case vaSet:
      ReadValue();
      // A set is a run of names closed by an empty one, with no count in front.
      while (!ReadStr().empty()) {
      }
      return;
    case vaCollection:
      ReadValue();
      while (!EndOfList()) {
        // An item may start with an integer, its order; then comes its property list as name and
        // value pairs.
        if (IsIntTag(NextValue())) ReadInt64();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
    default:
      ValueError("Value");
  }
}

// ---- Defined properties ----------------------------------------------------------------------

void TReader::DefineProperty(const std::string& name, const TReaderProc& readData,
                             const TWriterProc& /*writeData*/, bool /*hasData*/) {
  // An object's DefineProperties offers its properties one after another. Only the first whose
  // name matches wanted_ reads anything; the others must return without touching the stream, which
  // stands at that one value.
  if (found_ || !readData || !SameText(name, wanted_)) return;
  found_ = true;
  readData(this);
}

void TReader::DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                                   const TStreamProc& /*writeData*/, bool /*hasData*/) {
  if (found_ || !readData || !SameText(name, wanted_)) return;
  found_ = true;
  if (ReadValue() != vaBinary) ValueError("Binary");
  uint8_t b[4];
  Read(b, 4);
  // The whole block is taken out before the callback runs. However little or much readData reads
  // of its own stream, this reader already stands behind the block.
  const std::string bytes = ReadBytes(LoadLE<uint32_t>(b));
  TMemoryStream block;
  block.WriteBuffer(bytes);
  // Writing left the position at the end; the callback has to start at the first byte.
  block.SetPosition(0);
  readData(&block);
}

void TReader::ReadDefined(TPersistent* instance, const std::string& name) {
  // A callback may read further properties and so come back here. The outer name and result are
  // kept aside and put back, or the outer search would go on with the inner name.
  const std::string savedName = wanted_;
  const bool savedFound = found_;
  wanted_ = name;
  found_ = false;
  instance->DefineProperties(this);
  // The fallback for string lists runs only when the object's own DefineProperties did not take
  // the name, so a class can override how it is read.
  if (!found_)
    if (auto* strings = dynamic_cast<TStrings*>(instance))
      detail::DefineStringsProperty(this, strings);
  const bool found = found_;
  wanted_ = savedName;
  found_ = savedFound;
  if (!found) throw EReadError(Format(res::SUnknownProperty, QuoteInput(name)));
}

// ---- Properties ------------------------------------------------------------------------------

void TReader::ReadProperty(TPersistent* instance) {
  const std::string path = ReadStr();
  if (path.empty()) ValueError("Property name");
  TPersistent* target = instance;
  size_t start = 0;
  // Walks a dotted path to the object that holds the property. For "Font.Color" the dot is at 4:
  // "Font" must be a class property with a persistent object in it, start becomes 5, and "Color"
  // is looked up on that object.
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
    PPropInfo prop = GetPropInfo(target, std::string_view(path).substr(start, dot - start));
    TObject* sub =
        prop != nullptr && prop->PropType->Kind == tkClass ? GetObjectProp(target, prop) : nullptr;
    auto* next = dynamic_cast<TPersistent*>(sub);
    if (next == nullptr) throw EReadError(Format(res::SUnknownProperty, QuoteInput(path)));
    target = next;
    start = dot + 1;
  }
  const std::string name = path.substr(start);
  PPropInfo prop = GetPropInfo(target, name);
  // A class property counts even without a setter, since a collection is filled in place and not
  // assigned. A name that is unknown or cannot be written is tried as a defined property.
  if (prop != nullptr && (prop->HasSetter() || prop->PropType->Kind == tkClass))
    ReadPropValue(target, prop);
  else
    ReadDefined(target, name);
}

void TReader::ReadPropValue(TPersistent* instance, PPropInfo prop) {
  const TTypeInfo* type = prop->PropType;
  switch (type->Kind) {
    case tkInteger:
    case tkInt64: {
      // Properties with named constants may be stored by name or by number. NextValue leaves the
      // tag in place, so either reader finds it.
      if (prop->Idents.empty() || NextValue() != vaIdent)
        return SetOrdProp(instance, prop, ReadInt64());
      int64_t v = 0;
      if (!IdentToInt(prop, ReadIdent(), v))
        throw EReadError(std::string(res::SInvalidPropertyValue));
      return SetOrdProp(instance, prop, v);
    }
    case tkChar:
      // The cast to an unsigned byte keeps codes above 127 positive: 0xE9 is set as 233, not -23.
      SetOrdProp(instance, prop, static_cast<uint8_t>(ReadChar()));
      return;
    case tkWChar: {
      if (IsIntTag(NextValue())) return SetOrdProp(instance, prop, ReadInt64());
      const std::u16string s = ReadWideString();
      // A character outside the basic plane takes two UTF-16 units and does not fit a wide
      // character property.
      if (s.size() != 1) ValueError("Char");
      return SetOrdProp(instance, prop, s[0]);
    }
    case tkEnumeration: {
      // A Boolean normally comes as a tag of its own, but one stored as an identifier is looked up
      // by name like other enumerations.
      if (type == TypeInfoOf<bool>() && NextValue() != vaIdent)
        return SetOrdProp(instance, prop, ReadBoolean() ? 1 : 0);
      const int v = GetEnumValue(type, ReadIdent());
      if (v < 0) throw EReadError(std::string(res::SInvalidPropertyValue));
      return SetOrdProp(instance, prop, v);
    }
    case tkSet: {
      if (ReadValue() != vaSet) ValueError("Set");
      uint32_t bits = 0;
      for (std::string m = ReadStr(); !m.empty(); m = ReadStr()) {
        // Without a component type v stays -1, so any member is refused while an empty set still
        // passes. Ordinals are limited to 31, the highest bit of the mask; members 0 and 3 give 1
        // | 8 = 9.
        const int v = type->CompType != nullptr ? GetEnumValue(type->CompType, m) : -1;
        if (v < 0 || v > 31) throw EReadError(std::string(res::SInvalidPropertyValue));
        bits |= 1u << v;
      }
      return SetOrdProp(instance, prop, bits);
    }
    case tkFloat:
      if (type->FloatType == ftCurr)
        return SetFloatProp(instance, prop, static_cast<long double>(ReadCurrency()) / 10000.0L);
      return SetFloatProp(instance, prop, ReadFloat());
    case tkString:
    case tkLString:
      return SetStrProp(instance, prop, ReadString());
    case tkWString:
      return SetWideStrProp(instance, prop, ReadWideString());
    case tkClass: {
      const TValueType t = NextValue();
      // The collection must already exist in the instance: it is refilled, not created or
      // replaced.
      if (t == vaCollection) {
        ReadValue();
        auto* collection = dynamic_cast<TCollection*>(GetObjectProp(instance, prop));
        if (collection == nullptr) throw EReadError(std::string(res::SInvalidPropertyValue));
        return ReadCollection(collection);
      }
      const bool component =
          type->ClassType != nullptr && type->ClassType->InheritsFrom(TComponent::StaticClass());
      if (t == vaNil && component) {
        ReadValue();
        return SetObjectProp(instance, prop, nullptr);
      }
      if (t == vaIdent && component) {
        // The component named may come later in the stream, so the reference is only noted. root_
        // is where FixupReferences will search, and current_ lets Forget drop the entry if that
        // component is destroyed first.
        fixups_.push_back({instance, prop, ReadIdent(), root_, current_});
        return;
      }
      throw EReadError(std::string(res::SInvalidPropertyValue));
    }
    case tkMethod: {
      const std::string method = ReadIdent();
      // Tested before root_, so that clearing a handler works without a root; binding a named
      // method needs one to find it on.
      if (method == "nil") return SetMethodProp(instance, prop, std::any());
      if (root_ == nullptr)
        throw EMethodNotFound(Format(res::SUnknownProperty, QuoteInput(method)));
      return BindMethodProp(instance, prop, root_, method);
    }
    default:
      throw EReadError(std::string(res::SInvalidPropertyValue));
  }
}

void TReader::ReadCollection(TCollection* collection) {
  TDepth depth(this);
  // Each BeginUpdate must be met by one EndUpdate, on the error path too. Clear comes first, so
  // stored items replace the present ones and are not added to them.
  collection->BeginUpdate();
  try {
    collection->Clear();
    while (!EndOfList()) {
      if (IsIntTag(NextValue())) ReadInt64();  // an item's stored order: not kept
      ReadListBegin();
      TCollectionItem* item = collection->Add();
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    collection->EndUpdate();
    throw;
  }
  collection->EndUpdate();
}

// ---- Components ------------------------------------------------------------------------------

void TReader::ReadSignature() {
  char sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, "TPF0", 4) != 0) throw EReadError(std::string(res::SInvalidImage));
}

// The prefix is optional. A byte with high half 0xF is one and is consumed; any other is left,
// being the length of the class name that follows. A stored class name must therefore be shorter
// than 240 bytes.
void TReader::ReadPrefix(TFilerFlags& flags, int& childPos) {
  flags = TFilerFlags();
  childPos = 0;
  if (Fill() == 0) throw EReadError(std::string(res::SReadError));
  const uint8_t b = buffer_[bufPos_];
  if ((b & 0xF0) != 0xF0) return;
  ++bufPos_;
  flags = TFilerFlags(TSet<TFilerFlag>::FromBits(b & 0x07u));
  if (flags.Contains(ffChildPos)) childPos = ReadInteger();
}

// Must run before the component is destroyed, as GoesWith walks live owners and parents. It leaves
// no entry in loaded_ or fixups_ for a component that goes with this one.
void TReader::Forget(TComponent* component) noexcept {
  std::erase_if(loaded_, [&](TComponent* c) { return GoesWith(c, component); });
  std::erase_if(fixups_, [&](const TFixup& f) { return GoesWith(f.component, component); });
}

// With null, an inherited entry is looked up by name in the owner and any other is created. The
// class name is read in every case, as it stands in the stream, but used only for creation.
TComponent* TReader::ReadComponent(TComponent* component) {
  TDepth depth(this);
  TFilerFlags flags;
  int childPos = 0;
  ReadPrefix(flags, childPos);
  const std::string className = ReadStr();
  const std::string name = ReadStr();
  TComponent* result = component;
  bool created = false;
  if (result == nullptr) {
    TComponent* owner = owner_ != nullptr ? owner_ : root_;
    if (flags.Contains(ffInherited)) {
      result = owner != nullptr ? owner->FindComponent(name) : nullptr;
      if (result == nullptr) throw EReadError(Format(res::SAncestorNotFound, QuoteInput(name)));
    } else {
      result = CreateOwnedInstance<TComponent>(FindClass(className), owner);
      created = true;
    }
  } else if (root_ == nullptr) {
    // The first component handed in from outside becomes the root that references and method names
    // are resolved against.
    root_ = result;
  }
  try {
    // Set before any property is read, so that setters can tell loading from ordinary changes.
    result->state_.Include(csLoading);
    result->state_.Include(csReading);
    if (flags.Contains(ffInline)) result->state_.Include(csInline);
    if (created || (!name.empty() && !flags.Contains(ffInherited))) result->SetName(name);
    // Listed once however often it is read, so that Loaded is not called twice for it.
    if (std::find(loaded_.begin(), loaded_.end(), result) == loaded_.end())
      loaded_.push_back(result);
    result->ReadState(this);
    if (flags.Contains(ffChildPos) && parent_ != nullptr) parent_->SetChildOrder(result, childPos);
  } catch (...) {
    // Only a component made here is destroyed; one passed in or found belongs to somebody else.
    // Forget has to come first, while the object still exists.
    if (created) {
      Forget(result);
      delete result;
    }
    throw;
  }
  return result;
}

// Reads two lists in a row, properties and then children, each closed by its own end mark.
// current_, parent_ and owner_ are put back on every way out, so that the next sibling gets the
// enclosing component's values.
void TReader::ReadData(TComponent* instance) {
  TDepth depth(this);
  TComponent* const savedCurrent = current_;
  current_ = instance;
  try {
    while (!EndOfList()) ReadProperty(instance);
  } catch (...) {
    current_ = savedCurrent;
    throw;
  }
  current_ = savedCurrent;
  ReadListEnd();
  TComponent* const savedParent = parent_;
  TComponent* const savedOwner = owner_;
  parent_ = instance->GetChildParent();
  owner_ = instance->GetChildOwner();
  // If the instance names no owner for its children, an inline component owns them itself, which
  // keeps their names apart from the root's; otherwise the root does.
  if (owner_ == nullptr) owner_ = instance->ComponentState().Contains(csInline) ? instance : root_;
  try {
    while (!EndOfList()) ReadComponent(nullptr);
    ReadListEnd();
  } catch (...) {
    parent_ = savedParent;
    owner_ = savedOwner;
    throw;
  }
  parent_ = savedParent;
  owner_ = savedOwner;
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  // Holds a root created here until all has succeeded. On failure it is destroyed only after the
  // handler, when Forget and EndReferences are done with it; a root passed in stays with the
  // caller.
  std::unique_ptr<TComponent> made;
  BeginReferences();
  try {
    ReadSignature();
    TFilerFlags flags;
    int childPos = 0;
    ReadPrefix(flags, childPos);
    const std::string className = ReadStr();
    const std::string name = ReadStr();
    if (root == nullptr) {
      made = CreateInstance<TComponent>(FindClass(className), nullptr);
      root = made.get();
    }
    root_ = root;
    if (owner_ == nullptr) owner_ = root;
    root->state_.Include(csLoading);
    root->state_.Include(csReading);
    if (!name.empty()) root->SetName(UniqueRootName(root, name));
    if (std::find(loaded_.begin(), loaded_.end(), root) == loaded_.end()) loaded_.push_back(root);
    root->ReadState(this);
    // Runs once the whole tree is read, when every component that a reference may name exists.
    FixupReferences();
  } catch (...) {
    if (made) Forget(made.get());
    EndReferences();
    throw;
  }
  EndReferences();
  (void)made.release();
  return root;
}

// ---- References ------------------------------------------------------------------------------

void TReader::BeginReferences() { ++refDepth_; }

// Only the outermost call cleans up. After a successful FixupReferences the list is already empty;
// after a failure the loading flags are cleared here without calling Loaded.
void TReader::EndReferences() {
  if (refDepth_ > 0) --refDepth_;
  if (refDepth_ > 0) return;
  for (TComponent* c : loaded_) {
    c->state_.Exclude(csLoading);
    c->state_.Exclude(csReading);
  }
  loaded_.clear();
  fixups_.clear();
}

TComponent* TReader::FindReference(TComponent* root, std::string_view name) const {
  if (root == nullptr) return nullptr;
  TComponent* found = nullptr;
  size_t start = 0;
  bool first = true;
  // For "Frame1.Edit1" the first part is sought among the root's components, then as the root's
  // own name, and "Edit1" inside what was found. After the last part start is size + 1, which ends
  // the loop.
  while (start <= name.size()) {
    const size_t dot = std::min(name.find('.', start), name.size());
    const std::string_view part = name.substr(start, dot - start);
    if (first) {
      found = root->FindComponent(part);
      if (found == nullptr && SameText(root->GetName(), part)) found = root;
      first = false;
    } else {
      found = found->FindComponent(part);
    }
    if (found == nullptr) return nullptr;
    start = dot + 1;
  }
  return found;
}

void TReader::FixupReferences() {
  // Setters and Loaded may run code that reads more components. Taking the lists out first lets
  // such code add to fixups_ and loaded_ without disturbing these loops.
  std::vector<TFixup> pending;
  pending.swap(fixups_);
  for (const TFixup& f : pending) {
    TComponent* target = FindReference(f.root, f.name);
    // A name that is not found is no error: the property keeps the value it has.
    if (target == nullptr) continue;
    TClass want = f.prop->PropType->ClassType;
    if (want != nullptr && !target->InheritsFrom(want))
      throw EReadError(std::string(res::SInvalidPropertyValue));
    SetObjectProp(f.instance, f.prop, target);
  }
  std::vector<TComponent*> loaded;
  loaded.swap(loaded_);
  // Loaded is called after all references are set, in the order of reading, so a component comes
  // before its children. The flags are cleared afterwards whether or not Loaded did so.
  for (TComponent* c : loaded) {
    if (c->state_.Contains(csLoading)) c->Loaded();
    c->state_.Exclude(csLoading);
    c->state_.Exclude(csReading);
  }
}

}  // namespace vcl
