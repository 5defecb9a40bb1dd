// Node memory: nodes of any size and alignment, created and destroyed on any thread, with
// emptied memory kept or given back, and a tree built after a large one was destroyed laid out
// as closely as a tree built first.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nodrel/node.h"
#include "vcl/registry.h"
#include "vcl/testing/memory.h"

namespace nodrel {
namespace {

// Item classes of several sizes, one of them over-aligned.
template <size_t Extra>
class TPadded : public TNodrel {
 public:
  using TNodrel::TNodrel;
  char pad[Extra] = {};
};
class alignas(128) TAligned : public TNodrel {
 public:
  using TNodrel::TNodrel;
  char pad[8] = {};
};

// A tree of `count` nodes of mixed sizes under root, ten children per node, each captioned
// with its number.
void Build(TNodrel* root, int count, int salt) {
  std::vector<TNodrel*> level{root};
  size_t parent = 0;
  for (int i = 0; i < count; ++i) {
    TNodrel* p = level[parent];
    TNodrel* child;
    switch ((i + salt) % 4) {
      case 0:
        child = new TNodrel(p);
        break;
      case 1:
        child = new TPadded<40>(p);
        break;
      case 2:
        child = new TPadded<2000>(p);
        break;  // above the largest block size
      default:
        child = new TAligned(p);
        break;
    }
    child->SetCaption(std::to_string(i));
    level.push_back(child);
    if (p->GetCount() == 10) ++parent;
  }
}

void ExpectTree(TNodrel* root, int count) {
  int seen = 0;
  for (TNodrel* n = root->GetNext(); n != nullptr; n = n->GetNext()) {
    ++seen;
    if (dynamic_cast<TAligned*>(n) != nullptr) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(n) % alignof(TAligned), 0u);
    }
  }
  EXPECT_EQ(seen, count);
}

TEST(NodeMemory, MixedSizesAndAlignmentsOnOneThread) {
  auto root = std::make_unique<TNodrel>();
  Build(root.get(), 5000, 0);
  ExpectTree(root.get(), 5000);
  root->Clear();
  Build(root.get(), 5000, 1);  // into the memory just emptied
  ExpectTree(root.get(), 5000);
  // Removing every other child frees blocks in the middle of their slabs; new ones fill them.
  for (int i = root->GetCount() - 1; i >= 0; i -= 2) root->DeleteItem(root->GetItem(i));
  Build(root.get(), 2000, 2);
  for (TNodrel* n = root->GetFirstChild(); n != nullptr; n = n->GetNextSibling())
    EXPECT_FALSE(n->Caption().empty());
}

// Memory held for nodes: every size (those above the slab classes too) aligned for any
// ordinary object, writable to its end, and given back in any order.
TEST(NodeMemory, HeldMemoryOfAnySize) {
  std::vector<std::pair<void*, size_t>> blocks;
  for (size_t size : {0u, 1u, 15u, 16u, 80u, 1024u, 1025u, 5000u}) {
    void* p = TNodrel::AllocateHeldMemory(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    std::memset(p, 0xA5, size);
    blocks.emplace_back(p, size);
  }
  for (size_t i = 0; i < blocks.size(); i += 2) TNodrel::ReleaseHeldMemory(blocks[i].first);
  for (size_t i = 1; i < blocks.size(); i += 2) {
    const auto* bytes = static_cast<const unsigned char*>(blocks[i].first);
    EXPECT_TRUE(std::all_of(bytes, bytes + blocks[i].second, [](unsigned char b) {
      return b == 0xA5;
    }));  // untouched by the releases around it
    TNodrel::ReleaseHeldMemory(blocks[i].first);
  }
  TNodrel::ReleaseHeldMemory(nullptr);
}

// Trees built on several threads at once; half of them are destroyed on another thread than
// the one that built them.
class NodeMemoryThreads : public ::testing::Test {};

TEST_F(NodeMemoryThreads, BuildAndDestroyAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kKept = 10;
  constexpr int kNodes = 2000;
  // Each thread builds trees it keeps and trees it destroys at once.
  std::vector<std::vector<std::unique_ptr<TNodrel>>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&kept, t] {
      for (int r = 0; r < kKept; ++r) {
        kept[static_cast<size_t>(t)].push_back(std::make_unique<TNodrel>());
        Build(kept[static_cast<size_t>(t)].back().get(), kNodes, t + r);
        auto scratch = std::make_unique<TNodrel>();
        Build(scratch.get(), kNodes / 4, r);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (const auto& trees : kept)
    for (const auto& tree : trees) ExpectTree(tree.get(), kNodes);
  // Then each destroys the trees of the next thread while building new ones.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&kept, t] {
      for (auto& tree : kept[static_cast<size_t>((t + 1) % kThreads)]) {
        tree.reset();
        auto fresh = std::make_unique<TNodrel>();
        Build(fresh.get(), kNodes / 4, t);
        ExpectTree(fresh.get(), kNodes / 4);
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

// Trees large enough to have fresh memory made resident ahead by the helper, built on several
// threads while another thread keeps giving kept memory back: the helper, the builders and the
// release meet on the heap's lists (ThreadSanitizer runs this).
TEST_F(NodeMemoryThreads, FreshMemoryMadeResidentAheadWhileReleased) {
  constexpr int kThreads = 3;
  constexpr int kNodes = 40000;
  ASSERT_TRUE(TNodrel::PrefaultNodeMemory());
  TNodrel::SetRetainedNodeMemory(0);
  TNodrel::ReleaseKeptNodeMemory();
  std::atomic<bool> done{false};
  std::thread releaser([&done] {
    while (!done.load()) {
      TNodrel::ReleaseKeptNodeMemory();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> builders;
  for (int t = 0; t < kThreads; ++t)
    builders.emplace_back([t] {
      for (int r = 0; r < 3; ++r) {
        auto tree = std::make_unique<TNodrel>();
        Build(tree.get(), kNodes, t + r);
        ExpectTree(tree.get(), kNodes);
      }
    });
  for (std::thread& th : builders) th.join();
  done = true;
  releaser.join();
  TNodrel::SetRetainedNodeMemory(TNodrel::kDefaultRetainedNodeMemory);
}

TEST(NodeMemory, RetentionLimitCanBeChangedAtAnyTime) {
  const size_t before = TNodrel::RetainedNodeMemory();
  EXPECT_EQ(before, TNodrel::kDefaultRetainedNodeMemory);
  for (size_t limit : {size_t{0}, size_t{1} << 20, before}) {
    TNodrel::SetRetainedNodeMemory(limit);
    EXPECT_EQ(TNodrel::RetainedNodeMemory(), limit);
    auto root = std::make_unique<TNodrel>();
    Build(root.get(), 20000, 3);
    root.reset();  // emptied memory kept up to the limit, the rest given back
    auto again = std::make_unique<TNodrel>();
    Build(again.get(), 20000, 3);
    ExpectTree(again.get(), 20000);
  }
  TNodrel::SetRetainedNodeMemory(before);
}

#if !defined(__SANITIZE_ADDRESS__)
using vcl::ResidentBytes;

// Memory kept from destroyed nodes goes back to the system on request, and the limit stays.
TEST(NodeMemory, ReleasingKeptMemoryGivesItsPagesBack) {
  constexpr int kNodes = 200000;
  // Memory kept from earlier tests in this process could fill the retention limit, and the
  // tree's emptied slabs would then go back at once instead of being kept.
  TNodrel::ReleaseKeptNodeMemory();
  {
    auto big = std::make_unique<TNodrel>();
    for (int i = 0; i < kNodes; ++i) new TNodrel(big.get());
  }
  const size_t kept = ResidentBytes();
  TNodrel::ReleaseKeptNodeMemory();
  EXPECT_GT(kept, ResidentBytes() + kNodes * sizeof(TNodrel) / 2);
  EXPECT_EQ(TNodrel::RetainedNodeMemory(), TNodrel::kDefaultRetainedNodeMemory);
  auto again = std::make_unique<TNodrel>();
  Build(again.get(), 20000, 1);
  ExpectTree(again.get(), 20000);
}

#if !defined(__SANITIZE_THREAD__)  // its shadow memory and its own thread would count as ours
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// A tree built into fresh memory has the next fresh memory made resident ahead of it by a
// helper thread: that memory goes back with the kept memory, and the helper ends once no more
// is taken.
TEST(NodeMemory, MemoryMadeResidentAheadIsGivenBackAndItsHelperEnds) {
  TNodrel::SetRetainedNodeMemory(0);
  TNodrel::ReleaseKeptNodeMemory();
  const int threads = ThreadCount();
  const size_t before = ResidentBytes();
  {
    auto tree = std::make_unique<TNodrel>();
    for (int i = 0; i < 50000; ++i) new TNodrel(tree.get());
  }
  TNodrel::ReleaseKeptNodeMemory();
  // The tree's slabs keep their header pages; what was made resident ahead is gone.
  EXPECT_LT(ResidentBytes(), before + (size_t{2} << 20));
  for (int wait = 0; wait < 50 && ThreadCount() > threads; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ThreadCount(), threads);
  TNodrel::SetRetainedNodeMemory(TNodrel::kDefaultRetainedNodeMemory);
}

TEST(NodeMemory, NoHelperStartsWhilePrefaultIsOff) {
  TNodrel::SetRetainedNodeMemory(0);
  TNodrel::ReleaseKeptNodeMemory();
  TNodrel::SetPrefaultNodeMemory(false);
  for (int wait = 0; wait < 50 && ThreadCount() > 1; ++wait)  // a helper of an earlier test
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int threads = ThreadCount();
  {
    auto tree = std::make_unique<TNodrel>();
    for (int i = 0; i < 50000; ++i) new TNodrel(tree.get());
    EXPECT_EQ(ThreadCount(), threads);
  }
  TNodrel::SetPrefaultNodeMemory(true);
  EXPECT_TRUE(TNodrel::PrefaultNodeMemory());
  TNodrel::SetRetainedNodeMemory(TNodrel::kDefaultRetainedNodeMemory);
}
#endif

// Consecutive nodes of one class built after a large tree was destroyed sit as closely as they
// would in fresh memory: the emptied memory is not handed out in scattered blocks.
TEST(NodeMemory, TreeBuiltAfterALargeOneIsDense) {
  {
    auto big = std::make_unique<TNodrel>();
    Build(big.get(), 200000, 0);
  }
  auto root = std::make_unique<TNodrel>();
  TNodrel* n = root.get();
  int near = 0;
  constexpr int kChain = 2000;
  for (int i = 0; i < kChain; ++i) {
    TNodrel* next = new TPadded<40>(n);
    near += std::llabs(reinterpret_cast<intptr_t>(next) - reinterpret_cast<intptr_t>(n)) < 4096;
    n = next;
  }
  EXPECT_GT(near, kChain * 95 / 100);
}
#endif

}  // namespace
}  // namespace nodrel
