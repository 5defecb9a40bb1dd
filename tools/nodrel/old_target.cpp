#include "old_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace nodreltool {

namespace {

// Below this the file is freed quickly enough where it is.
constexpr off_t kSmallestDropped = off_t{8} << 20;

// In the helper: closes every descriptor but a and b. Only system calls here (the tool may
// have had threads when it forked).
void CloseAllBut(int a, int b) noexcept {
  const unsigned lo = static_cast<unsigned>(std::min(a, b));
  const unsigned hi = static_cast<unsigned>(std::max(a, b));
  if (lo > 0) ::close_range(0, lo - 1, 0);
  if (hi > lo + 1) ::close_range(lo + 1, hi - 1, 0);
  ::close_range(hi + 1, UINT_MAX, 0);
}

// The helper's life: drop the old file's cached pages, wait until the pipe's other end is
// closed, end (which closes the old file).
[[noreturn]] void RunHelper(int old, int wait) noexcept {
  CloseAllBut(old, wait);
  ::posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
  char byte;
  while (::read(wait, &byte, 1) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

}  // namespace

TOldTargetDrop::TOldTargetDrop(const std::string& path) noexcept {
  if (path == "-") return;
  // Opened here, before anything can replace it, so that the helper holds the old file.
  const int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old < 0) return;
  struct stat info {};
  int ends[2];
  if (::fstat(old, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kSmallestDropped ||
      ::pipe2(ends, O_CLOEXEC) != 0) {
    ::close(old);
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // The helper is the child's child, which the system adopts once the child has ended.
    if (::fork() == 0) RunHelper(old, ends[0]);
    ::_exit(0);
  }
  ::close(old);
  ::close(ends[0]);
  if (child < 0) {
    ::close(ends[1]);
    return;
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  release_ = ends[1];
}

void TOldTargetDrop::Replaced() noexcept {
  if (release_ < 0) return;
  ::close(release_);
  release_ = -1;
}

TOldTargetDrop::~TOldTargetDrop() { Replaced(); }

}  // namespace nodreltool
