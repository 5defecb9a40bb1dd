// The stream, file and text entry points.
#include "nodrel/streaming.h"

#include <atomic>

#include "filer_engine.h"
#include "nodrel/filer.h"
#include "nodrel/node.h"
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

// Decodes the text form; line breaks vanish wherever they are, also inside a pair.
void DecodeText(std::string_view text, detail::TOutBuffer& out) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  auto next = [&]() -> int {
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    return p < end ? static_cast<unsigned char>(*p) : -1;
  };
  auto fail = [&](int c) {
    if (c < 0) throw ENodrelError("Tree text has no closing '}'");
    if (c == '}') throw ENodrelError("Tree text has an odd number of hex digits");
    throw ENodrelError(vcl::Format("Tree text has an invalid character at offset %d", p - begin));
  };
  if (next() < 0) throw ENodrelError("Tree text is empty");
  if (next() == '{') ++p;
  out.Reserve(text.size() / 2);
  for (;;) {
    // Runs of digit pairs go straight through; breaks, odd cases and the end take the slow path.
    const char* run = vcl::DecodeHexRun(p, end, out.Tail());
    out.Advance(static_cast<size_t>(run - p) / 2);
    p = run;
    int c = next();
    if (c == '}') return;
    const int hi = c < 0 ? -1 : vcl::HexDigitValue(static_cast<char>(c));
    if (hi < 0) fail(c);
    ++p;
    c = next();
    const int lo = c < 0 ? -1 : vcl::HexDigitValue(static_cast<char>(c));
    if (lo < 0) fail(c);
    ++p;
    out.PutByte(static_cast<uint8_t>(hi << 4 | lo));
  }
}

void ReadFromBytes(TNodrel* node, const detail::TOutBuffer& bytes) {
  detail::TSpanReader in(bytes.Data(), bytes.Size());
  detail::TTreeReader(in, StreamNestingLimit()).ReadObject(node);
}

// What a text file or text stream holds.
std::string TextFileImage(TNodrel* node) {
  std::string text = SaveNodrelToText(node, true);
  text += "\r\n";
  return text;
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

void ReadCollectionFromStream(TNodrel* node, vcl::TStream* stream) {
  TNodrelFiler filer(stream);
  filer.ReadObject(node);
}

std::string SaveNodrelToText(TNodrel* node, bool lineBreaks) {
  CheckNode(node);
  detail::TScratchBuffer scratch;
  detail::TOutBuffer& bytes = *scratch;
  detail::TTreeWriter(bytes).WriteObject(node);
  const size_t size = bytes.Size();
  const bool breaks = lineBreaks && size >= 32;
  const size_t groups = (size + 31) / 32;
  std::string text(2 + 2 * size + (breaks ? 2 * groups : 0), '\0');
  char* out = text.data();
  *out++ = '{';
  const uint8_t* in = bytes.Data();
  for (size_t left = size; left > 0;) {
    if (breaks) {
      *out++ = '\r';
      *out++ = '\n';
    }
    const size_t group = left < 32 ? left : 32;
    out = vcl::EncodeHex(in, group, out);
    in += group;
    left -= group;
  }
  *out = '}';
  return text;
}

void LoadNodrelFromText(TNodrel* node, std::string_view text) {
  CheckNode(node);
  detail::TOutBuffer bytes;
  DecodeText(text, bytes);
  ReadFromBytes(node, bytes);
}

void SaveNodrelToFile(TNodrel* node, const std::string& fileName) {
  const std::string image = TextFileImage(node);
  vcl::TSaveFileStream file(fileName);
  file.WriteBuffer(image);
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
  const std::string image = TextFileImage(node);
  stream->WriteBuffer(image);
}

void LoadNodrelFromStream(TNodrel* node, vcl::TStream* stream) {
  CheckNode(node);
  CheckStream(stream);
  LoadNodrelFromText(node, vcl::ReadToEnd(*stream));
}

}  // namespace nodrel
