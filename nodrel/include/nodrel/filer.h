// TNodrelFiler: reader and writer of the tree stream format.
//
// One object over a stream the caller owns (never freed, rewound or truncated here). The
// primitives read and write at the stream's position; the object and list operations build or
// parse a whole block in memory in one pass, so that a non-seekable stream serves for
// WriteObject and ReadObject and a failed WriteObject writes nothing to the stream.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/object.h"
#include "vcl/typinfo.h"
#include "vcl/valuetype.h"

namespace vcl {
class TStream;
class TPersistent;
class TCollection;
class TStrings;
}  // namespace vcl

namespace nodrel {

class TNodrel;

// Reads and writes the tree stream format over one stream: values, object blocks (a 4-byte body
// length, then the body), property records and counted lists. Multi-byte numbers are
// little-endian. Used by one thread at a time; it takes no locks.
class TNodrelFiler : public vcl::TObject {
  VCL_CLASS(TNodrelFiler, vcl::TObject)
 public:
  // Over stream, which may be nullptr until SetStream.
  explicit TNodrelFiler(vcl::TStream* stream = nullptr) noexcept { SetStream(stream); }
  ~TNodrelFiler() override;

  // The stream read and written, not owned; setting it reads, writes and frees nothing.
  //@{
  vcl::TStream* Stream() const noexcept { return stream_; }
  void SetStream(vcl::TStream* stream) noexcept { stream_ = stream; }
  //@}
  // Raises Exception "Stream not assigned" without a stream.
  void CheckStream() const;

  // ---- Primitives (a stream must be set)
  // The stream's Seek (origin soFromBeginning, soFromCurrent or soFromEnd); the new position.
  int32_t Seek(int32_t offset, uint16_t origin);
  bool Bof();                                     // whether the position is 0
  bool Eof();                                     // whether the position is at or past the size
  void Read(void* buffer, int32_t count);         // exactly count bytes, else EReadError
  void Write(const void* buffer, int32_t count);  // exactly count bytes, else EWriteError

  // One tag byte; ReadValue does not check it.
  //@{
  void WriteValue(vcl::TValueType value);
  vcl::TValueType ReadValue();
  //@}
  vcl::TValueType NextValue();  // peeks one byte: reads it and seeks back
  // Untagged values: a character, then signed integers of 1, 2 and 4 bytes.
  //@{
  void WriteChar(char value);
  char ReadChar();
  void WriteShortInt(int8_t value);
  int8_t ReadShortInt();
  void WriteSmallInt(int16_t value);
  int16_t ReadSmallInt();
  void WriteLongInt(int32_t value);
  int32_t ReadLongInt();
  //@}
  // 10 bytes, untagged, x87 extended format.
  //@{
  void WriteFloat(long double value);
  long double ReadFloat();
  //@}
  // An 8-bit string: 00 when empty, 06 and a length byte up to 255 bytes, else 0C and a 4-byte
  // length; then the bytes. Reading any other tag raises EReadError (SInvalidPropertyValue), a
  // length beyond the input EReadError; memory grows only as the bytes arrive.
  //@{
  void WriteString(const std::string& value);
  std::string ReadString();
  //@}
  // The tags 01 and 00; nothing in the format reads them back.
  //@{
  void WriteListBegin();
  void WriteListEnd();
  //@}
  void SkipClass();  // skips an object block by its length prefix

  // ---- Objects and property records
  // The object block of instance: its stored published properties in name order, each a record
  // (name, end offset, value; a property without setter as its name alone), then its content
  // (a collection's items, a string list's lines, a node's children). Built in memory first, so
  // a failure writes nothing; one inside the properties raises ENodrelError
  // (SInvalidPropertyValue). Exception "Stream not assigned" without a stream.
  void WriteObject(vcl::TPersistent* instance);
  // One object block into instance, which exists already (the block holds no class); a body
  // length of 0 leaves it untouched. Stored names are merged with the class's: records the
  // class lacks are skipped, properties the block lacks keep their value. A failure inside the
  // properties raises ENodrelError, as does nesting beyond StreamNestingLimit; the stream then
  // stands after what was consumed and the properties read so far keep their new values.
  void ReadObject(vcl::TPersistent* instance);
  // Writes prop's name as a short string and returns it.
  std::string WritePropertyName(vcl::TPersistent* instance, vcl::PPropInfo prop);
  // The name of the named record at the position, or empty; the position is kept.
  std::string ReadPropertyName(vcl::TPersistent* instance, vcl::PPropInfo prop);
  // One property record of an object's body, whose start is position 0 of this filer's stream
  // (end offsets count from there). WriteProperty writes the end offset and value after the
  // name (nothing for a property without setter; oldMethod is not used). ReadProperty reads the
  // name and end offset (neither under oldMethod: a bare value), then the value by the
  // property's own kind; a property without setter raises EReadError (SReadOnlyProperty).
  //@{
  void WriteProperty(vcl::TPersistent* instance, vcl::PPropInfo prop, bool& oldMethod);
  void ReadProperty(vcl::TPersistent* instance, vcl::PPropInfo prop, bool& oldMethod);
  //@}
  // Reads past a named record to its end offset; an offset back into the record raises
  // ENodrelError.
  void SkipProperty();

  // ---- Lists: a 4-byte count, then the entries
  // Each item's object block, without class name; reading clears the collection and adds items
  // of its item class, inside one BeginUpdate / EndUpdate.
  //@{
  void WriteCollection(vcl::TCollection* collection);
  void ReadCollection(vcl::TCollection* collection);
  //@}
  // Each line as a string (objects attached to lines are not stored); reading replaces the
  // lines, inside one BeginUpdate / EndUpdate.
  //@{
  void WriteStrings(vcl::TStrings* strings);
  void ReadStrings(vcl::TStrings* strings);
  //@}
  void WriteNodrel(TNodrel* node);  // the child list: class name and block of each child
  // Replaces node's children by those of the child list, each created by its class name
  // (through the host's class registry) and read from its block, in one batch of reports.
  void ReadNodrel(TNodrel* node);

 private:
  vcl::TStream* stream_ = nullptr;
};

}  // namespace nodrel
