// The component stream entry points over TStream.
#include "vcl/componentstream.h"

#include "vcl/endian.h"
#include "vcl/stream.h"

namespace vcl {

namespace {
constexpr int kBufSize = 4096;
constexpr size_t kMaxResName = 255;  // longer names are refused rather than scanned for ever
}  // namespace

void WriteComponent(TStream& stream, TComponent* component, TValueTags tags) {
  WriteDescendent(stream, component, nullptr, tags);
}

void WriteDescendent(TStream& stream, TComponent* instance, TComponent* ancestor, TValueTags tags) {
  TWriter writer(&stream, kBufSize);
  writer.SetTags(tags);
  writer.WriteDescendent(instance, ancestor);
}

TComponent* ReadComponent(TStream& stream, TComponent* instance, TValueTags tags) {
  if (instance == nullptr) throw EReadError("No component to read into");
  TReader reader(&stream, kBufSize);
  reader.SetTags(tags);
  return reader.ReadRootComponent(instance);
}

std::unique_ptr<TComponent> ReadComponent(TStream& stream, TValueTags tags) {
  TReader reader(&stream, kBufSize);
  reader.SetTags(tags);
  return std::unique_ptr<TComponent>(reader.ReadRootComponent(nullptr));
}

void WriteResHeader(TStream& stream, const std::string& resName, uint32_t dataSize) {
  if (resName.empty() || resName.size() > kMaxResName || resName.find('\0') != std::string::npos)
    throw EWriteError(Format(res::SInvalidName, QuoteInput(resName)));
  std::string head("\xFF\x0A\x00", 3);
  head += resName;
  head += '\0';
  head += "\x30\x10";
  AppendLE(head, dataSize);
  stream.WriteBuffer(head);
}

void WriteDescendentRes(TStream& stream, const std::string& resName, TComponent* instance,
                        TComponent* ancestor, TValueTags tags) {
  // Written to memory first: the header's size is then known and the target needs no seeking.
  TMemoryStream data;
  WriteDescendent(data, instance, ancestor, tags);
  if (data.GetSize() > UINT32_MAX) throw EWriteError(std::string(res::SWriteError));
  WriteResHeader(stream, resName, static_cast<uint32_t>(data.GetSize()));
  data.SaveToStream(&stream);
}

void WriteComponentRes(TStream& stream, const std::string& resName, TComponent* component,
                       TValueTags tags) {
  WriteDescendentRes(stream, resName, component, nullptr, tags);
}

std::string ReadResHeader(TStream& stream) {
  auto byte = [&stream]() {
    uint8_t b = 0;
    if (stream.Read(&b, 1) != 1) throw EInvalidImage(std::string(res::SInvalidImage));
    return b;
  };
  auto word = [&]() {
    const uint8_t b[2] = {byte(), byte()};  // a braced list reads them in order
    return LoadLE<uint16_t>(b);
  };
  // Type: an ordinal (FF + u16) that must be RT_RCDATA.
  if (byte() != 0xFF || word() != 10) throw EInvalidImage(std::string(res::SInvalidImage));
  std::string name;
  const uint8_t first = byte();
  if (first == 0xFF) {  // an ordinal name
    name = "#" + IntToStr(word());
  } else {
    for (uint8_t b = first; b != 0; b = byte()) {
      if (name.size() >= kMaxResName) throw EInvalidImage(std::string(res::SInvalidImage));
      name += static_cast<char>(b);
    }
  }
  word();                              // memory flags
  for (int i = 0; i < 4; ++i) byte();  // data size: the component stream is self-delimiting
  return name;
}

TComponent* ReadComponentRes(TStream& stream, TComponent* instance, TValueTags tags) {
  ReadResHeader(stream);
  return ReadComponent(stream, instance, tags);
}

}  // namespace vcl
