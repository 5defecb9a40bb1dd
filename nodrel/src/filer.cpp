// TNodrelFiler: the primitives go straight to the stream; objects and lists run the one-pass
// writer into a private buffer (copied to the stream once) and the reader over the stream's
// bytes (in place for a memory stream, else over a private copy of just what is needed).
#include "nodrel/filer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "filer_engine.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/collection.h"
#include "vcl/persistent.h"
#include "vcl/stream.h"
#include "vcl/strings.h"

VCL_PUBLISHED(nodrel::TNodrelFiler)

namespace nodrel {

namespace {

// From this size a fresh memory stream takes the writer's buffer over (see WriteObject); the
// host keeps a freed stream's block for the thread's next stream from the same size.
constexpr size_t kHandOverBytes = size_t{8} << 20;

// The bytes from the stream's position to its end: in place for a memory stream, else read
// into a buffer. Done() puts the stream's position after what was consumed (seeking back over
// the rest it read ahead, which needs a seekable stream).
class TStreamSpan {
 public:
  explicit TStreamSpan(vcl::TStream* stream) : stream_(stream), origin_(stream->GetPosition()) {
    if (auto* memory = dynamic_cast<vcl::TMemoryStream*>(stream)) {
      const int64_t size = memory->GetSize();
      const int64_t pos = std::clamp<int64_t>(origin_, 0, size);
      data_ = static_cast<const uint8_t*>(memory->Memory()) + pos;
      size_ = static_cast<size_t>(size - pos);
      inPlace_ = true;
    } else {
      uint8_t chunk[65536];
      for (int32_t got; (got = stream->Read(chunk, sizeof chunk)) > 0;)
        copy_.Put(chunk, static_cast<size_t>(got));
      data_ = copy_.Data();
      size_ = copy_.Size();
    }
  }
  const uint8_t* Data() const noexcept { return data_; }
  size_t Size() const noexcept { return size_; }
  int64_t Origin() const noexcept { return origin_; }
  void Done(size_t consumed) {
    if (inPlace_ || consumed != size_)
      stream_->SetPosition(origin_ + static_cast<int64_t>(consumed));
  }

 private:
  vcl::TStream* stream_;
  int64_t origin_;
  detail::TOutBuffer copy_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool inPlace_ = false;
};

// Reads exactly count bytes of a stream that may not seek, growing the buffer only as the data
// arrives, so a length prefix larger than the input never allocates beyond what was delivered.
void ReadExactly(vcl::TStream* stream, size_t count, detail::TOutBuffer& out) {
  const size_t start = out.Size();
  while (count > 0) {
    // At most as much again as has arrived (64 KiB to begin with) is reserved ahead.
    const size_t arrived = out.Size() - start;
    const size_t want = std::min({count, std::max(arrived, size_t{65536}), size_t{1} << 30});
    out.Reserve(want);
    const int32_t got = stream->Read(out.Tail(), static_cast<int32_t>(want));
    if (got <= 0) detail::RaiseShortRead();
    out.Advance(static_cast<size_t>(got));
    count -= static_cast<size_t>(got);
  }
}

// Reads the parts of a property record from a stream in sequence, each exactly its bytes as its
// lengths and counts say, into one buffer that the tree reader then reads like any other.
class TRecordCopy {
 public:
  explicit TRecordCopy(vcl::TStream* stream) : stream_(stream) {}

  uint8_t Byte() {
    ReadExactly(stream_, 1, out_);
    return out_.Data()[out_.Size() - 1];
  }
  int32_t Long() {
    ReadExactly(stream_, 4, out_);
    return vcl::LoadLE<int32_t>(out_.Data() + out_.Size() - 4);
  }
  void Bytes(int64_t n) {
    if (n < 0) detail::RaiseShortRead();
    ReadExactly(stream_, static_cast<size_t>(n), out_);
  }
  // True unless it was the empty string.
  bool String() {
    const uint8_t tag = Byte();
    if (tag == detail::kTagNull) return false;
    if (tag == detail::kTagString) {
      const uint8_t n = Byte();
      Bytes(n);
      return n != 0;
    }
    if (tag != detail::kTagLString) detail::RaiseBadValue();
    const int32_t n = Long();
    Bytes(n);
    return n != 0;
  }
  void Value(const detail::TPropStep& step) {
    using detail::TValueKind;
    switch (step.kind) {
      case TValueKind::kSByte:
      case TValueKind::kUByte:
      case TValueKind::kChar:
        return Bytes(1);
      case TValueKind::kSWord:
      case TValueKind::kUWord:
        return Bytes(2);
      case TValueKind::kSLong:
      case TValueKind::kULong:
        return Bytes(4);
      case TValueKind::kFloat:
        return Bytes(10);
      case TValueKind::kString:
        String();
        return;
      case TValueKind::kSet:
        if (Byte() != detail::kTagSet) detail::RaiseBadValue();
        while (String()) {
        }
        return;
      case TValueKind::kClass:
        return ClassValue();
      case TValueKind::kUnknown:
        return;  // the tree reader reports it
    }
  }
  const detail::TOutBuffer& Data() const noexcept { return out_; }

 private:
  // An object block (its length covers any lists inside), nil, or a collection's entries.
  void ClassValue() {
    const uint8_t tag = Byte();
    if (tag == detail::kTagObject) {
      Bytes(std::max(Long(), 0));
    } else if (tag == detail::kTagCollection) {
      for (int32_t count = Long(); count > 0; --count) Bytes(std::max(Long(), 0));
    } else if (tag != detail::kTagNil) {
      detail::RaiseBadValue();
    }
  }

  vcl::TStream* stream_;
  detail::TOutBuffer out_;
};

void WriteBuffer(vcl::TStream* stream, const detail::TOutBuffer& out) {
  stream->WriteBuffer(std::string_view(reinterpret_cast<const char*>(out.Data()), out.Size()));
}

// The size of a regular file open at handle for writes where they are asked for (not appending
// whatever the offset), or -1 for anything else.
int64_t PatchableFileSize(int handle) {
  struct stat info {};
  if (handle < 0 || ::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0) return -1;
  return info.st_size;
}

[[noreturn]] void RaiseWriteError() { throw vcl::EWriteError(std::string(vcl::res::SWriteError)); }

// A save's pieces written to a file at its end, from offset origin on. The lengths patched in
// pieces already written are gathered (a few per piece: those of the blocks open when it was
// handed on) and written once the save is over, neighbours read, patched and written together.
class TFileSink final : public TStreamFormSink {
 public:
  TFileSink(vcl::THandleStream* file, int64_t origin) : file_(file), origin_(origin) {}
  void Append(const void* bytes, size_t n) override {
    try {
      file_->WriteBuffer(std::string_view(static_cast<const char*>(bytes), n));
    } catch (...) {
      error_ = errno;  // the save goes on to its end before the failure is raised
      throw;
    }
  }
  int Error() const noexcept { return error_; }
  void Patch(size_t at, const void* bytes, size_t n) override {
    TPatch& patch = patches_.emplace_back();
    patch.at = at;
    patch.size = static_cast<uint8_t>(n);
    std::memcpy(patch.bytes, bytes, n);
  }
  void WritePatches() {
    std::sort(patches_.begin(), patches_.end(),
              [](const TPatch& a, const TPatch& b) { return a.at < b.at; });
    std::vector<uint8_t> span;
    for (size_t i = 0; i < patches_.size();) {
      const size_t from = patches_[i].at;
      size_t j = i + 1;
      while (j < patches_.size() && patches_[j].at + 4 - from <= kSpanBytes) ++j;
      const size_t to = patches_[j - 1].at + patches_[j - 1].size;
      span.resize(to - from);
      if (j - i > 1 && ReadAt(span.data(), span.size(), from)) {
        for (size_t k = i; k < j; ++k)
          std::memcpy(span.data() + (patches_[k].at - from), patches_[k].bytes, patches_[k].size);
        WriteAt(span.data(), span.size(), from);
      } else {  // one patch, or a file that cannot be read back
        for (size_t k = i; k < j; ++k) WriteAt(patches_[k].bytes, patches_[k].size, patches_[k].at);
      }
      i = j;
    }
    patches_.clear();
  }

 private:
  static constexpr size_t kSpanBytes = 64 << 10;  // patches this close are written together
  struct TPatch {
    size_t at;
    uint8_t bytes[4];
    uint8_t size;
  };
  bool ReadAt(uint8_t* to, size_t n, size_t at) {
    for (size_t done = 0; done < n;) {
      const ssize_t got = ::pread(file_->Handle(), to + done, n - done,
                                  static_cast<off_t>(origin_ + static_cast<int64_t>(at + done)));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
  void WriteAt(const uint8_t* from, size_t n, size_t at) {
    for (size_t done = 0; done < n;) {
      const ssize_t put = ::pwrite(file_->Handle(), from + done, n - done,
                                   static_cast<off_t>(origin_ + static_cast<int64_t>(at + done)));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) RaiseWriteError();
      done += static_cast<size_t>(put);
    }
  }

  vcl::THandleStream* file_;
  int64_t origin_;
  int error_ = 0;
  std::vector<TPatch> patches_;
};

// The pieces of a save that the file takes as they are made: 4 MiB at a time, so that the
// writer's buffer stays that size however large the tree.
constexpr size_t kFileWindow = size_t{4} << 20;

// Writes obj's block into a regular file at its end; a failure cuts the file back.
void WriteObjectToFile(vcl::TObject* obj, vcl::THandleStream* file, int64_t origin) {
  TFileSink sink(file, origin);
  try {
    detail::WriteObjectToSink(obj, sink, kFileWindow);
    sink.WritePatches();
  } catch (...) {
    const int error = sink.Error() != 0 ? sink.Error() : errno;
    if (::ftruncate(file->Handle(), static_cast<off_t>(origin)) == 0)
      file->Seek(origin, vcl::soFromBeginning);
    errno = error;  // the reason of the failure, for a caller that reports it
    throw;
  }
}

}  // namespace

namespace detail {

void WriteObjectToSink(vcl::TObject* obj, TStreamFormSink& sink, size_t window) {
  TOutBuffer out;
  out.HandOnTo(&sink, window);
  TTreeWriter(out).WriteObject(obj);
  out.HandOnRest();
}

}  // namespace detail

TNodrelFiler::~TNodrelFiler() = default;

void TNodrelFiler::CheckStream() const {
  if (stream_ == nullptr) throw vcl::Exception("Stream not assigned");
}

// ---- Primitives -------------------------------------------------------------------------------

int32_t TNodrelFiler::Seek(int32_t offset, uint16_t origin) {
  return static_cast<int32_t>(stream_->Seek(offset, origin));
}
bool TNodrelFiler::Bof() { return stream_->GetPosition() == 0; }
bool TNodrelFiler::Eof() { return stream_->GetPosition() >= stream_->GetSize(); }
void TNodrelFiler::Read(void* buffer, int32_t count) { stream_->ReadBuffer(buffer, count); }
void TNodrelFiler::Write(const void* buffer, int32_t count) { stream_->WriteBuffer(buffer, count); }

void TNodrelFiler::WriteValue(vcl::TValueType value) { Write(&value, 1); }
vcl::TValueType TNodrelFiler::ReadValue() {
  uint8_t b;
  Read(&b, 1);
  return static_cast<vcl::TValueType>(b);
}
vcl::TValueType TNodrelFiler::NextValue() {
  const vcl::TValueType value = ReadValue();
  stream_->Seek(-1, vcl::soFromCurrent);
  return value;
}

void TNodrelFiler::WriteChar(char value) { Write(&value, 1); }
char TNodrelFiler::ReadChar() {
  char c;
  Read(&c, 1);
  return c;
}
void TNodrelFiler::WriteShortInt(int8_t value) { Write(&value, 1); }
int8_t TNodrelFiler::ReadShortInt() {
  uint8_t b;
  Read(&b, 1);
  return static_cast<int8_t>(b);
}
void TNodrelFiler::WriteSmallInt(int16_t value) {
  uint8_t b[2];
  vcl::StoreLE(b, value);
  Write(b, 2);
}
int16_t TNodrelFiler::ReadSmallInt() {
  uint8_t b[2];
  Read(b, 2);
  return vcl::LoadLE<int16_t>(b);
}
void TNodrelFiler::WriteLongInt(int32_t value) {
  uint8_t b[4];
  vcl::StoreLE(b, value);
  Write(b, 4);
}
int32_t TNodrelFiler::ReadLongInt() {
  uint8_t b[4];
  Read(b, 4);
  return vcl::LoadLE<int32_t>(b);
}
void TNodrelFiler::WriteFloat(long double value) {
  uint8_t b[10];
  detail::EncodeExtended(value, b);
  Write(b, 10);
}
long double TNodrelFiler::ReadFloat() {
  uint8_t b[10];
  Read(b, 10);
  return detail::DecodeExtended(b);
}

void TNodrelFiler::WriteString(const std::string& value) {
  detail::TOutBuffer out;
  out.PutString(value);
  WriteBuffer(stream_, out);
}

std::string TNodrelFiler::ReadString() {
  const uint8_t tag = ReadValue();
  int64_t n;
  if (tag == detail::kTagNull) {
    return {};
  } else if (tag == detail::kTagString) {
    n = static_cast<uint8_t>(ReadChar());
  } else if (tag == detail::kTagLString) {
    n = ReadLongInt();
    if (n < 0) detail::RaiseShortRead();
  } else {
    detail::RaiseBadValue();
  }
  detail::TOutBuffer bytes;
  ReadExactly(stream_, static_cast<size_t>(n), bytes);
  return {reinterpret_cast<const char*>(bytes.Data()), bytes.Size()};
}

void TNodrelFiler::WriteListBegin() { WriteValue(vcl::vaList); }
void TNodrelFiler::WriteListEnd() { WriteValue(vcl::vaNull); }
void TNodrelFiler::SkipClass() { stream_->Seek(ReadLongInt(), vcl::soFromCurrent); }

// ---- Objects and property records ------------------------------------------------------------

void TNodrelFiler::WriteObject(vcl::TPersistent* instance) {
  CheckStream();
  // A regular file at its end takes the block in pieces; cutting it back undoes a failure.
  if (stream_->ClassType() != vcl::TMemoryStream::StaticClass())
    if (auto* file = dynamic_cast<vcl::THandleStream*>(stream_)) {
      const int64_t at = file->GetPosition();
      if (at >= 0 && PatchableFileSize(file->Handle()) == at)
        return WriteObjectToFile(instance, file, at);
    }
  detail::TScratchBuffer out;
  detail::TTreeWriter(*out).WriteObject(instance);
  // A memory stream whose whole content the block replaces takes the buffer over instead of a
  // copy when the writer gets memory as warm in return: the stream's own, if it could hold
  // the block, or for a fresh stream the block the thread kept from the last large stream it
  // freed. A fresh stream takes a large buffer over even without one: copying it would cost
  // more than the writer's next growth, and the thread keeps the stream's block when it is
  // freed. Otherwise the stream gets a copy and the buffer stays, already faulted in.
  if (stream_->ClassType() == vcl::TMemoryStream::StaticClass()) {
    auto* memory = static_cast<vcl::TMemoryStream*>(stream_);
    vcl::TMemoryStream::TBlock block{out->Data(), out->Size(), out->Capacity()};
    if (memory->Capacity() >= static_cast<int64_t>(out->Size())) {
      const auto held = static_cast<size_t>(memory->GetSize());  // its pages are resident
      if (memory->WriteByExchange(block)) {
        out->ReplaceBlock(block.data, block.capacity, held);
        return;
      }
    } else if (memory->Capacity() == 0 && memory->GetPosition() == 0) {
      const vcl::TMemoryStream::TBlock kept = vcl::TMemoryStream::TakeKeptBlock(out->Size());
      if (kept.data != nullptr) {
        if (memory->WriteByExchange(block)) {
          out->ReplaceBlock(kept.data, kept.capacity, 0);  // how much is resident is not known
          return;
        }
        std::free(kept.data);  // cannot happen for a fresh stream; nothing is lost by it
      } else if (out->Size() >= kHandOverBytes && memory->WriteByExchange(block)) {
        out->ReplaceBlock(nullptr, 0, 0);
        return;
      }
    }
  }
  WriteBuffer(stream_, *out);
}

void TNodrelFiler::ReadObject(vcl::TPersistent* instance) {
  CheckStream();
  const int depth = StreamNestingLimit();
  if (auto* memory = dynamic_cast<vcl::TMemoryStream*>(stream_)) {
    TStreamSpan span(memory);
    detail::TSpanReader in(span.Data(), span.Size());
    try {
      detail::TTreeReader(in, depth).ReadObject(instance);
    } catch (...) {
      // As after copying the block out first: past the block, or at the end when it is short.
      size_t end = span.Size();
      if (span.Size() >= 4) {
        const auto length = vcl::LoadLE<int32_t>(span.Data());
        if (length <= 0)
          end = 4;
        else if (static_cast<size_t>(length) <= span.Size() - 4)
          end = 4 + static_cast<size_t>(length);
      }
      span.Done(end);
      throw;
    }
    span.Done(in.Pos());
    return;
  }
  // Any other stream is read in sequence: the length, then exactly the body.
  const int32_t length = ReadLongInt();
  if (length <= 0) return;
  detail::TOutBuffer block;
  block.PutU32(static_cast<uint32_t>(length));
  ReadExactly(stream_, static_cast<size_t>(length), block);
  detail::TSpanReader in(block.Data(), block.Size());
  detail::TTreeReader(in, depth).ReadObject(instance);
}

std::string TNodrelFiler::WritePropertyName(vcl::TPersistent* /*instance*/, vcl::PPropInfo prop) {
  WriteString(prop->Name);
  return prop->Name;
}

std::string TNodrelFiler::ReadPropertyName(vcl::TPersistent* /*instance*/,
                                           vcl::PPropInfo /*prop*/) {
  const int64_t pos = stream_->GetPosition();
  if (NextValue() != detail::kTagString) return {};
  std::string name = ReadString();
  stream_->SetPosition(pos);
  return name;
}

void TNodrelFiler::WriteProperty(vcl::TPersistent* instance, vcl::PPropInfo prop,
                                 bool& /*oldMethod*/) {
  const int64_t origin = stream_->GetPosition();
  detail::TOutBuffer out;
  detail::TTreeWriter(out).WriteProperty(instance, prop, -origin);
  WriteBuffer(stream_, out);
}

void TNodrelFiler::ReadProperty(vcl::TPersistent* instance, vcl::PPropInfo prop, bool& oldMethod) {
  if (dynamic_cast<vcl::TMemoryStream*>(stream_) == nullptr) {
    // Any other stream, which may not seek, is read in sequence: the name and end offset, then
    // the value by its kind, exactly its bytes.
    const std::unique_ptr<detail::TClassPlan> plan = detail::PlanOfProperty(prop);
    const detail::TPropStep& step = plan->steps.front();
    if (!step.hasSetter) throw vcl::EReadError(std::string(vcl::res::SReadOnlyProperty));
    TRecordCopy record(stream_);
    if (!oldMethod) {
      record.String();
      record.Long();
    }
    record.Value(step);
    detail::TSpanReader in(record.Data().Data(), record.Data().Size());
    detail::TTreeReader(in, StreamNestingLimit()).ReadProperty(instance, prop, oldMethod);
    return;
  }
  TStreamSpan span(stream_);
  detail::TSpanReader in(span.Data(), span.Size());
  try {
    detail::TTreeReader(in, StreamNestingLimit()).ReadProperty(instance, prop, oldMethod);
  } catch (...) {
    span.Done(in.Pos());
    throw;
  }
  span.Done(in.Pos());
}

void TNodrelFiler::SkipProperty() {
  if (dynamic_cast<vcl::TMemoryStream*>(stream_) == nullptr) {
    // In sequence: the name and end offset, then the bytes up to that end, read and dropped.
    const int64_t start = stream_->GetPosition();
    TRecordCopy record(stream_);
    record.String();
    const int64_t target = record.Long();
    const int64_t here = start + static_cast<int64_t>(record.Data().Size());
    if (target < here)
      throw ENodrelError(
          vcl::Format("Property record at %d has an end offset outside its body", start));
    uint8_t chunk[4096];
    for (int64_t left = target - here; left > 0;) {
      const auto want = static_cast<int32_t>(std::min<int64_t>(left, sizeof chunk));
      const int32_t got = stream_->Read(chunk, want);
      if (got <= 0) detail::RaiseShortRead();
      left -= got;
    }
    return;
  }
  TStreamSpan span(stream_);
  detail::TSpanReader in(span.Data(), span.Size());
  try {
    detail::TTreeReader(in, 0).SkipProperty(-span.Origin());
  } catch (...) {
    span.Done(in.Pos());
    throw;
  }
  span.Done(in.Pos());
}

// ---- Lists ------------------------------------------------------------------------------------

void TNodrelFiler::WriteCollection(vcl::TCollection* collection) {
  detail::TOutBuffer out;
  detail::TTreeWriter(out).WriteCollection(collection);
  WriteBuffer(stream_, out);
}

void TNodrelFiler::WriteStrings(vcl::TStrings* strings) {
  detail::TOutBuffer out;
  detail::TTreeWriter(out).WriteStrings(strings);
  WriteBuffer(stream_, out);
}

void TNodrelFiler::WriteNodrel(TNodrel* node) {
  detail::TOutBuffer out;
  detail::TTreeWriter(out).WriteNodrel(node);
  WriteBuffer(stream_, out);
}

// The list readers go in sequence (count, then each entry), so any stream serves; every entry's
// block is read by ReadObject.
void TNodrelFiler::ReadCollection(vcl::TCollection* collection) {
  const int32_t count = ReadLongInt();
  collection->BeginUpdate();
  try {
    collection->Clear();
    for (int32_t i = 0; i < count; ++i) ReadObject(collection->Add());
  } catch (...) {
    collection->EndUpdate();
    throw;
  }
  collection->EndUpdate();
}

void TNodrelFiler::ReadStrings(vcl::TStrings* strings) {
  const int32_t count = ReadLongInt();
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (int32_t i = 0; i < count; ++i) strings->Add(ReadString());
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TNodrelFiler::ReadNodrel(TNodrel* node) {
  const int32_t count = ReadLongInt();
  node->BeginUpdate();
  try {
    node->Clear();
    for (int32_t i = 0; i < count; ++i) {
      std::string name = ReadString();
      if (name.size() > 255) name.resize(255);
      ReadObject(node->Add(std::string(), name));
    }
  } catch (...) {
    node->EndUpdate();
    throw;
  }
  node->EndUpdate();
}

}  // namespace nodrel
