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

class TNodrelFiler : public vcl::TObject {
  VCL_CLASS(TNodrelFiler, vcl::TObject)
 public:
  explicit TNodrelFiler(vcl::TStream* stream = nullptr) noexcept { SetStream(stream); }
  ~TNodrelFiler() override;

  vcl::TStream* Stream() const noexcept { return stream_; }
  void SetStream(vcl::TStream* stream) noexcept { stream_ = stream; }
  // Raises Exception "Stream not assigned" without a stream.
  void CheckStream() const;

  // ---- Primitives (a stream must be set)
  int32_t Seek(int32_t offset, uint16_t origin);
  bool Bof();
  bool Eof();
  void Read(void* buffer, int32_t count);  // exactly count bytes, else EReadError
  void Write(const void* buffer, int32_t count);

  void WriteValue(vcl::TValueType value);
  vcl::TValueType ReadValue();
  vcl::TValueType NextValue();  // peeks one byte: reads it and seeks back
  void WriteChar(char value);
  char ReadChar();
  void WriteShortInt(int8_t value);
  int8_t ReadShortInt();
  void WriteSmallInt(int16_t value);
  int16_t ReadSmallInt();
  void WriteLongInt(int32_t value);
  int32_t ReadLongInt();
  void WriteFloat(long double value);  // 10 bytes, x87 extended format
  long double ReadFloat();
  void WriteString(const std::string& value);
  std::string ReadString();
  void WriteListBegin();
  void WriteListEnd();
  void SkipClass();  // skips an object block by its length prefix

  // ---- Objects and property records
  void WriteObject(vcl::TPersistent* instance);
  void ReadObject(vcl::TPersistent* instance);
  std::string WritePropertyName(vcl::TPersistent* instance, vcl::PPropInfo prop);
  // The name of the named record at the position, or empty; the position is kept.
  std::string ReadPropertyName(vcl::TPersistent* instance, vcl::PPropInfo prop);
  // End offsets count from position 0 of this filer's stream.
  void WriteProperty(vcl::TPersistent* instance, vcl::PPropInfo prop, bool& oldMethod);
  void ReadProperty(vcl::TPersistent* instance, vcl::PPropInfo prop, bool& oldMethod);
  void SkipProperty();

  // ---- Lists: a 4-byte count, then the entries
  void WriteCollection(vcl::TCollection* collection);
  void ReadCollection(vcl::TCollection* collection);
  void WriteStrings(vcl::TStrings* strings);
  void ReadStrings(vcl::TStrings* strings);
  void WriteNodrel(TNodrel* node);  // the child list: class name and block of each child
  void ReadNodrel(TNodrel* node);

 private:
  vcl::TStream* stream_ = nullptr;
};

}  // namespace nodrel
