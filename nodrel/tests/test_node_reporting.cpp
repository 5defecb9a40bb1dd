// Change reports and batches, sorting, and the owner's property name.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "nodrel/node.h"
#include "test_node_support.h"

namespace nodrel {
namespace {

using testing::Captions;
using testing::TRecorder;

// Logs every Sort call; with `own` set it sorts in its own way and does not go down.
class TReportSortItem : public TNodrel {
  VCL_CLASS(TReportSortItem, TNodrel)
 public:
  using TNodrel::TNodrel;
  void Sort(TNodrelCompare compare, bool recurse) override {
    log.push_back(Caption());
    if (own) {
      if (GetCount() > 1) Exchange(0, GetCount() - 1);
      return;
    }
    TNodrel::Sort(compare, recurse);
  }
  bool own = false;
  static inline std::vector<std::string> log;
};

// An owner that publishes two class properties holding the same node.
class TReportOwner : public vcl::TPersistent {
  VCL_CLASS(TReportOwner, vcl::TPersistent)
 public:
  TNodrel* held = nullptr;
  int32_t Plain = 0;
  TNodrel* GetHeld() const { return held; }
};

}  // namespace

VCL_PUBLISHED(TReportSortItem)
VCL_PUBLISHED(TReportOwner, vcl::Prop("Alpha", &TReportOwner::GetHeld),
              vcl::Prop("Beta", &TReportOwner::GetHeld), vcl::Prop("Plain", &TReportOwner::Plain))

namespace {

// R with child C; C with child X; X with child X1. H is given to R's whole tree.
class NodeReporting : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::RegisterClasses({TNodrel::StaticClass(), TReportSortItem::StaticClass()});
    root = std::make_unique<TNodrel>();
    R = root.get();
    R->SetCaption("R");
    C = R->Add("C", "TNodrel");
    X = C->Add("X", "TNodrel");
    X->Add("X1", "TNodrel");
    R->SetonChange(H.Handler());
  }
  std::unique_ptr<TNodrel> root;
  TNodrel* R = nullptr;
  TNodrel* C = nullptr;
  TNodrel* X = nullptr;
  TRecorder H;
};

TEST_F(NodeReporting, WhoHearsWhat) {
  struct Case {
    const char* what;
    std::function<std::vector<TNodrel*>()> run;  // returns the expected calls
  };
  const Case cases[] = {
      {"Add on the top root",
       [&] {
         R->Add("n", "TNodrel");
         return std::vector<TNodrel*>{};
       }},
      {"Add on C",
       [&] {
         C->Add("n", "TNodrel");
         return std::vector<TNodrel*>{C};
       }},
      {"new with C as parent",
       [&] {
         new TNodrel(C);
         return std::vector<TNodrel*>{C};
       }},
      {"DeleteItem on C",
       [&] {
         C->DeleteItem(X);
         return std::vector<TNodrel*>{C};
       }},
      {"SetNodrel(nil) on X",
       [&] {
         X->SetNodrel(nullptr);
         delete X;
         return std::vector<TNodrel*>{R};
       }},
      {"SetNodrel of X under R",
       [&] {
         X->SetNodrel(R);  // removal reaches C's handler (R); the insertion into R nobody
         return std::vector<TNodrel*>{R};
       }},
      {"batch on R",
       [&] {
         R->BeginUpdate();
         R->EndUpdate();
         return std::vector<TNodrel*>{};
       }},
      {"batch on C",
       [&] {
         C->BeginUpdate();
         C->EndUpdate();
         return std::vector<TNodrel*>{C};
       }},
      {"nested batches on C",
       [&] {
         C->BeginUpdate();
         C->BeginUpdate();
         C->EndUpdate();
         C->EndUpdate();
         return std::vector<TNodrel*>{C, C};
       }},
      {"Add on C inside C's batch",
       [&] {
         C->BeginUpdate();
         C->Add("n", "TNodrel");  // C reports its own insertion to R
         C->Add("m", "TNodrel");
         return std::vector<TNodrel*>{C, C};
       }},
      {"Add on C inside R's batch",
       [&] {
         R->BeginUpdate();
         C->Add("n", "TNodrel");
         R->EndUpdate();  // a top root's EndUpdate reaches nobody
         return std::vector<TNodrel*>{};
       }},
      {"Add on X inside C's batch",
       [&] {
         C->BeginUpdate();
         X->Add("n", "TNodrel");
         return std::vector<TNodrel*>{};
       }},
      {"Clear on a childless node",
       [&] {
         X->GetItem(0)->Clear();
         return std::vector<TNodrel*>{};
       }},
      {"Clear on X",
       [&] {
         X->Clear();
         return std::vector<TNodrel*>{X};
       }},
      {"destroying X",
       [&] {
         delete X;  // X's Clear reports X to C; the removal reaches C's handler with R
         return std::vector<TNodrel*>{X, R};
       }},
      {"destroying C under the top root",
       [&] {
         delete C;  // C's Clear reaches R's handler; C's removal from a top root nobody
         return std::vector<TNodrel*>{C};
       }},
      {"destroying a leaf",
       [&] {
         delete X->GetItem(0);  // no children: only the removal, heard by X's handler with C
         return std::vector<TNodrel*>{C};
       }},
      {"EndUpdate without BeginUpdate",
       [&] {
         C->EndUpdate();          // reports C, leaves C at -1
         X->Add("n", "TNodrel");  // silenced by C's negative count
         return std::vector<TNodrel*>{C};
       }},
      {"SetCaption and sorting",
       [&] {
         C->SetCaption("renamed");
         R->AlphaSort(true);
         return std::vector<TNodrel*>{};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh tree per case
    H.calls.clear();
    const std::vector<TNodrel*> expected = c.run();
    EXPECT_EQ(H.Take(), expected);
  }
}

TEST_F(NodeReporting, SetonChangeReachesTheWholeSubtreeAndAddCopiesIt) {
  TRecorder other;
  C->SetonChange(other.Handler());
  TNodrel* y = X->Add("Y", "TNodrel");
  y->Add("Y1", "TNodrel");  // y got X's handler (other) from Add
  EXPECT_EQ(other.Take(), (std::vector<TNodrel*>{X, y}));
  EXPECT_TRUE(H.calls.empty());
  C->SetonChange(TNodrelOnChange());  // unassigned: nobody is called
  X->Add("Z", "TNodrel");
  EXPECT_TRUE(other.calls.empty());
  EXPECT_FALSE(static_cast<bool>(y->onChange()));
  EXPECT_TRUE(static_cast<bool>(R->onChange()));
}

TEST_F(NodeReporting, AFailingHandlerFailsTheReportingOperation) {
  C->SetonChange([](TNodrel*) { throw std::runtime_error("handler"); });
  EXPECT_THROW(X->EndUpdate(), std::runtime_error);  // reported to C, whose handler fails
  X->BeginUpdate();                                  // back to 0, so X's children report
  // Removal: the node is out of the list and parentless although the report failed.
  TNodrel* x1 = X->GetItem(0);
  EXPECT_THROW(X->RemoveItem(x1), std::runtime_error);
  std::unique_ptr<TNodrel> owned(x1);
  EXPECT_EQ(x1->GetParent(), nullptr);
  EXPECT_EQ(X->GetCount(), 0);
}

TEST_F(NodeReporting, AlphaSortOrdersByCharacterCodeWithoutReports) {
  TNodrel* n = R->Add("N", "TNodrel");
  for (const char* c : {"b", "A", "a"}) {
    TNodrel* child = n->Add(c, "TNodrel");
    for (const char* g : {"z", "Y", "x"}) child->Add(g, "TNodrel");
  }
  H.calls.clear();
  n->AlphaSort(false);
  EXPECT_EQ(Captions(n), (std::vector<std::string>{"A", "a", "b"}));
  EXPECT_EQ(Captions(n->GetItem(0)), (std::vector<std::string>{"z", "Y", "x"}));
  n->CustomSort(nullptr, true);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Captions(n->GetItem(i)), (std::vector<std::string>{"Y", "x", "z"}));
  EXPECT_TRUE(H.calls.empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(n->GetItem(i)->GetIndex(), i);
}

// Records the comparison calls by caption.
std::vector<std::pair<std::string, std::string>> compared;
int RecordingCompare(TNodrel* a, TNodrel* b) {
  compared.emplace_back(a->Caption(), b->Caption());
  return vcl::CompareStr(a->Caption(), b->Caption());
}

TEST_F(NodeReporting, TheQuicksortMakesItsComparisonsInItsOrder) {
  using Calls = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<const char*> children;
    Calls calls;
  };
  const Case cases[] = {
      {{"only"}, {{"only", "only"}, {"only", "only"}}},
      {{"c", "a", "b"}, {{"c", "a"}, {"b", "a"}, {"a", "a"}, {"c", "c"}, {"b", "c"}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    TNodrel node;
    for (const char* caption : c.children) node.Add(caption, "TNodrel");
    compared.clear();
    node.Sort(&RecordingCompare, false);
    EXPECT_EQ(compared, c.calls);
  }
}

TEST_F(NodeReporting, RecursionCallsEachChildsSortDepthFirstInTheNewOrder) {
  TReportSortItem top;
  top.SetCaption("top");
  TNodrel* b = top.Add("b", "TReportSortItem");
  TNodrel* a = top.Add("a", "TReportSortItem");
  b->Add("b2", "TReportSortItem")->Add("leaf", "TReportSortItem");
  b->Add("b1", "TReportSortItem");
  a->Add("a2", "TReportSortItem");
  a->Add("a1", "TReportSortItem");
  auto* own = static_cast<TReportSortItem*>(a);
  own->own = true;  // sorts its own way and leaves the level below alone
  a->GetItem(0)->Add("q", "TNodrel");
  a->GetItem(0)->Add("p", "TNodrel");
  TReportSortItem::log.clear();
  top.AlphaSort(true);
  // Leaves are not called; children are taken in the order their parent's sort left them.
  EXPECT_EQ(TReportSortItem::log, (std::vector<std::string>{"top", "a", "b", "b2"}));
  EXPECT_EQ(Captions(a), (std::vector<std::string>{"a1", "a2"}));  // its own exchange
  EXPECT_EQ(Captions(a->GetItem(1)), (std::vector<std::string>{"q", "p"}));
  EXPECT_EQ(Captions(b), (std::vector<std::string>{"b1", "b2"}));
}

TEST_F(NodeReporting, SortNeedsAComparison) { EXPECT_THROW(R->Sort(nullptr, false), ENodrelError); }

TEST_F(NodeReporting, AFailingComparisonLeavesAConsistentOrder) {
  TNodrel node;
  for (int i = 0; i < 50; ++i) node.Add(std::to_string((i * 37) % 50), "TNodrel");
  static int budget;
  budget = 60;
  auto failing = [](TNodrel* a, TNodrel* b) {
    if (--budget == 0) throw std::runtime_error("compare");
    return vcl::CompareStr(a->Caption(), b->Caption());
  };
  EXPECT_THROW(node.CustomSort(failing, false), std::runtime_error);
  std::vector<std::string> captions = Captions(&node);
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(std::unique(captions.begin(), captions.end()), captions.end());
  EXPECT_EQ(captions.size(), 50u);
  for (int i = 0; i < node.GetCount(); ++i) EXPECT_EQ(node.GetItem(i)->GetIndex(), i);
}

TEST_F(NodeReporting, InconsistentComparisonsStayInBounds) {
  TNodrel node;
  const int n = 3000;
  for (int i = 0; i < n; ++i) node.Add(std::to_string(i), "TNodrel");
  struct Case {
    const char* what;
    TNodrelCompare compare;
  };
  static unsigned state;
  const Case cases[] = {
      {"always less (the deepest split)", [](TNodrel*, TNodrel*) { return -1; }},
      {"always greater", [](TNodrel*, TNodrel*) { return 1; }},
      {"random",
       [](TNodrel*, TNodrel*) {
         state = state * 1103515245u + 12345u;
         return static_cast<int>((state >> 16) % 3) - 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    node.Sort(c.compare, false);
    ASSERT_EQ(node.GetCount(), n);
    std::vector<bool> seen(n);
    for (int i = 0; i < n; ++i) {
      TNodrel* child = node.GetItem(i);
      EXPECT_EQ(child->GetIndex(), i);
      seen[static_cast<size_t>(std::stoi(child->Caption()))] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), n);
  }
}

TEST(NodePropName, TheLastHoldingPropertyWinsAndStaysCached) {
  TReportOwner owner;
  TNodrel node;
  EXPECT_EQ(node.GetPropName(), "");  // no owner
  node.SetOwner(&owner);
  EXPECT_EQ(node.GetPropName(), "");  // not held: not cached, searched again next time
  owner.held = &node;
  EXPECT_EQ(node.GetPropName(), "Beta");
  owner.held = nullptr;
  EXPECT_EQ(node.GetPropName(), "Beta");
}

}  // namespace
}  // namespace nodrel
