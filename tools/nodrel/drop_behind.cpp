#include "drop_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace nodreltool {

namespace {

// How far behind the reader pages stay, and the least run dropped at once.
constexpr size_t kKeepBehindBytes = size_t{4} << 20;
constexpr size_t kDropStepBytes = size_t{1} << 20;
// How often the reader's progress is looked at: a reader passes about 2 MB in that time.
constexpr auto kLookEvery = std::chrono::milliseconds(2);

}  // namespace

TDropBehindReader::TDropBehindReader(const TInput& input) noexcept : input_(input) {
  if (!input.IsMapped()) return;
  pageSize_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  pages_ = (input.Bytes().size() + pageSize_ - 1) / pageSize_;
  if (input.Bytes().size() >= 2 * kKeepBehindBytes)
    pageMap_ = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  uint64_t entry = 0;
  if (pageMap_ >= 0 && ::pread(pageMap_, &entry, sizeof entry, 0) == sizeof entry) {
    try {
      thread_ = std::thread([this] { Run(); });
      return;
    } catch (...) {
    }
  }
  input.MakeResident();
}

TDropBehindReader::~TDropBehindReader() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  if (pageMap_ >= 0) ::close(pageMap_);
}

bool TDropBehindReader::Present(size_t page) const noexcept {
  const auto address = reinterpret_cast<uintptr_t>(input_.Bytes().data()) + page * pageSize_;
  uint64_t entry = 0;
  const auto at = static_cast<off_t>(address / pageSize_ * sizeof entry);
  if (::pread(pageMap_, &entry, sizeof entry, at) != static_cast<ssize_t>(sizeof entry))
    return false;
  return (entry >> 63) != 0;
}

size_t TDropBehindReader::Frontier(size_t from) const noexcept {
  size_t lo = from, hi = pages_;  // the answer is in [lo, hi]
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Present(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void TDropBehindReader::Run() noexcept {
  const size_t keep = kKeepBehindBytes / pageSize_;
  const size_t step = kDropStepBytes / pageSize_;
  size_t dropped = 0;  // pages before this one were dropped
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kLookEvery, [this] { return stop_; })) {
    // Past the pages dropped, the pages read are those up to the first one not mapped (another
    // thread reading the input too, such as the text writer, only moves that further on).
    const size_t frontier = Frontier(dropped);
    if (frontier >= dropped + keep + step) dropped = frontier - keep;
    // All of them again: a page dropped ahead of a slower reader comes back as it passes.
    if (dropped > 0) input_.DropPages(0, dropped * pageSize_);
  }
}

}  // namespace nodreltool
