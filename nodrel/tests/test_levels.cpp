// The level index: its shape, its rebuilds, and the hook it keeps on its tree.
#include <gtest/gtest.h>

#include "nodrel/levels.h"
#include "test_node_support.h"

namespace nodrel {
namespace {

using testing::TRecorder;
using testing::TSample;

// The indexed nodes the link items of `group` refer to, by caption.
std::vector<std::string> Linked(const TNodrel* group) {
  std::vector<std::string> out;
  if (group == nullptr) return {"nil"};
  for (int i = 0; i < group->GetCount(); ++i) out.push_back(group->GetItem(i)->Link()->Caption());
  return out;
}
using Names = std::vector<std::string>;

// Every node of the subtree below `top` has exactly this handler (compared by a probe call).
void ExpectHandlerEverywhere(TNodrel* top, TRecorder* expected) {
  for (TNodrel* n = top; n != nullptr; n = n->GetNext()) {
    SCOPED_TRACE(n->GetPath());
    if (expected == nullptr) {
      EXPECT_FALSE(static_cast<bool>(n->onChange()));
      continue;
    }
    ASSERT_TRUE(static_cast<bool>(n->onChange()));
    expected->calls.clear();
    n->onChange()(n);
    EXPECT_EQ(expected->Take(), std::vector<TNodrel*>{n});
  }
}

TEST(Levels, ShapeOfTheIndex) {
  TSample s;
  TLevels levels(s.R);
  EXPECT_EQ(levels.Tree(), s.R);
  EXPECT_EQ(levels.GetDepth(), 2);
  EXPECT_EQ(Linked(levels.GetLevel(0)), (Names{"A", "B"}));
  EXPECT_EQ(Linked(levels.GetLevel(1)), (Names{"A1", "A2"}));
  EXPECT_EQ(levels.GetLevel(2), nullptr);
  EXPECT_EQ(levels.GetLevel(-1), nullptr);
  EXPECT_EQ(Linked(levels.Leaves()), (Names{"A1", "A2", "B"}));
  // Groups and links are plain, uncaptioned nodes without a handler.
  const TNodrel* link = levels.GetLevel(1)->GetItem(0);
  EXPECT_EQ(link->ClassName(), "TNodrel");
  EXPECT_EQ(link->Caption(), "");
  EXPECT_FALSE(static_cast<bool>(link->onChange()));
  EXPECT_FALSE(static_cast<bool>(levels.GetLevel(0)->onChange()));
}

TEST(Levels, NodeWithoutChildrenAndNoTree) {
  TNodrel lone;
  TLevels onLone(&lone);
  EXPECT_EQ(onLone.GetDepth(), 0);
  EXPECT_EQ(onLone.Leaves()->GetCount(), 0);
  TLevels empty;
  EXPECT_EQ(empty.Tree(), nullptr);
  EXPECT_EQ(empty.GetDepth(), 0);
  empty.Changed(nullptr);
  EXPECT_EQ(empty.GetDepth(), 0);
}

TEST(Levels, ReportsRebuildAndEveryLeafIsListedOnce) {
  TSample s;
  TLevels levels(s.R);
  s.A->Add("A3", "TNodrel");
  s.A->Add("A4", "TNodrel");
  s.A->DeleteItem(s.A->GetLastChild());
  EXPECT_EQ(Linked(levels.GetLevel(1)), (Names{"A1", "A2", "A3"}));
  EXPECT_EQ(Linked(levels.Leaves()), (Names{"A1", "A2", "A3", "B"}));
  s.A1->Add("A11", "TNodrel");
  EXPECT_EQ(levels.GetDepth(), 3);
  EXPECT_EQ(Linked(levels.Leaves()), (Names{"A11", "A2", "A3", "B"}));
}

TEST(Levels, ChangesUnderTheTopRootWaitForTheNextRebuild) {
  TSample s;
  TLevels levels(s.R);
  s.R->Add("C", "TNodrel");
  EXPECT_EQ(Linked(levels.GetLevel(0)), (Names{"A", "B"}));
  levels.SetNodrel(s.R);
  EXPECT_EQ(Linked(levels.GetLevel(0)), (Names{"A", "B", "C"}));
  s.B->Add("B1", "TNodrel");  // the tree is still hooked after rebuilding on it
  EXPECT_EQ(Linked(levels.GetLevel(1)), (Names{"A1", "A2", "B1"}));
}

TEST(Levels, TheFormerHandlerIsSilentMeanwhileAndRestoredEverywhere) {
  TSample s;
  TRecorder h;
  TRecorder other;
  s.R->SetonChange(h.Handler());
  s.B->SetonChange(other.Handler());
  {
    TLevels levels(s.R);
    s.A->Add("A3", "TNodrel");
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(levels.GetLevel(1)->GetCount(), 3);
  }
  ExpectHandlerEverywhere(s.R, &h);  // B too, which had another one
}

TEST(Levels, ATreeWithoutHandlerIsLeftWithoutOne) {
  TSample s;
  { TLevels levels(s.R); }
  ExpectHandlerEverywhere(s.R, nullptr);
  TLevels later;
  later.SetNodrel(s.R);
  EXPECT_EQ(later.GetDepth(), 2);
  later.SetNodrel(nullptr);
  ExpectHandlerEverywhere(s.R, nullptr);
}

TEST(Levels, SetNodrelNilEmptiesTheIndexAndLetsGoOfTheTree) {
  TSample s;
  TRecorder h;
  s.R->SetonChange(h.Handler());
  TLevels levels(s.R);
  levels.SetNodrel(nullptr);
  EXPECT_EQ(levels.Tree(), nullptr);
  EXPECT_EQ(levels.GetDepth(), 0);
  EXPECT_EQ(levels.Leaves()->GetCount(), 0);
  s.A->Add("A3", "TNodrel");  // reaches the restored handler, not the index
  EXPECT_EQ(h.Take(), std::vector<TNodrel*>{s.A});
  EXPECT_EQ(levels.GetDepth(), 0);
}

TEST(Levels, SwitchingTreesMovesTheHook) {
  TSample first;
  TSample second;
  TRecorder h1;
  TRecorder h2;
  first.R->SetonChange(h1.Handler());
  second.R->SetonChange(h2.Handler());
  {
    TLevels levels(first.R);
    levels.SetNodrel(second.R);
    ExpectHandlerEverywhere(first.R, &h1);
    first.A->Add("A3", "TNodrel");
    EXPECT_EQ(h1.Take(), std::vector<TNodrel*>{first.A});
    second.A->Add("A3", "TNodrel");  // the second tree now reports to the index
    EXPECT_TRUE(h2.calls.empty());
    EXPECT_EQ(Linked(levels.GetLevel(1)), (Names{"A1", "A2", "A3"}));
  }
  ExpectHandlerEverywhere(second.R, &h2);
  // After the switched index is gone, the first tree still reports safely (ASan checks this).
  first.A1->Add("A11", "TNodrel");
  EXPECT_EQ(h1.Take(), std::vector<TNodrel*>{first.A1});
}

TEST(Levels, HandlerCopiesLeftBehindFallSilent) {
  TSample s;
  TNodrel elsewhere;
  auto levels = std::make_unique<TLevels>(s.R);
  s.A->SetNodrel(&elsewhere);  // A and its children keep the index's handler
  levels->SetNodrel(s.R);
  EXPECT_EQ(levels->GetDepth(), 1);
  levels.reset();
  ASSERT_TRUE(static_cast<bool>(s.A->onChange()));
  s.A1->Add("late", "TNodrel");  // reaches A's stale copy, which no longer calls anything
  s.A->DeleteItem(s.A1);
  EXPECT_EQ(s.A->GetCount(), 1);
}

// Counts its rebuilds: the installed handler reaches the most derived Changed.
class TCountingLevels : public TLevels {
  VCL_CLASS(TCountingLevels, TLevels)
 public:
  using TLevels::TLevels;
  void Changed(TNodrel* item) override {
    ++rebuilds;
    TLevels::Changed(item);
  }
  int rebuilds = 0;
};

}  // namespace

VCL_PUBLISHED(TCountingLevels)

namespace {

TEST(Levels, RebuildIsDispatchedOnTheIndexClass) {
  TSample s;
  TCountingLevels levels(s.R);
  s.A->Add("A3", "TNodrel");
  s.B->Add("B1", "TNodrel");
  EXPECT_EQ(levels.rebuilds, 2);
  EXPECT_EQ(levels.GetLevel(1)->GetCount(), 4);
}

}  // namespace
}  // namespace nodrel
