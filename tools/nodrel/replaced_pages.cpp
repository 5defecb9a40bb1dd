#include "replaced_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nodreltool {

namespace {

// Files smaller than this are freed by the rename in no time worth a thread.
constexpr off_t kSmallestDropped = off_t{16} << 20;

}  // namespace

TDropReplacedPages::TDropReplacedPages(const std::string& path) noexcept {
  // Opened here, so that the file dropped is the one at path now, before the output's rename.
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (handle < 0) return;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      info.st_size < kSmallestDropped) {
    ::close(handle);
    return;
  }
  try {
    thread_ = std::thread([handle] {
      (void)::posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
      ::close(handle);
    });
  } catch (...) {
    ::close(handle);
  }
}

TDropReplacedPages::~TDropReplacedPages() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace nodreltool
