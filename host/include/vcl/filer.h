// Component streaming: TFiler and its binary reader and writer of the host's component stream.
//
// The stream is the host's form format: signature "TPF0", then one component (an optional flags
// byte, class name, name, properties ended by 00, child components ended by 00). Values carry the
// TValueType tags of valuetype.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/component.h"
#include "vcl/extended.h"
#include "vcl/typinfo.h"
#include "vcl/valuetype.h"

namespace vcl {

class TStream;
class TReader;
class TWriter;
class TCollection;

namespace res {
// Message formats of the errors the component reader and writer and the text conversion raise
// (Format arguments as the placeholders show).
//@{
inline constexpr std::string_view SNestingTooDeep = "Component stream nested too deeply";
inline constexpr std::string_view SInvalidValueTag = "Invalid value type %d";
inline constexpr std::string_view SValueTagOfOtherTags =
    "Value type %d (%s) is not one of the %s tags";
inline constexpr std::string_view SValueExpected = "%s value expected";
inline constexpr std::string_view SAncestorNotFound = "Ancestor for '%s' not found";
inline constexpr std::string_view SNameTooLong = "Name '%s' is longer than 255 characters";
inline constexpr std::string_view SClassNameTooLong =
    "Class name '%s' is longer than 239 characters";
inline constexpr std::string_view SInvalidPrefix = "Invalid component flags";
inline constexpr std::string_view SFloatHasNoText =
    "Property %s holds an infinite or NaN float, which component text cannot express";
//@}
}  // namespace res

// Flags of a component header (the high nibble F0 marks the byte as flags).
enum TFilerFlag : uint8_t { ffInherited, ffChildPos, ffInline };
using TFilerFlags = TSet<TFilerFlag>;  // the flags byte of a component header, as a set

// Meaning of the tags above vaInt64: the original host's (21 = vaDouble) or that of later
// libraries writing Unicode strings (21 = UTF-16 string, 22 = unsigned 64-bit integer). A writer
// with Unicode tags writes what those libraries write: wide strings as 21, and single, double,
// currency and date values as vaExtended. The sets differ: 22 is a Unicode tag only, and a reader
// under classic tags raises EReadError naming it; vaSingle, vaCurrency and vaDate (15-17) are
// classic tags, which a writer under Unicode tags never writes but both readers accept.
enum class TValueTags : uint8_t { Classic, Unicode };
inline constexpr uint8_t vaUString = 21;  // under TValueTags::Unicode
inline constexpr uint8_t vaQWord = 22;    // under TValueTags::Unicode

// Reads a defined property's value from reader, exactly the one value the writer procedure wrote.
using TReaderProc = std::function<void(TReader* reader)>;
// Writes a defined property's value, one value of any tag (a list for several).
using TWriterProc = std::function<void(TWriter* writer)>;
// Reads or writes a binary property's block: the stream holds exactly the block, at position 0.
using TStreamProc = std::function<void(TStream* stream)>;

// Base of the component reader and writer: the stream, the root, the ancestor, and the
// definition of properties that are not published (TPersistent::DefineProperties).
class TFiler : public TObject {
  VCL_CLASS(TFiler, TObject)
 public:
  // Works on stream, which the caller owns and keeps alive (EFilerError when it is nullptr), at
  // its position; bufSize is the bytes read ahead or gathered before a write (1 when smaller).
  TFiler(TStream* stream, int bufSize);
  ~TFiler() override;

  // A property that is not published, declared from TPersistent::DefineProperties: the reader
  // calls readData when the stream holds a property of that name, the writer writes the name and
  // calls writeData when hasData. Either procedure may be empty.
  virtual void DefineProperty(const std::string& name, const TReaderProc& readData,
                              const TWriterProc& writeData, bool hasData) = 0;
  // A property stored as a counted block of bytes (vaBinary); the reader gets exactly the block.
  virtual void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;

  TStream* Stream() const noexcept { return stream_; }  // the stream read or written
  // The component that references are named from: the reader resolves names of component
  // properties in it, the writer names its components alone and others as Owner.Name.
  // ReadRootComponent and WriteDescendent set it.
  //@{
  TComponent* Root() const noexcept { return root_; }
  void SetRoot(TComponent* root) noexcept { root_ = root; }
  //@}
  // While writing a descendant: the ancestor's counterpart of the object being written.
  //@{
  TPersistent* Ancestor() const noexcept { return ancestor_; }
  void SetAncestor(TPersistent* ancestor) noexcept { ancestor_ = ancestor; }
  //@}
  // When set, the writer gives every component an empty list of children; the reader ignores it.
  //@{
  bool IgnoreChildren() const noexcept { return ignoreChildren_; }
  void SetIgnoreChildren(bool ignore) noexcept { ignoreChildren_ = ignore; }
  //@}
  // The meaning of the tags above vaInt64, classic unless set; set it before the first value.
  //@{
  TValueTags Tags() const noexcept { return tags_; }
  void SetTags(TValueTags tags) noexcept { tags_ = tags; }
  //@}

  // Deepest nesting of components, lists and collections accepted or produced.
  static constexpr int MaxNesting = 200;

 protected:
  TStream* stream_;                        // never nullptr
  int bufSize_;                            // at least 1
  TComponent* root_ = nullptr;             // Root()
  TPersistent* ancestor_ = nullptr;        // Ancestor()
  bool ignoreChildren_ = false;            // IgnoreChildren()
  TValueTags tags_ = TValueTags::Classic;  // Tags()
};

// Reads the binary component stream. Every count is checked against the bytes actually present
// before memory is committed to it; nesting deeper than MaxNesting raises EReadError. A value
// of another tag than the one asked for raises EReadError (SValueExpected), as does the end of
// the stream inside a value (SReadError).
class TReader : public TFiler {
  VCL_CLASS(TReader, TFiler)
 public:
  // Reads stream from its position: a seekable stream bufSize bytes ahead at a time, any other
  // one byte by byte, so that it is never read past what was consumed.
  TReader(TStream* stream, int bufSize);
  // Gives back to a seekable stream the bytes read ahead and not consumed.
  ~TReader() override;

  // Reads the value when name (ASCII case-insensitive) is the property being read and nothing
  // read it yet: by readData, or, for a binary property, as a vaBinary block that readData gets
  // in a memory stream. A property that no definition reads raises EReadError (SUnknownProperty).
  //@{
  void DefineProperty(const std::string& name, const TReaderProc& readData,
                      const TWriterProc& writeData, bool hasData) override;
  void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                            const TStreamProc& writeData, bool hasData) override;
  //@}

  // ---- Components
  // The component that read components are placed in (SetParentComponent); may be nullptr.
  //@{
  TComponent* Parent() const noexcept { return parent_; }
  void SetParent(TComponent* parent) noexcept { parent_ = parent; }
  //@}
  // The owner of components created while reading (the root when nullptr).
  //@{
  TComponent* Owner() const noexcept { return owner_; }
  void SetOwner(TComponent* owner) noexcept { owner_ = owner; }
  //@}

  void ReadSignature();  // EReadError (SInvalidImage) unless the stream starts with "TPF0"
  // Signature, then the root component into root (or a new instance of the stored class when
  // root is nullptr, returned to the caller who owns it); references fixed up, Loaded called.
  TComponent* ReadRootComponent(TComponent* root);
  // One component (header, properties, children) into component, or into a new one created by
  // class name with Owner(); a component created here is freed again when reading it fails.
  TComponent* ReadComponent(TComponent* component);
  // Properties and children of instance (what TComponent::ReadState calls).
  void ReadData(TComponent* instance);
  // The flags byte of a component header when the next byte is one (high nibble F0), and the
  // child position after it under ffChildPos; else flags empty and childPos 0, nothing read.
  void ReadPrefix(TFilerFlags& flags, int& childPos);

  // Tracking of component references read by name: begin, resolve (then Loaded on every
  // component read), end. Unresolvable names leave the property unchanged; a component of
  // another class than the property's raises EReadError. Begin and end nest: the outermost end
  // drops what is unresolved and takes csLoading and csReading off the components read.
  //@{
  void BeginReferences();
  void FixupReferences();
  void EndReferences();
  //@}

  // ---- Values
  // The next tag; EReadError for a byte above 22, or 22 under classic tags.
  TValueType ReadValue();
  TValueType NextValue();  // the next tag, left to be read
  bool EndOfList();        // whether the next byte is vaNull, left to be read
  // vaList and vaNull, the ends of a list.
  //@{
  void ReadListBegin();
  void ReadListEnd();
  //@}
  int32_t ReadInteger();  // any integer tag; EReadError beyond 32 bits
  int64_t ReadInt64();    // any integer tag (vaQWord's 64 bits taken as signed)
  bool ReadBoolean();     // vaTrue or vaFalse
  char ReadChar();        // an integer (its low byte) or a one-character string
  // vaExtended, vaSingle, vaDate, vaCurrency, vaDouble (classic tags) or any integer.
  long double ReadFloat();
  // value * 10000: vaCurrency as stored, any other float or integer scaled and rounded.
  int64_t ReadCurrency();
  // The name of vaIdent; "False", "True", "nil" and "Null" for those tags.
  std::string ReadIdent();
  std::string ReadStr();     // a short string: length byte and bytes
  std::string ReadString();  // any string tag; UTF-16 content converted to UTF-8
  // Any string tag; 8-bit content converted from UTF-8 (byte by byte when it is not UTF-8).
  std::u16string ReadWideString();
  // Reads past one value of any tag, lists, sets and collections whole.
  void SkipValue();
  // Raw bytes; EReadError when the stream ends first. ReadBytes commits memory only as the
  // bytes arrive.
  //@{
  void Read(void* buffer, size_t count);
  std::string ReadBytes(size_t count);
  //@}

 private:
  struct TFixup {
    TPersistent* instance;
    PPropInfo prop;
    std::string name;
    TComponent* root;
    TComponent* component;  // the component being read when the reference was met
  };
  struct TDepth {
    explicit TDepth(TReader* r) : reader(r) { reader->Enter(); }
    ~TDepth() { --reader->depth_; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
    TReader* reader;
  };

  void ReadProperty(TPersistent* instance);
  void ReadPropValue(TPersistent* instance, PPropInfo prop);
  void ReadCollection(TCollection* collection);
  void ReadDefined(TPersistent* instance, const std::string& name);
  uint8_t ReadByte();
  size_t Fill();
  void Enter();
  void Forget(TComponent* component) noexcept;
  TComponent* FindReference(TComponent* root, std::string_view name) const;
  [[noreturn]] void ValueError(std::string_view what) const;

  std::vector<uint8_t> buffer_;
  size_t bufPos_ = 0, bufEnd_ = 0;
  TComponent* parent_ = nullptr;
  TComponent* owner_ = nullptr;
  int depth_ = 0;
  int refDepth_ = 0;
  std::vector<TFixup> fixups_;
  std::vector<TComponent*> loaded_;
  // The defined property being looked for by ReadDefined.
  std::string wanted_;
  bool found_ = false;
  TComponent* current_ = nullptr;  // the component whose properties are being read
  bool seekable_ = true;
};

// Writes the binary component stream. Nesting deeper than MaxNesting and a value that its tag
// cannot hold raise EWriteError.
class TWriter : public TFiler {
  VCL_CLASS(TWriter, TFiler)
 public:
  // Writes to stream at its position, gathering bufSize bytes before each write to it.
  TWriter(TStream* stream, int bufSize);
  // Writes out what is buffered; call FlushBuffer to see a write error, the destructor drops it.
  ~TWriter() override;

  // When hasData: the name (under the path of the object being written), then the value by
  // writeData, or for a binary property what writeData put in a memory stream, as a vaBinary
  // block.
  //@{
  void DefineProperty(const std::string& name, const TReaderProc& readData,
                      const TWriterProc& writeData, bool hasData) override;
  void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                            const TStreamProc& writeData, bool hasData) override;
  //@}

  // Signature and root, then the buffer flushed; with an ancestor only what differs from it is
  // written.
  //@{
  void WriteRootComponent(TComponent* root);
  void WriteDescendent(TComponent* root, TComponent* ancestor);
  //@}
  // One component: the flags byte (ffInherited while an ancestor is set, ffInline for an inline
  // component), class name and name, then what its WriteState writes.
  void WriteComponent(TComponent* component);
  // Properties and children of instance (what TComponent::WriteState calls).
  void WriteData(TComponent* instance);
  void WriteSignature();  // the four bytes "TPF0"
  // The flags byte (nothing when flags is empty), then childPos under ffChildPos.
  void WritePrefix(TFilerFlags flags, int childPos);

  // ---- Values
  void WriteValue(TValueType value);  // the tag byte alone
  // vaList and vaNull, the ends of a list.
  //@{
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  //@}
  void WriteInteger(int64_t value);  // the smallest integer tag that holds it
  void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }  // vaTrue or vaFalse
  void WriteChar(char value) { WriteString(std::string(1, value)); }       // a one-character string
  void WriteFloat(long double value);                                      // vaExtended
  void WriteExtended(const TExtended80& value);  // vaExtended with exactly these bytes
  // vaSingle, vaDouble, vaCurrency, vaDate; vaExtended under TValueTags::Unicode.
  //@{
  void WriteSingle(float value);
  void WriteDouble(double value);
  void WriteCurrency(int64_t scaled);  // scaled is value * 10000
  void WriteDate(double value);
  //@}
  void WriteIdent(std::string_view ident);  // True, False and nil get their own tags
  // A component's class name: at most 239 characters, since a length byte of 0xF0 and more
  // would read as the flags byte that may precede it.
  void WriteClassName(std::string_view name);
  void WriteStr(std::string_view value);            // short string; EWriteError beyond 255 bytes
  void WriteString(std::string_view value);         // vaString, or vaLString beyond 255 bytes
  void WriteUTF8String(std::string_view value);     // vaUTF8String with the bytes as they are
  void WriteWideString(std::u16string_view value);  // vaWString; vaUString under Unicode tags
  // vaWString under either tags: what both read as UTF-16 text (text conversion writes it).
  void WriteWString(std::u16string_view value);
  // vaCollection, then each item's stored properties as a list (none for nullptr), then vaNull.
  void WriteCollection(TCollection* collection);
  void Write(const void* buffer, size_t count);  // raw bytes, through the buffer
  // Writes out what is buffered; the stream's EWriteError passes to the caller.
  void FlushBuffer();

 private:
  void WriteProperties(TPersistent* instance, const std::string& prefix, TPersistent* ancestor);
  void WriteProperty(TPersistent* instance, PPropInfo prop, const std::string& prefix,
                     TPersistent* ancestor);
  void WritePropName(std::string_view name);
  void WriteUtf16(std::u16string_view value, uint8_t tag);
  std::string ReferenceName(TComponent* ref) const;
  void Enter();

  std::string buffer_;
  TComponent* rootAncestor_ = nullptr;
  std::string prefix_;  // dotted path of the nested object whose properties are being defined
  int depth_ = 0;
};

// The published properties of cls in declaration order, ancestors first (the order component
// streams use; GetPropList is sorted by name).
const std::vector<PPropInfo>& GetPropsInOrder(TClass cls);

// x87 80-bit extended bytes of a long double and back (exact where long double is that format,
// through double elsewhere).
//@{
TExtended80 LongDoubleToExtended(long double value) noexcept;
long double ExtendedToLongDouble(const TExtended80& bytes) noexcept;
//@}

// UTF-16 to UTF-8 (a lone surrogate keeps its three-byte form) and back; text that is not
// UTF-8 is taken byte by byte as Latin-1.
//@{
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);
//@}

}  // namespace vcl
