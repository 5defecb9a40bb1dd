// What a large save makes resident: the pages a save's buffer faults in ahead of the writer
// stay within about what it wrote, however large the block it reserved.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/stream.h"
#include "vcl/testing/memory.h"

namespace {

using demo::TNoteItem;
using nodrel::TNodrel;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
using vcl::ResidentBytes;

// About 3 MB of stream form: past the size from which a growth's pages are faulted in ahead,
// short of the 16 MiB the helpers may run ahead of a large save.
std::unique_ptr<TNodrel> ThreeMegabyteTree() {
  auto root = std::make_unique<TNodrel>();
  for (int g = 0; g < 50; ++g) {
    TNodrel* group = root->AddClass("group " + std::to_string(g), TNoteItem::StaticClass());
    for (int i = 0; i < 250; ++i)
      static_cast<TNoteItem*>(group->AddClass("", TNoteItem::StaticClass()))
          ->SetTitle(std::string(200, 'x'));
  }
  return root;
}

TEST(SaveBufferMemory, ASaveMakesResidentLittleMoreThanItWrites) {
  const auto root = ThreeMegabyteTree();
  size_t written = 0;
  size_t added = 0;
  std::thread([&] {  // a thread with no buffer kept from an earlier save
    const size_t before = ResidentBytes();
    vcl::TMemoryStream stream;
    nodrel::WriteCollectionToStream(root.get(), &stream);
    added = ResidentBytes() - before;
    written = static_cast<size_t>(stream.GetSize());
  })
      .join();
  ASSERT_GT(written, size_t{2} << 20);
  // The thread's buffer (what was written, and as much again at most ahead of it) and the
  // stream's copy, with a huge page of slack for each.
  EXPECT_LT(added, 3 * written + (size_t{4} << 20));
}

// The page faults of the whole process while a save into a fresh memory stream runs (its
// helpers fault pages in for it).
long FaultsOfSave(TNodrel* root, size_t& written) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  {
    vcl::TMemoryStream stream;
    nodrel::WriteCollectionToStream(root, &stream);
    written = static_cast<size_t>(stream.GetSize());
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  return after.ru_minflt - before.ru_minflt;
}

// Saving again on a thread reuses the memory it kept, which ReleaseKeptMemory gives back: the
// next save meets fresh pages again.
TEST(SaveBufferMemory, ReleasingKeptMemoryGivesTheThreadsBuffersBack) {
  const auto root = ThreeMegabyteTree();
  size_t written = 0;
  long warm = 0;
  long cold = 0;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) warm = FaultsOfSave(root.get(), written);
    nodrel::ReleaseKeptMemory();
    cold = FaultsOfSave(root.get(), written);
  }).join();
  ASSERT_GT(written, size_t{2} << 20);
  const auto pages = static_cast<long>(written / 4096);
  EXPECT_GT(cold, warm + pages);
}

// Saves root under an address-space limit of what the process maps now and 40 MiB more, and
// exits with 0 when the save came through.
[[noreturn]] void SaveUnderTightAddressSpace(TNodrel* root) {
  const auto limit = static_cast<rlim_t>(vcl::MappedBytes() + (size_t{40} << 20));
  const rlimit tight{limit, limit};
  if (setrlimit(RLIMIT_AS, &tight) != 0) std::_Exit(2);
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(root, &stream);
  std::_Exit(stream.GetSize() > (2 << 20) ? 0 : 3);
}

// The large block a growth reserves ahead is only address space: under a limit that refuses
// it, the buffer grows as far as the save needs.
TEST(SaveBufferMemory, ASaveSucceedsWhereTheAddressSpaceIsTight) {
  const auto root = ThreeMegabyteTree();
  EXPECT_EXIT(SaveUnderTightAddressSpace(root.get()), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
