// Letting go, ahead of time, of the cached pages of a file about to be replaced.
#pragma once

#include <string>
#include <thread>

namespace nodreltool {

// While one lives, a thread drops the cached pages of the file at path (a regular file with no
// other name): the rename that replaces it then has almost nothing left to free, where the
// pages of a large file took a tenth of a second or more. The file's bytes stay on disk and a
// read brings them back; when no thread starts or the file is not such a file, nothing happens.
class TDropReplacedPages {
 public:
  explicit TDropReplacedPages(const std::string& path) noexcept;
  ~TDropReplacedPages();  // waits for the thread
  TDropReplacedPages(const TDropReplacedPages&) = delete;
  TDropReplacedPages& operator=(const TDropReplacedPages&) = delete;

 private:
  std::thread thread_;
};

}  // namespace nodreltool
