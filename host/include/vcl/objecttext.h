// Conversion between the binary component stream (bare or resource-wrapped) and its text form:
//
//   object Form1: TForm1
//     Caption = 'Hello'#13#10
//     Lines.Strings = (
//       'one'
//       'two')
//     object Panel1: TPanel [0]
//     end
//   end
//
// The text is written in the layout of the original development environment (2 spaces a level,
// strings wrapped in pieces of 64 characters, apostrophes as #39, floats with 18 decimals, list
// and binary closers glued to the last line). The reader also takes the layout of later
// libraries (")" and "}" on their own line, "( )", floats in exponent form, "Name: TClass[0]").
#pragma once

#include <string>

#include "vcl/filer.h"

namespace vcl {

class TStream;

// How the conversions below write text and read or write binary.
struct TObjectTextOptions {
  std::string LineBreak = "\r\n";  // ends every line of text written
  // The meaning of the binary tags above vaInt64: how they are read from binary input, and
  // which are written to binary output (see TValueTags). Text is the same for both.
  TValueTags Tags = TValueTags::Classic;
};

// Binary component stream at input's position to text at output's position. Malformed input
// raises EReadError (EFilerError family); nothing is written then. An infinite or NaN float has
// no text that would read back as a float: it raises EWriteError naming the property. Every
// other float is written so that it reads back bit for bit (non-canonical encodings of the 80-bit
// format come back in their canonical one): the layout's 18 digits where they suffice, else up
// to 21.
void ObjectBinaryToText(TStream& input, TStream& output, const TObjectTextOptions& options = {});
// Text from input's position to its end, to a binary component stream. Malformed text raises
// EParserError ("<what> expected on line <n>"); nothing is written then. Property types are not
// known here: a string holding a #code above 127 becomes a wide string (vaWString under either
// tags, which both read as UTF-16 text), one of quoted bytes only stays an 8-bit string. Floats
// are rounded once, from the decimal digits straight to their stored format.
void ObjectTextToBinary(TStream& input, TStream& output, const TObjectTextOptions& options = {});
// The same around a resource header: its name is skipped on the way to text; on the way back it
// is the class name of the text's object in upper case.
//@{
void ObjectResourceToText(TStream& input, TStream& output, const TObjectTextOptions& options = {});
void ObjectTextToResource(TStream& input, TStream& output, const TObjectTextOptions& options = {});
//@}

}  // namespace vcl
