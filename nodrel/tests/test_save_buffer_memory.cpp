// What a large save makes resident: the pages a save's buffer faults in ahead of the writer
// stay within about what it wrote, however large the block it reserved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/stream.h"

namespace {

using demo::TNoteItem;
using nodrel::TNodrel;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0;
  size_t resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(SaveBufferMemory, ASaveMakesResidentLittleMoreThanItWrites) {
  // About 3 MB of stream form: past the size from which a growth's pages are faulted in ahead,
  // short of the 16 MiB the helpers may run ahead of a large save.
  auto root = std::make_unique<TNodrel>();
  for (int g = 0; g < 50; ++g) {
    TNodrel* group = root->AddClass("group " + std::to_string(g), TNoteItem::StaticClass());
    for (int i = 0; i < 250; ++i)
      static_cast<TNoteItem*>(group->AddClass("", TNoteItem::StaticClass()))
          ->SetTitle(std::string(200, 'x'));
  }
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
#endif

}  // namespace
