// The host's value tags of component and tree streams (ordinals are the bytes on the stream).
#pragma once

#include <cstdint>

namespace vcl {

// The tag byte before each value of a component stream.
enum TValueType : uint8_t {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,
  vaInt64,
  // Tags of later hosts, accepted when reading component streams.
  vaUTF8String,
  vaDouble
};

}  // namespace vcl
