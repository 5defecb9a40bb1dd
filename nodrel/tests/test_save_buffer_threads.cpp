// Large saves into fresh memory streams on several threads at once: each save's buffer grows
// (and moves) while its page helpers fault in the pages ahead of the writer (ThreadSanitizer
// runs this).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/stream.h"

namespace {

using demo::TNoteItem;
using nodrel::TNodrel;

std::string SaveFresh(TNodrel* root) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(root, &stream);
  return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
}

// About groups * 60 KB of stream form.
std::unique_ptr<TNodrel> WideTree(int groups) {
  auto root = std::make_unique<TNodrel>();
  for (int g = 0; g < groups; ++g) {
    TNodrel* group = root->AddClass("group " + std::to_string(g), TNoteItem::StaticClass());
    for (int i = 0; i < 250; ++i)
      static_cast<TNoteItem*>(group->AddClass("", TNoteItem::StaticClass()))
          ->SetTitle(std::string(200, static_cast<char>('a' + i % 26)));
  }
  return root;
}

TEST(SaveBufferThreads, FreshBuffersGrowWhileTheirPagesAreFaultedInAhead) {
  // About 12 MB of stream form: past the size from which a growth's pages are faulted in ahead.
  const auto root = WideTree(200);
  const std::string want = SaveFresh(root.get());
  ASSERT_GT(want.size(), size_t{8} << 20);
  std::vector<std::string> got(3);
  std::vector<std::thread> savers;
  for (std::string& bytes : got)
    savers.emplace_back([&root, &bytes] {
      for (int round = 0; round < 2; ++round) bytes = SaveFresh(root.get());
    });
  for (std::thread& saver : savers) saver.join();
  for (const std::string& bytes : got) EXPECT_TRUE(bytes == want);
}

// A thread's buffer kept from a small save, and a stream's block given back in exchange, have
// fresh pages past what they held: a larger save reaching them has them faulted in ahead again.
TEST(SaveBufferThreads, LargerSavesIntoKeptBuffersWriteTheSame) {
  const auto small = WideTree(50);
  const auto large = WideTree(400);
  const std::string want = SaveFresh(large.get());
  std::string fresh;
  std::string reused;
  std::thread([&] {
    vcl::TMemoryStream stream;
    for (TNodrel* root : {small.get(), large.get(), large.get()}) {
      stream.SetPosition(0);
      nodrel::WriteCollectionToStream(root, &stream);
      stream.SetSize(stream.GetPosition());
    }
    reused = std::string(stream.View());
    (void)SaveFresh(small.get());
    fresh = SaveFresh(large.get());
  }).join();
  EXPECT_TRUE(fresh == want);
  EXPECT_TRUE(reused == want);
}

}  // namespace
