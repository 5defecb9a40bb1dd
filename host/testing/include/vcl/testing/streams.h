// Streams for tests and fuzz replays: a pipe-like reader and an append-only sink, for checking
// that readers and writers keep to what a non-seekable stream allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "vcl/stream.h"

namespace vcl {

// A read-only stream that cannot seek, over a copy of some bytes, as a pipe would be; for
// testing readers that must not rely on seeking. Read delivers at most chunk bytes per call.
// Write moves nothing (WriteBuffer raises). Seek raises EStreamError, except Seek(0,
// soFromCurrent): the position query answers the number of bytes read so far (a pipe would fail
// even that; our readers may ask where they are without moving).
class TReadOnlyStream : public TStream {
  VCL_CLASS(TReadOnlyStream, TStream)
 public:
  explicit TReadOnlyStream(std::string_view bytes,
                           int32_t chunk = std::numeric_limits<int32_t>::max());

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, uint16_t origin) override;
  void SetSize(int64_t size) override;  // raises EStreamError

 private:
  std::string bytes_;
  int32_t chunk_;
  int64_t position_ = 0;
};

// An append-only sink that cannot seek and collects what is written; for testing writers that
// must write in sequence. It accepts at most limit bytes in all (then writes come up short, so
// WriteBuffer raises). Reads move nothing; seeking behaves as in TReadOnlyStream.
class TWriteOnlyStream : public TStream {
  VCL_CLASS(TWriteOnlyStream, TStream)
 public:
  explicit TWriteOnlyStream(size_t limit = std::numeric_limits<size_t>::max()) : limit_(limit) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, uint16_t origin) override;
  void SetSize(int64_t size) override;  // raises EStreamError

  const std::string& Data() const noexcept { return data_; }

 private:
  std::string data_;
  size_t limit_;
};

}  // namespace vcl
