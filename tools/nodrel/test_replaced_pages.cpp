// A file about to be replaced lets go of its cached pages beforehand, unless another name
// still holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "replaced_pages.h"

namespace {

namespace fs = std::filesystem;

// The share of the file's pages in the page cache, by mincore over a mapping of it.
double CachedShare(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return -1;
  const auto size = static_cast<size_t>(fs::file_size(path));
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, handle, 0);
  ::close(handle);
  if (map == MAP_FAILED) return -1;
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> present((size + page - 1) / page);
  const int rc = ::mincore(map, size, present.data());
  ::munmap(map, size);
  if (rc != 0) return -1;
  size_t cached = 0;
  for (const unsigned char p : present) cached += p & 1u;
  return static_cast<double>(cached) / static_cast<double>(present.size());
}

// A 32 MB file, written back to disk (a dirty page is not dropped) and read into the cache.
std::string CachedFile(const fs::path& dir, const std::string& name) {
  std::string path = (dir / name).string();
  const std::string block(1 << 20, 'x');
  FILE* file = std::fopen(path.c_str(), "wb");
  for (int i = 0; i < 32 && file != nullptr; ++i) std::fwrite(block.data(), 1, block.size(), file);
  if (file != nullptr) {
    std::fflush(file);
    ::fsync(::fileno(file));
    std::fclose(file);
  }
  std::string back(block.size(), '\0');
  file = std::fopen(path.c_str(), "rb");
  while (file != nullptr && std::fread(back.data(), 1, back.size(), file) == back.size()) {
  }
  if (file != nullptr) std::fclose(file);
  return path;
}

TEST(ReplacedPages, AFileAboutToBeReplacedLeavesTheCacheUnlessLinkedElsewhere) {
  const fs::path dir = fs::temp_directory_path() / ("replaced_pages." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string alone = CachedFile(dir, "alone");
  const std::string linked = CachedFile(dir, "linked");
  fs::create_hard_link(linked, dir / "other-name");
  const double before = CachedShare(alone);
  if (before < 0.5) {
    fs::remove_all(dir);
    GTEST_SKIP() << "the file system keeps no page cache here (" << before << ")";
  }
  { const nodreltool::TDropReplacedPages drop(alone); }
  { const nodreltool::TDropReplacedPages drop(linked); }
  EXPECT_LT(CachedShare(alone), 0.1);
  EXPECT_GT(CachedShare(linked), 0.5);
  EXPECT_EQ(fs::file_size(alone), 32u << 20);                              // the bytes stay
  { const nodreltool::TDropReplacedPages drop((dir / "none").string()); }  // nothing to drop
  fs::remove_all(dir);
}

}  // namespace
