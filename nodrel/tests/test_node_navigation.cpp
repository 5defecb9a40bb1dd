// Navigation over the tree, the order of siblings and paths.
#include <gtest/gtest.h>

#include <functional>

#include "nodrel/node.h"
#include "nodrel/watch.h"
#include "test_node_support.h"

namespace nodrel {
namespace {

using testing::Captions;
using testing::TRecorder;
using testing::TSample;

// Checks how a tree of nodes is walked, addressed and reordered. Each test builds its own sample
// tree, and several run a table of rows against it. The helper turns a null neighbour into "nil",
// so rows can hold plain strings and a mismatch prints names instead of addresses. In the
// reordering tables the rows share one tree and build on each other, so their order matters. A
// recorder installed as change handler shows which operations report, and the last tests compare
// the links between nodes with the child lists.
std::string CaptionOf(const TNodrel* n) { return n ? n->Caption() : "nil"; }

TEST(NodeNavigation, DepthFirstWalkAndPositions) {
  TSample s;
  // `absolute` is the place in the depth-first order counted from the top root, `level` the number
  // of ancestors and `index` the place among siblings, -1 for a node without a parent. A2 has no
  // child and no later sibling, so its next node is found by climbing to A and stepping to B.
  struct Row {
    TNodrel* node;
    const char* next;
    const char* prev;
    int absolute;
    int level;
    int index;
  };
  const Row rows[] = {
      {s.R, "A", "nil", 0, 0, -1}, {s.A, "A1", "R", 1, 1, 0},   {s.A1, "A2", "A", 2, 2, 0},
      {s.A2, "B", "A1", 3, 2, 1},  {s.B, "nil", "A2", 4, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.node->Caption());
    EXPECT_EQ(CaptionOf(r.node->GetNext()), r.next);
    EXPECT_EQ(CaptionOf(r.node->GetPrev()), r.prev);
    EXPECT_EQ(r.node->GetAbsoluteIndex(), r.absolute);
    EXPECT_EQ(r.node->GetLevel(), r.level);
    EXPECT_EQ(r.node->GetIndex(), r.index);
  }
  // The walk covers the top root's whole tree, also when started inside it.
  EXPECT_EQ(CaptionOf(s.A2->GetNext()), "B");
}

TEST(NodeNavigation, NeighboursAtTheEnds) {
  TSample s;
  EXPECT_EQ(s.A1->getPrevSibling(), nullptr);
  EXPECT_EQ(s.A2->GetNextSibling(), nullptr);
  EXPECT_EQ(s.A1->GetNextSibling(), s.A2);
  EXPECT_EQ(s.A2->getPrevSibling(), s.A1);
  EXPECT_EQ(s.R->GetNextSibling(), nullptr);
  EXPECT_EQ(s.R->getPrevSibling(), nullptr);
  EXPECT_EQ(s.A->GetFirstChild(), s.A1);
  EXPECT_EQ(s.A->GetLastChild(), s.A2);
  EXPECT_EQ(s.B->GetFirstChild(), nullptr);
  EXPECT_EQ(s.B->GetLastChild(), nullptr);
}

TEST(NodeNavigation, Paths) {
  TSample s;
  EXPECT_EQ(s.A2->GetPath(), "R.A.A2");
  EXPECT_EQ(s.R->GetPath(), "R");
  // The index path leaves the root out: A is child 0 of R and A2 is child 1 of A, hence "0.1", and
  // the root itself gets an empty path.
  EXPECT_EQ(s.A2->GetIndexPath(), "0.1");
  EXPECT_EQ(s.B->GetIndexPath(), "1");
  EXPECT_EQ(s.R->GetIndexPath(), "");
  // The root's own ID path is empty, yet the paths of its descendants begin with the root's part.
  EXPECT_EQ(s.R->GetIDPath(), "");
  auto identity = [](const TNodrel* n) { return std::to_string(reinterpret_cast<intptr_t>(n)); };
  EXPECT_EQ(s.A2->GetIDPath(), identity(s.R) + "." + identity(s.A) + "." + identity(s.A2));
  EXPECT_EQ(s.B->GetIDPath(), identity(s.R) + "." + identity(s.B));
  // An empty caption still takes part in the path, so its separator stays in front of "A".
  s.R->SetCaption("");
  EXPECT_EQ(s.A->GetPath(), ".A");
  s.A1->SetCaption("x.y");  // not escaped
  EXPECT_EQ(s.A1->GetPath(), ".A.x.y");
}

TEST(NodeNavigation, LookupByPath) {
  TSample s;
  struct Case {
    TNodrel* from;
    const char* path;
    TNodrel* found;
  };
  // Paths are compared whole and from the top root, wherever the search starts, so "A.A2" finds
  // nothing from R. The search looks at nodes after the start in walk order and runs on to the end
  // of the tree, but a start without children finds nothing at all.
  const Case byCaption[] = {
      {s.R, "R.A.A2", s.A2},  {s.R, "A.A2", nullptr},  {s.A, "R.B", s.B},  // past A's subtree
      {s.A2, "R.B", nullptr},                                              // A2 has no children
      {s.A, "R.A", nullptr},  // the node itself is never a candidate
      {s.R, "R", nullptr},    {s.R, "R.A.A", nullptr}, {s.R, "R.A.A2.", nullptr},
      {s.R, "", nullptr},
  };
  for (const Case& c : byCaption) {
    SCOPED_TRACE(std::string(c.from->Caption()) + " / " + c.path);
    EXPECT_EQ(c.from->GetItemOnPath(c.path), c.found);
  }
  // Index paths also count from the top root: "1" asked of A gives B, R's child 1, and not A2,
  // which is A's own child 1.
  const Case byIndex[] = {
      {s.R, "1", s.B}, {s.R, "0", s.A},      {s.R, "0.1", s.A2},
      {s.A, "1", s.B}, {s.A1, "1", nullptr}, {s.R, "2", nullptr},
  };
  for (const Case& c : byIndex) {
    SCOPED_TRACE(std::string(c.from->Caption()) + " / " + c.path);
    EXPECT_EQ(c.from->GetItemOnIndexPath(c.path), c.found);
  }
}

TEST(NodeNavigation, FirstOfTwoEqualPathsWins) {
  TSample s;
  // Now A1 and the new node share the path "R.A.A1". From R the walk meets A1 first; from B only
  // the new node lies ahead.
  s.B->SetCaption("A");
  TNodrel* inB = s.B->Add("A1", "TNodrel");
  EXPECT_EQ(s.R->GetItemOnPath("R.A.A1"), s.A1);
  EXPECT_EQ(s.A2->GetItemOnPath("R.A.A1"), nullptr);  // A2 is a leaf
  EXPECT_EQ(s.B->GetItemOnPath("R.A.A1"), inB);
}

TEST(NodeNavigation, ReorderingReportsTheMovedChild) {
  TSample s;
  TNodrel* c = s.A->Add("A3", "TNodrel");
  TRecorder rec;
  // Installed after A3 was added, so that insertion is not among the recorded calls.
  s.R->SetonChange(rec.Handler());
  struct Case {
    const char* what;
    std::function<void()> op;
    std::vector<std::string> order;
    size_t reports;  // each reaches A's handler, which receives A's parent R
  };
  // Each row starts from the order the previous one left. Move(0, 2) takes A2 out of A2, A1, A3
  // and puts it at index 2, giving A1, A3, A2; Exchange(2, 0) then swaps the ends. Equal valid
  // indexes still report in Move and Exchange, but not in SetIndex. Exchange ignores an index out
  // of range, where Move raises an error.
  const Case cases[] = {
      {"SetIndex to the front", [&] { s.A2->SetIndex(0); }, {"A2", "A1", "A3"}, 1},
      {"SetIndex to the current index", [&] { s.A2->SetIndex(0); }, {"A2", "A1", "A3"}, 0},
      {"Move forward", [&] { s.A->Move(0, 2); }, {"A1", "A3", "A2"}, 1},
      {"Move with equal indexes", [&] { s.A->Move(1, 1); }, {"A1", "A3", "A2"}, 1},
      {"Exchange", [&] { s.A->Exchange(2, 0); }, {"A2", "A3", "A1"}, 1},
      {"Exchange with equal indexes", [&] { s.A->Exchange(1, 1); }, {"A2", "A3", "A1"}, 1},
      {"Exchange with -1", [&] { s.A->Exchange(-1, 0); }, {"A2", "A3", "A1"}, 0},
      {"Exchange past the end", [&] { s.A->Exchange(0, 3); }, {"A2", "A3", "A1"}, 0},
      {"SetIndex on the root", [&] { s.R->SetIndex(3); }, {"A2", "A3", "A1"}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.op();
    EXPECT_EQ(Captions(s.A), k.order);
    // Take empties the recorder, so each row sees only its own reports.
    EXPECT_EQ(rec.Take(), std::vector<TNodrel*>(k.reports, s.R));
    for (int i = 0; i < s.A->GetCount(); ++i) EXPECT_EQ(s.A->GetItem(i)->GetIndex(), i);
  }
  EXPECT_EQ(c->GetIndex(), 1);
}

TEST(NodeNavigation, ReorderingUnderATopRootReachesNoHandler) {
  TSample s;
  TRecorder rec;
  s.R->SetonChange(rec.Handler());
  // All three calls really change the order (B A, then A B, then B A), so the silence is not that
  // of skipped work. R has no parent that a handler could be given.
  s.B->SetIndex(0);
  s.R->Move(0, 1);
  s.R->Exchange(0, 1);
  EXPECT_TRUE(rec.calls.empty());
}

TEST(NodeNavigation, InvalidPositionsRaiseTheListErrorAndKeepTheOrder) {
  TSample s;
  TRecorder rec;
  s.R->SetonChange(rec.Handler());
  struct Case {
    const char* what;
    std::function<void()> op;
  };
  // A has two children, so valid indexes are 0 and 1. Move checks them even when both are equal.
  const Case cases[] = {
      {"SetIndex -1", [&] { s.A1->SetIndex(-1); }},
      {"SetIndex Count", [&] { s.A1->SetIndex(2); }},
      {"Move from outside", [&] { s.A->Move(2, 0); }},
      {"Move to outside", [&] { s.A->Move(0, -1); }},
      {"Move with equal invalid indexes", [&] { s.A->Move(5, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.op(), vcl::EListError);
    EXPECT_EQ(Captions(s.A), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_TRUE(rec.calls.empty());
  }
}

TEST(NodeNavigation, InsertPlacesANewNodeOfTheClass) {
  TSample s;
  TNodrel* first = s.R->Insert(0, "TNodrel");
  EXPECT_EQ(first->Caption(), "");
  EXPECT_EQ(s.R->GetFirstChild(), first);
  // R holds three children by now, so index 3 is the position just past the last and still valid.
  TNodrel* last = s.R->Insert(3, "TNodrel");
  EXPECT_EQ(s.R->GetLastChild(), last);
  EXPECT_EQ(last->GetIndex(), 3);
  // Past the end: the node was appended before SetIndex failed, and stays last.
  EXPECT_THROW(s.R->Insert(9, "TNodrel"), vcl::EListError);
  EXPECT_EQ(s.R->GetCount(), 5);
  // An unknown class name fails before anything is added, unlike the bad index above, so the count
  // stays at 5.
  EXPECT_THROW(s.R->Insert(0, "TNoSuchItem"), ENodrelError);
  EXPECT_EQ(s.R->GetCount(), 5);
}

// The walk and the sibling steps read links kept beside the lists; the lists are the truth.
void ExpectLinksMatchLists(const TNodrel* root) {
  std::vector<const TNodrel*> order;  // depth first through the lists
  std::vector<const TNodrel*> pending{root};
  while (!pending.empty()) {
    const TNodrel* n = pending.back();
    pending.pop_back();
    order.push_back(n);
    // Pushed last to first, so that the first child is popped next and the order matches the walk.
    for (int i = n->GetCount() - 1; i >= 0; --i) pending.push_back(n->GetItem(i));
    for (int i = 0; i < n->GetCount(); ++i) {
      // GetItem gives null for -1 and for Count, which is just what the outer siblings must
      // report.
      EXPECT_EQ(n->GetItem(i)->GetNextSibling(), n->GetItem(i + 1)) << n->GetItem(i)->Caption();
      EXPECT_EQ(n->GetItem(i)->getPrevSibling(), n->GetItem(i - 1)) << n->GetItem(i)->Caption();
    }
    EXPECT_EQ(n->GetFirstChild(), n->GetItem(0)) << n->Caption();
  }
  std::vector<const TNodrel*> walked;
  // GetNext climbs out of a subtree, so `root` must be a top root for both sequences to end at the
  // same node.
  for (const TNodrel* n = root; n != nullptr; n = n->GetNext()) walked.push_back(n);
  EXPECT_EQ(walked, order);
}

// The swapped arguments reverse the order: for "A" and "B" the result is positive, so "B" comes
// first.
int ByCaptionDescending(TNodrel* a, TNodrel* b) {
  return vcl::CompareStr(b->Caption(), a->Caption());
}

TEST(NodeNavigation, SiblingLinksFollowEveryChangeOfTheLists) {
  TSample s;  // R: A (A1, A2), B
  TNodrel* C = s.R->Add("C", "TNodrel");
  for (const char* name : {"C1", "C2", "C3", "C4", "C5", "C6"}) C->Add(name, "TNodrel");
  // Holds a node outside R's tree: first P, until release() hands it to C, then the child removed
  // from C, under which A2 is moved later.
  auto parentless = std::make_unique<TNodrel>();
  parentless->SetCaption("P");
  struct Case {
    const char* what;
    std::function<void()> op;
  };
  // The links are checked after every row, on the tree all earlier rows left. R's children, for
  // example, go from F, A, B, C through Move(1, 3) to F, B, C, A and through Exchange(1, 2) to F,
  // C, B, A.
  const Case cases[] = {
      {"Insert at the front", [&] { s.R->Insert(0, "TNodrel")->SetCaption("F"); }},
      {"InsertItem", [&] { C->InsertItem(parentless.release()); }},
      {"RemoveItem of a middle child",
       [&] { parentless.reset(C->GetItem(1)), C->RemoveItem(parentless.get()); }},
      {"RemoveItem of the last child", [&] { C->DeleteItem(C->GetLastChild()); }},
      {"DeleteItem of the first child", [&] { C->DeleteItem(C->GetFirstChild()); }},
      {"Move forward", [&] { C->Move(0, 2); }},
      {"Move backward", [&] { C->Move(2, 0); }},
      {"Move to the end", [&] { s.R->Move(1, 3); }},
      {"Exchange the ends", [&] { C->Exchange(0, C->GetCount() - 1); }},
      {"Exchange neighbours", [&] { s.R->Exchange(1, 2); }},
      {"SetNodrel of a subtree", [&] { s.A->SetNodrel(C); }},
      {"SetNodrel into another tree", [&] { s.A2->SetNodrel(parentless.get()); }},
      {"Sort descending, recursively", [&] { s.R->CustomSort(&ByCaptionDescending, true); }},
      {"AlphaSort, recursively", [&] { s.R->AlphaSort(true); }},
      {"Clear and add again", [&] { s.A->Clear(), s.A->Add("A9", "TNodrel"); }},
      {"Assign a copy (a load)", [&] { C->Assign(s.R); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.op();
    ExpectLinksMatchLists(s.R);
  }
}

// A child that a Clear has taken out of the list has no sibling any more, while it waits to die.
TEST(NodeNavigation, ChildrenOfAClearHaveNoSiblings) {
  TSample s;  // R: A (A1, A2), B
  TNodrel* C = s.R->Add("C", "TNodrel");
  struct TProbe final : TNodeWatcher {
    // Ends the watch before the probe goes away, so no node keeps a pointer to a dead local.
    ~TProbe() { UnwatchAll(this); }
    TNodrel* B = nullptr;
    TNodrel* sibling = nullptr;
    TNodrel* next = nullptr;
    void NodeDestroyed(TNodrel*) noexcept override {
      // Runs while R is being cleared: A is dying and B, still alive, is already out of the list.
      sibling = B->GetNextSibling();
      next = B->GetNext();
    }
  } probe;
  probe.B = s.B;
  // C is B's real neighbour before the Clear. Starting from it instead of null makes the test fail
  // if the callback never runs.
  probe.sibling = probe.next = C;
  WatchNode(s.A, &probe);
  s.R->Clear();
  EXPECT_EQ(probe.sibling, nullptr);
  EXPECT_EQ(probe.next, nullptr);
}

}  // namespace
}  // namespace nodrel
