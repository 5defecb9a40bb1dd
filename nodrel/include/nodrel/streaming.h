// Moving trees to and from streams, files and the hexadecimal text form.
//
// Stream form: the object block of the node (TNodrelFiler::WriteObject), nothing around it.
// Text form: "{", the stream form as upper-case hex digits in groups of 32 bytes (each group
// preceded by CR LF when line breaks are asked for and there are at least 32 bytes), "}".
// Text files and text streams hold the text form with line breaks, then CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {
class TStream;
}

namespace nodrel {

class TNodrel;

// How many object blocks deep a read may nest (the root's block is level 1); deeper input
// raises ENodrelError. Process-wide; 0 removes the bound.
inline constexpr int kDefaultStreamNestingLimit = 100000;
// The limit in force, kDefaultStreamNestingLimit until set; a negative one is taken as 0.
//@{
int StreamNestingLimit() noexcept;
void SetStreamNestingLimit(int levels) noexcept;
//@}

// At the stream's position; afterwards the position stands just after the block. A failed
// write writes nothing. A nil stream raises Exception "Stream not assigned". Into a regular
// file at its end (a THandleStream), the form goes out in pieces as WriteCollectionToSink
// hands them on, its lengths patched in the file, and a failure cuts the file back to where
// the block began.
void WriteCollectionToStream(TNodrel* node, vcl::TStream* stream);
// Sets the node's published properties and replaces its children by those read.
void ReadCollectionFromStream(TNodrel* node, vcl::TStream* stream);

// Takes the stream form of a tree a piece at a time as WriteCollectionToSink makes it, so that
// no whole stream form need be held.
class TStreamFormSink {
 public:
  virtual ~TStreamFormSink() = default;
  // The next n bytes of the stream form, in order.
  virtual void Append(const void* bytes, size_t n) = 0;
  // Replaces n bytes (at most 4: part of a length, filled in once its block ended) at offset at
  // of the stream form, all of them among what Append already took.
  virtual void Patch(size_t at, const void* bytes, size_t n) = 0;
};
// The size of the pieces WriteCollectionToSink hands on when not told.
inline constexpr size_t kDefaultSinkWindow = size_t{4} << 20;
// Writes node's stream form into sink: a form larger than windowBytes (taken as at least
// 128 KiB) in pieces of about that size as it is made, the lengths that fall in pieces already
// handed on as patches. Appended and patched, the bytes are those WriteCollectionToStream
// writes. A failure of the tree raises as there, after sink may have taken part of the form;
// an exception from sink ends handing on, and is raised once the tree's walk is over. A nil
// node raises ENodrelError.
void WriteCollectionToSink(TNodrel* node, TStreamFormSink& sink,
                           size_t windowBytes = kDefaultSinkWindow);
// The same from the stream form held in memory (a file read or mapped whole), without copying
// it into a stream first: reads the block at the start of bytes, ignores what follows it, and
// fails as a read from a memory stream holding bytes fails. A nil node raises ENodrelError.
void ReadCollectionFromBytes(TNodrel* node, std::string_view bytes);

// The text form of the tree; a nil node raises ENodrelError, as in the loads below.
std::string SaveNodrelToText(TNodrel* node, bool lineBreaks);
// The same into text, replacing what it held. Its capacity is kept: a string saved into again
// (a tree saved over and over) neither reallocates nor faults in fresh pages.
void SaveNodrelToText(TNodrel* node, bool lineBreaks, std::string& text);
// The same at the stream's position (nothing after the "}"), encoded and written a piece at a
// time, so that no whole text is held. A nil stream raises Exception "Stream not assigned"; a
// tree that cannot be written writes nothing.
void SaveNodrelToText(TNodrel* node, bool lineBreaks, vcl::TStream* stream);
// The text form of a tree whose stream form is streamForm (what SaveNodrelToText writes for that
// tree), at the stream's position a piece at a time. A nil stream raises Exception "Stream not
// assigned".
void WriteTextForm(std::string_view streamForm, bool lineBreaks, vcl::TStream* stream);
// The part of that text which stands for the bytes [at, at + part.size()) of a stream form of
// total bytes: the "{" comes with the part at 0 and the "}" with the part that ends the bytes.
// Parts written one after the other, each at a multiple of 32 (a line of the text form), make
// the whole text; a part anywhere else raises Exception.
void WriteTextFormPart(std::string_view part, size_t at, size_t total, bool lineBreaks,
                       vcl::TStream* stream);
// Reads the text form into node as ReadCollectionFromStream does. Accepts either case, CR and LF
// anywhere, a missing "{" and anything after "}". Anything else where a digit pair or "}" should be
// (a stray character, an odd digit, no "}") raises ENodrelError.
void LoadNodrelFromText(TNodrel* node, std::string_view text);

// The file is replaced atomically: a failure leaves the old one as it was.
void SaveNodrelToFile(TNodrel* node, const std::string& fileName);
// The whole file, opened read-only with writers shut out (vcl::EFOpenError when it cannot be
// opened), read as LoadNodrelFromText reads.
void LoadNodrelFromFile(TNodrel* node, const std::string& fileName);
// The text form at the stream's position; loading takes everything up to the stream's end.
//@{
void SaveNodrelToStream(TNodrel* node, vcl::TStream* stream);
void LoadNodrelFromStream(TNodrel* node, vcl::TStream* stream);
//@}

// Gives back to the system what is kept for the next saves and loads: every kept slab of node
// memory (TNodrel::ReleaseKeptNodeMemory), and the calling thread's kept stream-writing buffer
// and the large block it kept from the last memory stream it freed. Another thread's buffer
// and block go when that thread ends or calls this itself.
void ReleaseKeptMemory() noexcept;

}  // namespace nodrel
