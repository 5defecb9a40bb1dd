// The stream, file and text entry points.
#include "nodrel/streaming.h"

#include <atomic>

#include "filer_engine.h"
#include "nodrel/filer.h"
#include "nodrel/node.h"
#include "text_decode.h"
#include "vcl/hex.h"
#include "vcl/stream.h"

namespace nodrel {

namespace {

std::atomic<int> nestingLimit{kDefaultStreamNestingLimit};

void CheckNode(const TNodrel* node) {
  if (node == nullptr) throw ENodrelError("Node not assigned");
}

void CheckStream(const vcl::TStream* stream) {
  if (stream == nullptr) throw vcl::Exception("Stream not assigned");
}

void ReadFromBytes(TNodrel* node, const uint8_t* data, size_t size) {
  detail::TSpanReader in(data, size);
  detail::TTreeReader(in, StreamNestingLimit()).ReadObject(node);
}

constexpr size_t kGroup = 32;  // bytes per line of the text form

// What ends the text in a text file or text stream.
constexpr std::string_view kFileEnd = "\r\n";

// The length of the text form of size bytes; breaks tells whether it has line breaks.
size_t TextLength(size_t size, bool breaks) noexcept {
  return 2 + 2 * size + (breaks ? 2 * ((size + kGroup - 1) / kGroup) : 0);
}

// The digits of count bytes at in, after CR LF before each group of kGroup when breaks; whole
// groups except at the end. Returns the end of what it wrote.
char* EncodeGroups(const uint8_t* in, size_t count, bool breaks, char* out) noexcept {
  if (!breaks) return vcl::EncodeHex(in, count, out);
  while (count > 0) {
    const size_t group = count < kGroup ? count : kGroup;
    out[0] = '\r';
    out[1] = '\n';
    out = vcl::EncodeHex(in, group, out + 2);
    in += group;
    count -= group;
  }
  return out;
}

// The stream form of node in the thread's scratch buffer.
void WriteTree(TNodrel* node, detail::TOutBuffer& bytes) {
  CheckNode(node);
  detail::TTreeWriter(bytes).WriteObject(node);
}

// Pieces of whole groups: 1024 groups are 67,584 characters with line breaks.
constexpr size_t kPieceBytes = 1024 * kGroup;

// The part of the text form of total bytes that stands for the count bytes at in, which stand
// at offset at (a multiple of kGroup): "{" first when at is 0, "}" last when the part ends the
// bytes. Encoded a piece at a time on the stack.
void PutTextPart(const uint8_t* in, size_t count, size_t at, size_t total, bool lineBreaks,
                 vcl::TStream* stream) {
  const bool breaks = lineBreaks && total >= kGroup;
  const bool last = at + count == total;
  char piece[2 * kPieceBytes + 2 * (kPieceBytes / kGroup) + 2];
  size_t left = count;
  char* out = piece;
  if (at == 0) *out++ = '{';
  for (;;) {
    const size_t n = left < kPieceBytes ? left : kPieceBytes;
    out = EncodeGroups(in, n, breaks, out);
    in += n;
    left -= n;
    if (left == 0 && last) *out++ = '}';
    if (out != piece)
      stream->WriteBuffer(std::string_view(piece, static_cast<size_t>(out - piece)));
    if (left == 0) break;
    out = piece;
  }
}

// The text form of size bytes, then tail, at the stream's position, encoded a piece at a time
// so that no whole text is held.
void PutText(const uint8_t* data, size_t size, bool lineBreaks, vcl::TStream* stream,
             std::string_view tail) {
  const bool breaks = lineBreaks && size >= kGroup;
  if (stream->ClassType() == vcl::TMemoryStream::StaticClass()) {
    // Grown once to the whole text rather than by halves piece by piece.
    auto* memory = static_cast<vcl::TMemoryStream*>(stream);
    const int64_t end =
        memory->GetPosition() + static_cast<int64_t>(TextLength(size, breaks) + tail.size());
    if (memory->Capacity() < end) memory->SetCapacity(end);
  }
  PutTextPart(data, size, 0, size, lineBreaks, stream);
  if (!tail.empty()) stream->WriteBuffer(tail);
}

void PutText(const detail::TOutBuffer& bytes, bool lineBreaks, vcl::TStream* stream,
             std::string_view tail) {
  PutText(bytes.Data(), bytes.Size(), lineBreaks, stream, tail);
}

const uint8_t* BytesOf(std::string_view bytes) noexcept {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

}  // namespace

int StreamNestingLimit() noexcept { return nestingLimit.load(std::memory_order_relaxed); }
void SetStreamNestingLimit(int levels) noexcept {
  nestingLimit.store(levels < 0 ? 0 : levels, std::memory_order_relaxed);
}

void WriteCollectionToStream(TNodrel* node, vcl::TStream* stream) {
  TNodrelFiler filer(stream);
  filer.WriteObject(node);
}

void WriteCollectionToSink(TNodrel* node, TStreamFormSink& sink, size_t windowBytes) {
  CheckNode(node);
  detail::WriteObjectToSink(node, sink, windowBytes);
}

void ReadCollectionFromStream(TNodrel* node, vcl::TStream* stream) {
  TNodrelFiler filer(stream);
  filer.ReadObject(node);
}

void ReadCollectionFromBytes(TNodrel* node, std::string_view bytes) {
  CheckNode(node);
  ReadFromBytes(node, BytesOf(bytes), bytes.size());
}

void SaveNodrelToText(TNodrel* node, bool lineBreaks, std::string& text) {
  detail::TScratchBuffer scratch;
  detail::TOutBuffer& bytes = *scratch;
  WriteTree(node, bytes);
  const bool breaks = lineBreaks && bytes.Size() >= kGroup;
  // Every character is written below, so a text of the same length (the tree saved again)
  // is not filled first; only growth fills.
  text.resize(TextLength(bytes.Size(), breaks));
  char* out = text.data();
  *out++ = '{';
  out = EncodeGroups(bytes.Data(), bytes.Size(), breaks, out);
  *out = '}';
}

std::string SaveNodrelToText(TNodrel* node, bool lineBreaks) {
  std::string text;
  SaveNodrelToText(node, lineBreaks, text);
  return text;
}

void SaveNodrelToText(TNodrel* node, bool lineBreaks, vcl::TStream* stream) {
  CheckNode(node);
  CheckStream(stream);
  detail::TScratchBuffer scratch;
  WriteTree(node, *scratch);
  PutText(*scratch, lineBreaks, stream, {});
}

void WriteTextForm(std::string_view streamForm, bool lineBreaks, vcl::TStream* stream) {
  CheckStream(stream);
  PutText(BytesOf(streamForm), streamForm.size(), lineBreaks, stream, {});
}

void WriteTextFormPart(std::string_view part, size_t at, size_t total, bool lineBreaks,
                       vcl::TStream* stream) {
  CheckStream(stream);
  if (at % kGroup != 0 || at > total || part.size() > total - at)
    throw vcl::Exception("Text form part out of place");
  PutTextPart(BytesOf(part), part.size(), at, total, lineBreaks, stream);
}

void LoadNodrelFromText(TNodrel* node, std::string_view text) {
  CheckNode(node);
  detail::TScratchBuffer scratch;
  detail::DecodeText(text, *scratch);
  ReadFromBytes(node, scratch->Data(), scratch->Size());
}

void SaveNodrelToFile(TNodrel* node, const std::string& fileName) {
  detail::TScratchBuffer scratch;
  WriteTree(node, *scratch);  // before the file: a tree that fails leaves no temporary
  vcl::TSaveFileStream file(fileName);
  PutText(*scratch, true, &file, kFileEnd);
  file.Commit();
}

void LoadNodrelFromFile(TNodrel* node, const std::string& fileName) {
  CheckNode(node);
  std::string text;
  {
    vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    text = vcl::ReadToEnd(file);
  }
  LoadNodrelFromText(node, text);
}

void SaveNodrelToStream(TNodrel* node, vcl::TStream* stream) {
  CheckStream(stream);
  detail::TScratchBuffer scratch;
  WriteTree(node, *scratch);
  PutText(*scratch, true, stream, kFileEnd);
}

void LoadNodrelFromStream(TNodrel* node, vcl::TStream* stream) {
  CheckNode(node);
  CheckStream(stream);
  LoadNodrelFromText(node, vcl::ReadToEnd(*stream));
}

void ReleaseKeptMemory() noexcept {
  TNodrel::ReleaseKeptNodeMemory();
  detail::TScratchBuffer::ReleaseKept();
  vcl::TMemoryStream::ReleaseKeptBlock();
}

}  // namespace nodrel
