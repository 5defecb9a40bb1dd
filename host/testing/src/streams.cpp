/*
 * Implements two in-memory streams that only move forward. The reader hands out its copy of the
 * bytes in limited portions, and the sink appends until its limit is reached. Both share one seek
 * rule, which answers the position query and raises on any other move.
 */
#include "vcl/testing/streams.h"

#include <algorithm>
#include <cstring>

#include "vcl/sysutils.h"
#include "vcl/typinfo.h"

namespace vcl {

VCL_PUBLISHED(TReadOnlyStream)
VCL_PUBLISHED(TWriteOnlyStream)

namespace {
[[noreturn]] void SeekError() { throw EStreamError(std::string(res::SSeekNotImplemented)); }

// Like a pipe, these answer the position query and refuse every move.
int64_t QueryOnlySeek(int64_t offset, uint16_t origin, int64_t position) {
  if (offset == 0 && origin == soFromCurrent) return position;
  SeekError();
}
}  // namespace

// A chunk below 1 is raised to 1, because a Read that returns 0 with bytes left would look like
// the end of the data.
TReadOnlyStream::TReadOnlyStream(std::string_view bytes, int32_t chunk)
    : bytes_(bytes), chunk_(std::max(chunk, int32_t{1})) {}

int32_t TReadOnlyStream::Read(void* buffer, int32_t count) {
  const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
  if (count <= 0 || left <= 0) return 0;
  // The smallest of bytes left, count and chunk wins: with 10 left, count 8 and chunk 3, it
  // delivers 3.
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, std::min(count, chunk_)));
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TReadOnlyStream::Write(const void* /*buffer*/, int32_t /*count*/) { return 0; }

int64_t TReadOnlyStream::Seek(int64_t offset, uint16_t origin) {
  return QueryOnlySeek(offset, origin, position_);
}

void TReadOnlyStream::SetSize(int64_t /*size*/) { SeekError(); }

int32_t TWriteOnlyStream::Read(void* /*buffer*/, int32_t /*count*/) { return 0; }

int32_t TWriteOnlyStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // The inner min keeps the unsigned subtraction from wrapping. With limit 10 and 8 bytes held, a
  // write of 5 stores 2 and returns 2.
  const size_t n = std::min(static_cast<size_t>(count), limit_ - std::min(limit_, data_.size()));
  data_.append(static_cast<const char*>(buffer), n);
  return static_cast<int32_t>(n);
}

int64_t TWriteOnlyStream::Seek(int64_t offset, uint16_t origin) {
  return QueryOnlySeek(offset, origin, static_cast<int64_t>(data_.size()));
}

void TWriteOnlyStream::SetSize(int64_t /*size*/) { SeekError(); }

}  // namespace vcl
