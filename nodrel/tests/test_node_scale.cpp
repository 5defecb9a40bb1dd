// Odd shapes at scale: a chain a million levels deep and a node with 100,000 children. These
// check results and that nothing recurses along the tree; the timings live in bench/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "nodrel/levels.h"
#include "nodrel/node.h"
#include "test_node_support.h"

namespace nodrel {
namespace {

using testing::TRecorder;

constexpr int kDepth = 1'000'000;
constexpr int kWidth = 100'000;

// Every child of `node` reports its own position, walking forwards and backwards.
void ExpectExactIndexes(const TNodrel* node) {
  int i = 0;
  for (TNodrel* c = node->GetFirstChild(); c != nullptr; c = c->GetNextSibling(), ++i)
    ASSERT_EQ(c->GetIndex(), i);
  ASSERT_EQ(i, node->GetCount());
  for (TNodrel* c = node->GetLastChild(); c != nullptr; c = c->getPrevSibling()) {
    --i;
    ASSERT_EQ(node->GetItem(i), c);
  }
  ASSERT_EQ(i, 0);
}

TEST(NodeScale, ChainAMillionLevelsDeep) {
  vcl::RegisterClass(TNodrel::StaticClass());
  auto root = std::make_unique<TNodrel>();
  TNodrel* deepest = root.get();
  for (int i = 0; i < kDepth; ++i)
    deepest = (i % 2 ? deepest->Add("b", "TNodrel") : new TNodrel(deepest));
  EXPECT_EQ(deepest->GetLevel(), kDepth);

  int steps = 0;
  const TNodrel* n = root.get();
  for (; n->GetNext() != nullptr; n = n->GetNext()) ++steps;
  EXPECT_EQ(steps, kDepth);
  EXPECT_EQ(n, deepest);
  for (steps = 0; n->GetPrev() != nullptr; n = n->GetPrev()) ++steps;
  EXPECT_EQ(steps, kDepth);
  EXPECT_EQ(n, root.get());

  TRecorder rec;
  root->SetonChange(rec.Handler());
  EXPECT_TRUE(static_cast<bool>(deepest->onChange()));
  root->AlphaSort(true);
  EXPECT_TRUE(rec.calls.empty());
  deepest->Add("leaf", "TNodrel");
  EXPECT_EQ(rec.Take(), std::vector<TNodrel*>{deepest});

  {
    TLevels levels(root.get());
    EXPECT_EQ(levels.GetDepth(), kDepth + 1);
    EXPECT_EQ(levels.Leaves()->GetCount(), 1);
  }

  // Destroying a middle node reports it to its parent once, then its removal.
  TNodrel* middle = root.get();
  for (int i = 0; i < kDepth / 2; ++i) middle = middle->GetFirstChild();
  TNodrel* above = middle->GetParent();
  delete middle;
  EXPECT_EQ(rec.Take(), (std::vector<TNodrel*>{middle, above->GetParent()}));
  EXPECT_FALSE(above->GetChildren());
  root->Clear();
  EXPECT_FALSE(root->GetChildren());
  for (int i = 0; i < kDepth; ++i) deepest = new TNodrel(i == 0 ? root.get() : deepest);
  root.reset();  // and a whole chain with its root
}

TEST(NodeScale, NodeWithAHundredThousandChildren) {
  vcl::RegisterClass(TNodrel::StaticClass());
  TNodrel root;
  for (int i = 0; i < kWidth; ++i) root.Add(std::to_string((i * 7919) % kWidth), "TNodrel");
  int visited = 0;
  for (TNodrel* n = root.GetFirstChild(); n != nullptr; n = n->GetNext()) ++visited;
  EXPECT_EQ(visited, kWidth);
  ExpectExactIndexes(&root);

  root.Insert(0, "TNodrel");
  ExpectExactIndexes(&root);
  root.Insert(kWidth / 2, "TNodrel");
  ExpectExactIndexes(&root);
  root.Move(0, root.GetCount() - 1);
  ExpectExactIndexes(&root);
  root.Move(root.GetCount() - 1, 3);
  ExpectExactIndexes(&root);
  root.Exchange(1, root.GetCount() - 2);
  ExpectExactIndexes(&root);
  root.GetItem(kWidth / 3)->SetIndex(kWidth / 4);
  ExpectExactIndexes(&root);
  root.DeleteItem(root.GetItem(10));
  delete root.GetItem(0);
  ExpectExactIndexes(&root);
  TNodrel* moved = root.GetItem(kWidth / 2);
  moved->SetNodrel(root.GetItem(0));
  ExpectExactIndexes(&root);
  EXPECT_EQ(moved->GetIndex(), 0);

  root.AlphaSort(false);
  ExpectExactIndexes(&root);
  for (int i = 1; i < root.GetCount(); ++i)
    ASSERT_LE(vcl::CompareStr(root.GetItem(i - 1)->Caption(), root.GetItem(i)->Caption()), 0);

  // Removing from the front, one by one, keeps every step cheap and every index exact.
  for (int i = 0; i < 1000; ++i) root.DeleteItem(root.GetFirstChild());
  ExpectExactIndexes(&root);
  EXPECT_EQ(root.GetCount(), kWidth + 2 - 2 - 1 - 1000);
}

// 2^31 insertions into one node take many seconds (more in sanitizer builds), so this runs only
// when MORVANE_LONG_TESTS is set (CI sets it for the release build).
TEST(NodeScale, IDCounterWrapsAtTheEndOfItsRange) {
  if (std::getenv("MORVANE_LONG_TESTS") == nullptr) GTEST_SKIP() << "set MORVANE_LONG_TESTS";
  TNodrel parent;
  TNodrel child;
  constexpr int64_t kToTheTop = int64_t{1} << 31;
  for (int64_t i = 0; i < kToTheTop; ++i) {
    parent.InsertItem(&child);
    parent.RemoveItem(&child);
  }
  EXPECT_EQ(child.ID(), std::numeric_limits<int32_t>::max());
  parent.InsertItem(&child);
  EXPECT_EQ(child.ID(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(parent.NextID(), std::numeric_limits<int32_t>::min() + 1);
  parent.RemoveItem(&child);
}

}  // namespace
}  // namespace nodrel
