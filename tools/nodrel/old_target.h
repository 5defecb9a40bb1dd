// Dropping the cached pages of a file the tool is about to replace, off the tool's own path.
#pragma once

#include <string>
#include <thread>

namespace nodreltool {

// The rename that commits an output over an existing file frees the old file's cached pages
// there and then, as the old file's last reference goes: on this system about a quarter of a
// second for every gigabyte cached. Made before the input is read, this drops those pages on a
// thread of its own while the tool works, and holds the old file open until it is gone, so
// that the rename frees only its blocks. Only clean cached pages are dropped, which a read
// fetches again: the old file's content stays as it was, and a conversion that fails leaves
// it untouched. Small files, standard output and anything but a regular file are left alone;
// a thread that cannot be started only means the rename does the work.
class TOldTargetDrop {
 public:
  explicit TOldTargetDrop(const std::string& path) noexcept;
  ~TOldTargetDrop();  // waits for the thread and closes the old file
  // The output has replaced the old file: closing it frees the old file's blocks (tens of
  // milliseconds for a large file), which is left to a thread of its own while the tool frees
  // its memory and ends.
  void Replaced() noexcept;
  TOldTargetDrop(const TOldTargetDrop&) = delete;
  TOldTargetDrop& operator=(const TOldTargetDrop&) = delete;

 private:
  int handle_ = -1;  // the old file, opened by the thread
  std::thread thread_;
};

}  // namespace nodreltool
