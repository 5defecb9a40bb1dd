// Tree nodes: identity, children, parent and owner, construction failure, destruction.
#include <gtest/gtest.h>

#include <stdexcept>

#include "nodrel/node.h"
#include "test_node_support.h"
#include "vcl/registry.h"

namespace nodrel {
namespace {

using testing::Captions;
using testing::TRecorder;
using testing::TSample;

// Logs its destruction and its EndUpdate calls, and counts live instances.
class TTreeTraceItem : public TNodrel {
  VCL_CLASS(TTreeTraceItem, TNodrel)
 public:
  // The count goes up only after the base constructor has succeeded. If TNodrel(parent) throws,
  // neither this body nor the destructor runs, so live stays balanced.
  explicit TTreeTraceItem(TNodrel* parent = nullptr) : TNodrel(parent) { ++live; }
  ~TTreeTraceItem() override {
    --live;
    // The entry is built while the TNodrel part is still alive, so caption, children and parent
    // can be read. A child A1 dying under A logs "A1 under A", and a node without parent or
    // children logs just its caption.
    log.push_back(Caption() + (GetChildren() ? " with children" : "") +
                  (GetParent() ? " under " + GetParent()->Caption() : ""));
  }
  // The entry is logged before the base call, so anything the base call sets off appears after it
  // in the log.
  void EndUpdate() override {
    log.push_back("end " + Caption());
    TNodrel::EndUpdate();
  }
  // SetUp does not reset this counter, so a test that leaves an instance alive spoils the live
  // checks of the tests after it.
  static inline int live = 0;
  static inline std::vector<std::string> log;
};

// Fails after its base has put it under the parent.
class TTreeFailingItem : public TNodrel {
  VCL_CLASS(TTreeFailingItem, TNodrel)
 public:
  explicit TTreeFailingItem(TNodrel* parent = nullptr) : TNodrel(parent) {
    // The base is complete at this point, so C++ runs ~TNodrel but not this class's destructor.
    // Taking the node out of the parent is therefore left to the base. Without a parent,
    // construction succeeds.
    if (parent != nullptr) throw std::runtime_error("refused");
  }
};

// Leaves two new children with its parent as it dies.
class TTreeAdoptingItem : public TNodrel {
  VCL_CLASS(TTreeAdoptingItem, TNodrel)
 public:
  using TNodrel::TNodrel;
  ~TTreeAdoptingItem() override {
    // Without a parent there is nobody to hand children to.
    if (GetParent() == nullptr) return;
    // The new children are plain TNodrel, so destroying them later adds no more nodes and the
    // chain ends after one generation.
    GetParent()->Add(Caption() + "1", "TNodrel");
    GetParent()->Add(Caption() + "2", "TNodrel");
  }
};

// Registered like the others but not derived from TNodrel: looking it up by name succeeds, and
// only the check for a node class can turn it down.
class TTreeNotANode : public vcl::TPersistent {
  VCL_CLASS(TTreeNotANode, vcl::TPersistent)
};

}  // namespace

VCL_PUBLISHED(TTreeTraceItem)
VCL_PUBLISHED(TTreeFailingItem)
VCL_PUBLISHED(TTreeAdoptingItem)
VCL_PUBLISHED(TTreeNotANode)

namespace {

class NodeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Add finds classes by name in the registry, so they must be there before a test body runs.
    // SetUp runs for each test, so the same classes are registered again and again and the
    // registry has to accept repeats.
    vcl::RegisterClasses({TNodrel::StaticClass(), TTreeTraceItem::StaticClass(),
                          TTreeFailingItem::StaticClass(), TTreeNotANode::StaticClass(),
                          TTreeAdoptingItem::StaticClass()});
    // The log is static and still holds what earlier tests destroyed.
    TTreeTraceItem::log.clear();
  }
};

TEST_F(NodeTree, IdsComeFromTheParentAndOnlyGrow) {
  TNodrel root;
  TNodrel* a = root.Add("a", "TNodrel");
  // Constructing with a parent draws from the same counter as Add, which is why b gets 1 between
  // the 0 of a and the 2 of c.
  TNodrel* b = new TNodrel(&root);
  TNodrel* c = root.Add("c", "TNodrel");
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(b->ID(), 1);
  EXPECT_EQ(c->ID(), 2);
  EXPECT_EQ(root.NextID(), 3);
  root.DeleteItem(a);
  root.DeleteItem(c);
  // Deleting a child directly has to unlink it from root as DeleteItem does, or the count below
  // would not reach 0.
  delete b;
  EXPECT_EQ(root.GetCount(), 0);
  // The parent is empty again, yet the counter stands at 3: IDs of destroyed children are not
  // handed out a second time.
  EXPECT_EQ(root.Add("d", "TNodrel")->ID(), 3);
  root.Clear();
  // Clear does not reset the counter either, so the next child gets 4 and not 0.
  EXPECT_EQ(root.Add("e", "TNodrel")->ID(), 4);
}

TEST_F(NodeTree, NewWithParentAppendsAndOwns) {
  TNodrel root;
  // The test has no delete for these two: the constructor hands them to root, which destroys them
  // when it goes out of scope.
  auto* first = new TNodrel(&root);
  auto* second = new TTreeTraceItem(&root);
  EXPECT_EQ(root.GetCount(), 2);
  EXPECT_EQ(root.GetItem(1), second);
  EXPECT_EQ(second->GetParent(), &root);
  EXPECT_EQ(second->GetCollection(), &root);
  EXPECT_EQ(second->GetOwner(), &root);
  EXPECT_EQ(first->GetIndex(), 0);
  EXPECT_EQ(second->GetIndex(), 1);
  EXPECT_TRUE(root.GetChildren());
}

TEST_F(NodeTree, AddCreatesTheNamedClassWithCaption) {
  TNodrel root;
  TNodrel* item = root.Add("note", "ttreetraceitem");  // the registry ignores case
  EXPECT_EQ(item->ClassType(), TTreeTraceItem::StaticClass());
  EXPECT_EQ(item->Caption(), "note");
  // The display name is the class name as declared, not the spelling passed to Add, and it does
  // not follow the caption.
  EXPECT_EQ(item->GetDisplayName(), "TTreeTraceItem");
  item->SetCaption("renamed");
  EXPECT_EQ(item->GetDisplayName(), "TTreeTraceItem");
}

TEST_F(NodeTree, AddRejectsUnknownAndForeignClassesWithoutChange) {
  TNodrel root;
  root.Add("x", "TNodrel");
  struct Case {
    const char* className;
    const char* message;
  };
  // The cases cover a name that is not registered, a registered class that is no node, and a name
  // with control characters. The last comes back escaped, newline as \x0A and carriage return as
  // \x0D, which keeps the message on one line.
  for (const Case& c : {Case{"TNoSuchItem", "Class TNoSuchItem not found"},
                        Case{"TTreeNotANode", "Class TTreeNotANode is not a tree node class"},
                        Case{"TNo\nSuch\rItem", "Class TNo\\x0ASuch\\x0DItem not found"}}) {
    SCOPED_TRACE(c.className);
    try {
      root.Add("y", c.className);
      FAIL() << "no error";
    } catch (const ENodrelError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(root.GetCount(), 1);
    // The ID of "x" was 0, so NextID is 1. It stays there because a refused Add fails before it
    // draws an ID.
    EXPECT_EQ(root.NextID(), 1);
  }
}

TEST_F(NodeTree, AddClassIsAddByClassReference) {
  TNodrel root;
  TNodrel* item = root.AddClass("note", TTreeTraceItem::StaticClass());
  EXPECT_EQ(item->ClassType(), TTreeTraceItem::StaticClass());
  EXPECT_EQ(item->Caption(), "note");
  EXPECT_EQ(root.GetItem(0), item);
  struct Case {
    vcl::TClass cls;
    const char* message;
  };
  // A null class reference is reported under the name "nil" and raises the same error type as a
  // class that is no node.
  for (const Case& c :
       {Case{nullptr, "Class nil is not a tree node class"},
        Case{TTreeNotANode::StaticClass(), "Class TTreeNotANode is not a tree node class"}}) {
    try {
      root.AddClass("y", c.cls);
      FAIL() << "no error";
    } catch (const ENodrelError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(root.GetCount(), 1);
  }
}

TEST_F(NodeTree, ConstructionFailingInTheReportLeavesTheParentAsItWas) {
  TNodrel top;
  TNodrel* parent = top.Add("P", "TNodrel");
  parent->Add("kept", "TNodrel");
  std::vector<TNodrel*> calls;
  top.SetonChange([&](TNodrel* item) {
    calls.push_back(item);
    // Only the first report fails. The second arrives while the failed insertion is being undone,
    // and has to get through for the undo to finish.
    if (calls.size() == 1) throw std::runtime_error("handler fails");
  });
  EXPECT_THROW(
      {
        try {
          // If the constructor throws, the new expression frees the memory itself, so there is no
          // pointer to clean up here.
          new TTreeTraceItem(parent);
        } catch (const ENodrelError& e) {
          // The handler's runtime_error does not come out as it was: the insertion replaces it
          // with an ENodrelError that has its own message.
          EXPECT_EQ(e.Message(), "Unable Set Collection");
          throw;
        }
      },
      ENodrelError);
  EXPECT_EQ(TTreeTraceItem::live, 0);  // nothing leaked (the sanitizer build checks memory)
  EXPECT_EQ(Captions(parent), std::vector<std::string>{"kept"});
  // The insertion was reported to top's handler (which failed), the removal to parent's.
  EXPECT_EQ(calls, (std::vector<TNodrel*>{parent, &top}));
  // Through Add the same failure reaches the caller and the child count stays.
  calls.clear();
  // Clearing calls also rearms the handler, since it throws when the size reaches 1. That makes
  // this Add fail at the same point as the constructor above.
  EXPECT_THROW(parent->Add("again", "TNodrel"), ENodrelError);
  EXPECT_EQ(parent->GetCount(), 1);
}

TEST_F(NodeTree, DerivedConstructorFailureTakesTheNodeOutAgain) {
  TNodrel root;
  root.Add("a", "TNodrel");
  // An exception from a derived constructor passes through Add with its type unchanged, unlike the
  // handler failure in the test before, which becomes an ENodrelError.
  EXPECT_THROW(root.Add("b", "TTreeFailingItem"), std::runtime_error);
  EXPECT_EQ(Captions(&root), std::vector<std::string>{"a"});
  EXPECT_THROW(new TTreeFailingItem(&root), std::runtime_error);
  EXPECT_EQ(root.GetCount(), 1);
  EXPECT_EQ(root.GetItem(0)->GetIndex(), 0);
}

TEST_F(NodeTree, BrokenPreconditionsAreRejectedAndChangeNothing) {
  TSample s;
  TNodrel stray;
  TNodrel* strayChild = stray.Add("S1", "TNodrel");
  TRecorder rec;
  // The recorder listens from the root so that a refused call which still reported a change would
  // show up in rec.calls.
  s.R->SetonChange(rec.Handler());
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // The cases run in turn on the same objects, so each relies on the earlier ones having changed
  // nothing. Several would close a loop, such as putting stray under its own child or R under A1.
  const Case cases[] = {
      {"InsertItem of an attached node", [&] { s.B->InsertItem(s.A1); }},
      {"InsertItem of nullptr", [&] { s.B->InsertItem(nullptr); }},
      {"InsertItem of itself", [&] { stray.InsertItem(&stray); }},
      {"InsertItem of its own top root", [&] { strayChild->InsertItem(&stray); }},
      {"DeleteItem of a grandchild", [&] { s.R->DeleteItem(s.A1); }},
      {"DeleteItem of another tree's node", [&] { s.A->DeleteItem(strayChild); }},
      {"DeleteItem of nullptr", [&] { s.A->DeleteItem(nullptr); }},
      {"RemoveItem of a non-child", [&] { s.B->RemoveItem(s.A2); }},
      {"SetNodrel to itself", [&] { s.A->SetNodrel(s.A); }},
      {"SetNodrel to a child", [&] { s.A->SetNodrel(s.A2); }},
      {"SetNodrel of the root below itself", [&] { s.R->SetNodrel(s.A1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.call(), ENodrelError);
    EXPECT_EQ(Captions(s.R), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Captions(s.A), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(s.A1->GetParent(), s.A);
    EXPECT_EQ(s.R->GetParent(), nullptr);
    EXPECT_EQ(strayChild->GetParent(), &stray);
    EXPECT_EQ(stray.GetParent(), nullptr);
    EXPECT_TRUE(rec.calls.empty());
  }
}

TEST_F(NodeTree, InsertItemAndRemoveItemAreTheLowLevelPair) {
  TNodrel root;
  root.Add("a", "TNodrel");
  auto loose = std::make_unique<TNodrel>();
  loose->SetCaption("loose");
  root.InsertItem(loose.get());
  // Released only after InsertItem has returned: had it thrown, loose would still own the node and
  // free it.
  TNodrel* inserted = loose.release();
  // "a" took ID 0 and index 0, so the inserted node gets 1 for both.
  EXPECT_EQ(inserted->ID(), 1);
  EXPECT_EQ(inserted->GetIndex(), 1);
  root.RemoveItem(inserted);
  std::unique_ptr<TNodrel> back(inserted);  // not destroyed by RemoveItem: the caller owns it
  EXPECT_EQ(root.GetCount(), 1);
  EXPECT_EQ(back->GetParent(), nullptr);
  // Removal clears the parent but not the owner, so the two getters differ from here on.
  EXPECT_EQ(back->GetOwner(), &root);
}

TEST_F(NodeTree, SetNodrelMovesTheSubtreeAsLastChild) {
  TSample s;
  TRecorder own;
  TRecorder treeWide;
  s.R->SetonChange(treeWide.Handler());
  // Set after the root's handler, so that A has a handler of its own when it is moved.
  s.A->SetonChange(own.Handler());
  s.B->Add("B1", "TNodrel");
  // Must be read before the move, which uses it up. B1 took ID 0, so this is 1, and A changes from
  // ID 0 under R to ID 1 under B.
  const int32_t nextOfB = s.B->NextID();
  s.A->SetNodrel(s.B);
  EXPECT_EQ(Captions(s.R), std::vector<std::string>{"B"});
  EXPECT_EQ(Captions(s.B), (std::vector<std::string>{"B1", "A"}));
  EXPECT_EQ(s.A->ID(), nextOfB);
  EXPECT_EQ(Captions(s.A), (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(s.A->Caption(), "A");
  EXPECT_EQ(s.A->GetOwner(), s.B);
  // The moved node keeps its own handler, unlike a node made by Add.
  treeWide.calls.clear();
  own.calls.clear();
  s.A->Add("A3", "TNodrel");  // reported to B, whose handler is still the tree-wide one
  // A change in a node's child list is reported to the handler of that node's parent, with the
  // node as argument. Adding to A therefore reaches B's handler, while adding to A1 below reaches
  // A's own.
  EXPECT_EQ(treeWide.Take(), std::vector<TNodrel*>{s.A});
  s.A1->Add("A11", "TNodrel");
  EXPECT_EQ(own.Take(), std::vector<TNodrel*>{s.A1});
}

TEST_F(NodeTree, SetNodrelToTheCurrentParentDoesNothing) {
  TSample s;
  TRecorder rec;
  s.R->SetonChange(rec.Handler());
  const int32_t id = s.A2->ID();
  s.A2->SetNodrel(s.A);
  // Taking the node out and inserting it again would have drawn a new ID, so an unchanged ID shows
  // that neither happened.
  EXPECT_EQ(s.A2->ID(), id);
  EXPECT_EQ(s.A2->GetIndex(), 1);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(NodeTree, DetachedNodeKeepsItsFormerOwner) {
  TSample s;
  s.A2->SetNodrel(nullptr);
  // A detached node no longer belongs to a tree that would destroy it, so the caller has to.
  std::unique_ptr<TNodrel> detached(s.A2);
  EXPECT_EQ(detached->GetParent(), nullptr);
  EXPECT_EQ(detached->GetOwner(), s.A);
  EXPECT_EQ(Captions(s.A), std::vector<std::string>{"A1"});
  TNodrel outside;
  detached->SetOwner(&outside);
  EXPECT_EQ(detached->GetOwner(), &outside);
  s.A1->SetOwner(&outside);  // attached: the parent wins whatever the argument
  EXPECT_EQ(s.A1->GetOwner(), s.A);
}

TEST_F(NodeTree, FindItemIdLooksAtDirectChildrenOnly) {
  TSample s;
  s.B->Add("B1", "TNodrel");
  s.B->Add("B2", "TNodrel");  // ID 1 under B; under R, ID 1 is B itself
  EXPECT_EQ(s.R->FindItemID(1), s.B);
  EXPECT_EQ(s.R->FindItemID(0), s.A);
  EXPECT_EQ(s.B->FindItemID(1)->Caption(), "B2");
  EXPECT_EQ(s.R->FindItemID(2), nullptr);  // only grandchildren have it
}

TEST_F(NodeTree, GetItemAndSetItemOutsideTheRange) {
  TSample s;
  // R has two children, so the valid indexes are 0 and 1, and these are the nearest values on
  // either side.
  for (int index : {-1, 2}) {
    SCOPED_TRACE(index);
    // Reading out of range gives nullptr, whereas SetItem raises a list error.
    EXPECT_EQ(s.R->GetItem(index), nullptr);
    EXPECT_THROW(s.R->SetItem(index, s.A1), vcl::EListError);
  }
  EXPECT_EQ(s.R->GetItem(1), s.B);
}

TEST_F(NodeTree, DestroyingARootDestroysTheWholeTree) {
  {
    TTreeTraceItem root;
    root.SetCaption("T");
    for (int i = 0; i < 3; ++i) {
      TNodrel* child = root.Add("c" + std::to_string(i), "TTreeTraceItem");
      for (int j = 0; j < 3; ++j) child->Add("g", "TTreeTraceItem");
    }
    // The root, its 3 children and 3 grandchildren under each: 1 + 3 + 9 = 13.
    EXPECT_EQ(TTreeTraceItem::live, 13);
  }
  EXPECT_EQ(TTreeTraceItem::live, 0);
}

TEST_F(NodeTree, DestroyingAnAttachedNodeUnlinksIt) {
  TSample s;
  s.R->Add("C", "TNodrel");
  delete s.A;
  EXPECT_EQ(Captions(s.R), (std::vector<std::string>{"B", "C"}));
  // With A gone from the front, the siblings move up: B from index 1 to 0, C from 2 to 1.
  EXPECT_EQ(s.R->GetItem(1)->GetIndex(), 1);
  EXPECT_EQ(s.B->getPrevSibling(), nullptr);
}

TEST_F(NodeTree, DestructionRunsChildrenFirstWithEveryNodeIntact) {
  auto top = std::make_unique<TNodrel>();
  top->SetCaption("P");
  TNodrel* t = top->Add("T", "TTreeTraceItem");
  TNodrel* a = t->Add("A", "TTreeTraceItem");
  a->Add("A1", "TTreeTraceItem");
  a->Add("A2", "TTreeTraceItem");
  t->Add("B", "TTreeTraceItem");
  // Drops whatever building the tree logged, so the comparison below covers the delete alone.
  TTreeTraceItem::log.clear();
  delete t;
  // Every node closes the batch of its Clear through its own class; destructors run children
  // first, in index order; a node dying inside its parent's Clear still sees that parent.
  EXPECT_EQ(TTreeTraceItem::log,
            (std::vector<std::string>{"A1 under A", "A2 under A", "end A", "A under T", "B under T",
                                      "end T", "T"}));
  EXPECT_EQ(top->GetCount(), 0);
}

TEST_F(NodeTree, ChildrenAddedWhileClearingSurviveTheClearWithFreshIDs) {
  TNodrel root;
  for (const char* caption : {"a", "b", "c", "d", "e", "f"}) root.Add(caption, "TTreeAdoptingItem");
  // Clear destroys the children it found and leaves alone those that arrive meanwhile. Otherwise
  // it would wipe the adopted nodes too.
  root.Clear();
  EXPECT_EQ(Captions(&root), (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1", "c2", "d1",
                                                       "d2", "e1", "e2", "f1", "f2"}));
  // The six originals held IDs 0 to 5. Their twelve replacements get 6 to 17, which leaves NextID
  // at 18.
  for (int i = 0; i < root.GetCount(); ++i) EXPECT_EQ(root.GetItem(i)->ID(), 6 + i);
  EXPECT_EQ(root.NextID(), 18);
}

TEST_F(NodeTree, DeleteItemDestroysTheSubtree) {
  TNodrel root;
  TNodrel* a = root.Add("a", "TTreeTraceItem");
  a->Add("a1", "TTreeTraceItem");
  root.Add("b", "TNodrel");
  root.DeleteItem(a);
  // Both a and a1 are counted, so 0 means the grandchild went along with its parent.
  EXPECT_EQ(TTreeTraceItem::live, 0);
  EXPECT_EQ(Captions(&root), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace nodrel
