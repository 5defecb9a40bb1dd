// Freeing the file the tool replaces off the tool's own path.
#pragma once

#include <string>

namespace nodreltool {

// Replacing a large file costs the system a good deal: its cached pages are freed and its
// blocks given back (with online discard, the removal of a 669 MB file waits about a quarter
// of a second). Made before the input is read, this hands both to a small helper process: it
// holds the old file open from before the rename, drops its cached pages at once (clean pages
// only, which a read fetches again: the old content stays as it was, and a conversion that
// fails leaves it untouched), and once the output has replaced it, or this tool has ended,
// closes it, which frees the blocks. The helper holds no other descriptor (no pipe of the
// caller's waits for it) and is no child of the tool's. Small files, standard output and
// anything but a regular file are left alone; without a helper (none could be made) the
// rename and the tool's end do the work as before.
class TOldTargetDrop {
 public:
  explicit TOldTargetDrop(const std::string& path) noexcept;
  ~TOldTargetDrop();  // lets the helper go
  TOldTargetDrop(const TOldTargetDrop&) = delete;
  TOldTargetDrop& operator=(const TOldTargetDrop&) = delete;

  // The output has replaced the old file: the helper frees it now.
  void Replaced() noexcept;

 private:
  int release_ = -1;  // the pipe's end whose closing lets the helper close the old file
};

}  // namespace nodreltool
