// Helpers shared by the stream format tests: byte literals, hex dumps, write and read helpers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "nodrel/filer.h"
#include "vcl/hex.h"
#include "vcl/persistent.h"
#include "vcl/stream.h"

namespace filertest {

// Each value is cut to its low byte, and a 0 is kept as an ordinary byte instead of ending the
// string.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// "06 02 61 62": failures print the bytes, not raw characters.
inline std::string Hex(std::string_view bytes) {
  std::string s;
  for (const char& c : bytes) {
    if (!s.empty()) s += ' ';
    vcl::BinToHex(&c, 1, s);
  }
  return s;
}

// Four bytes, lowest first, with no type byte in front: 258 gives 02 01 00 00 and -2 gives FE FF
// FF FF.
inline std::string LongInt(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24)});
}

// The length has a single byte, so s may hold at most 255 characters; 256 would be written as
// length 0.
inline std::string ShortString(std::string_view s) {
  return Bytes({6, static_cast<int>(s.size())}) + std::string(s);
}

inline std::string WriteBlock(vcl::TPersistent* obj) {
  vcl::TMemoryStream stream;
  nodrel::TNodrelFiler(&stream).WriteObject(obj);
  return std::string(stream.View());
}

inline void ReadBlock(vcl::TPersistent* obj, std::string_view bytes) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(bytes);
  // Writing leaves the position behind the last byte, so without this the filer would start
  // reading at the end.
  stream.SetPosition(0);
  nodrel::TNodrelFiler(&stream).ReadObject(obj);
}

}  // namespace filertest
