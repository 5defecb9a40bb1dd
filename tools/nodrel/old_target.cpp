#include "old_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nodreltool {

namespace {

// Below this the rename's share is too small to be worth a thread.
constexpr off_t kSmallestDropped = off_t{8} << 20;

}  // namespace

TOldTargetDrop::TOldTargetDrop(const std::string& path) noexcept {
  struct stat info {};
  if (path == "-" || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size < kSmallestDropped)
    return;
  try {
    thread_ = std::thread([this, path] {
      const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (handle < 0) return;
      ::posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
      handle_ = handle;
    });
  } catch (...) {  // no thread (or no memory for it): the rename frees the pages instead
  }
}

void TOldTargetDrop::Replaced() noexcept {
  if (thread_.joinable()) thread_.join();
  if (handle_ < 0) return;
  try {
    // Detached: the thread owns nothing but the descriptor, and the process's end waits for a
    // close in progress.
    std::thread([handle = handle_] { ::close(handle); }).detach();
    handle_ = -1;
  } catch (...) {  // no thread: the destructor closes it
  }
}

TOldTargetDrop::~TOldTargetDrop() {
  if (thread_.joinable()) thread_.join();
  if (handle_ >= 0) ::close(handle_);
}

}  // namespace nodreltool
