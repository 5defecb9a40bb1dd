// Keeping only a window of a mapped input in memory while a reader goes through it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "io.h"

namespace nodreltool {

// While one lives, the pages of a mapped input that lie more than a few megabytes behind its
// reader leave the process (TInput::DropPages). A mapped input's pages enter the process only
// as they are first read, so a thread watching which of them are present (the process's page
// map) sees how far a reader going front to back has come; every form's reader goes so. A
// page read again after it left comes back from the file cache: nothing is lost by a reader
// that looks back, only memory saved. Where no thread starts or the page map cannot be read,
// the input is made resident at once instead (TInput::MakeResident), as for any other read.
class TDropBehindReader {
 public:
  explicit TDropBehindReader(const TInput& input) noexcept;
  ~TDropBehindReader();
  TDropBehindReader(const TDropBehindReader&) = delete;
  TDropBehindReader& operator=(const TDropBehindReader&) = delete;

 private:
  void Run() noexcept;
  bool Present(size_t page) const noexcept;  // whether the input's page is mapped now
  // The first page at or after from that is not mapped (pages before it are, as a reader going
  // front to back leaves them), or the input's end.
  size_t Frontier(size_t from) const noexcept;

  const TInput& input_;
  int pageMap_ = -1;  // /proc/self/pagemap
  size_t pageSize_ = 0;
  size_t pages_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // under mutex_
  std::thread thread_;
};

}  // namespace nodreltool
