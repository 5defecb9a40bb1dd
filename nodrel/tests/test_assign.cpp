// TNodrel::Assign and SetItem: deep copies through the stream format.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace assigntest {
// Published but left out of the registrations in SetUpTestSuite, so an instance can be made from
// its class reference while a read that looks the class up by name fails.
class TUnregistered : public nodrel::TNodrel {
  VCL_CLASS(TUnregistered, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
};
VCL_PUBLISHED(TUnregistered)
}  // namespace assigntest

namespace {

using assigntest::TUnregistered;
using demo::TNoteItem;
using demo::TTaskItem;
using nodrel::TNodrel;

class Assign : public ::testing::Test {
 protected:
  // The tests add children by class name and copies are rebuilt from a stream, so the names must
  // be registered before any test runs. TNodrel is registered here as well because several tests
  // add plain nodes.
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    vcl::RegisterClass(TNodrel::StaticClass());
  }
};

// Lets two trees be compared as bytes. Only what the stream carries counts, so a caption that a
// class does not publish makes no difference.
std::string Save(TNodrel* node) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(node, &stream);
  return std::string(stream.View());
}

// Source: a note (Priority 3, Title "n") and a task captioned "t" with a child note.
std::unique_ptr<TNodrel> Source() {
  auto root = std::make_unique<TNodrel>();
  auto* note = static_cast<TNoteItem*>(root->Add("note caption", "TNoteItem"));
  note->SetPriority(3);
  note->SetTitle("n");
  auto* task = static_cast<TTaskItem*>(root->Add("t", "TTaskItem"));
  task->SetWeight(-7);
  task->GetTags()->Add("tag");
  task->Add("", "TNoteItem");
  return root;
}

TEST_F(Assign, CopiesClassesPropertiesAndOrderWithFreshIdentity) {
  auto source = Source();
  TNodrel target;
  target.SetCaption("target");
  target.Add("", "TNodrel");
  target.Add("", "TNodrel");
  // Taken after the two old children used up their IDs. The copies must continue from this number,
  // which shows that clearing the children does not restart the count.
  const int32_t nextId = target.NextID();
  target.Assign(source.get());
  ASSERT_EQ(target.GetCount(), 2);
  EXPECT_EQ(target.Caption(), "target");
  auto* note = dynamic_cast<TNoteItem*>(target.GetItem(0));
  auto* task = dynamic_cast<TTaskItem*>(target.GetItem(1));
  ASSERT_TRUE(note != nullptr && task != nullptr);
  EXPECT_EQ(note->ClassType(), TNoteItem::StaticClass());
  EXPECT_EQ(note->GetPriority(), 3);
  EXPECT_EQ(note->GetTitle(), "n");
  EXPECT_EQ(note->Caption(), "");   // TNoteItem publishes no caption
  EXPECT_EQ(task->Caption(), "t");  // TTaskItem does
  EXPECT_EQ(task->GetWeight(), -7);
  EXPECT_EQ(task->GetTags()->Count(), 1);
  EXPECT_EQ(task->GetCount(), 1);
  EXPECT_EQ(note->ID(), nextId);
  EXPECT_EQ(task->ID(), nextId + 1);
  EXPECT_EQ(target.UpdateCount(), 0);
  // Equal although the first note is captioned "note caption" in the source and "" in the copy,
  // since that caption is in neither stream.
  EXPECT_EQ(Save(&target), Save(source.get()));
}

// The children are cleared and none come back, while the node's own properties stay.
TEST_F(Assign, ToItselfLeavesNoChildren) {
  TNoteItem node;
  node.SetPriority(9);
  node.Add("", "TNoteItem");
  node.Assign(&node);
  EXPECT_EQ(node.GetCount(), 0);
  EXPECT_EQ(node.GetPriority(), 9);
}

TEST_F(Assign, FromInsideItsOwnSubtreeCopiesTheSourceFirst) {
  TTaskItem root;
  root.Add("", "TNoteItem");
  auto* task = static_cast<TTaskItem*>(root.Add("t", "TTaskItem"));
  task->SetSize(77);
  task->Add("", "TTaskItem")->Add("", "TTaskItem");
  // Saved before the assignment because task is destroyed by it. The pointer must not be used
  // afterwards.
  const std::string expected = Save(task);
  root.Assign(task);  // the Clear destroys task; its copy was taken before
  EXPECT_EQ(Save(&root), expected);
  EXPECT_EQ(root.GetSize(), 77u);
  // After the first copy, root holds one task that holds one task without children. Item 0 of item
  // 0 is that innermost task, so copying it leaves root with a count of 0.
  root.Assign(root.GetItem(0)->GetItem(0));  // a grandchild
  EXPECT_EQ(root.GetCount(), 0);
}

TEST_F(Assign, RecreatedChildrenGetTheHandler) {
  std::vector<TNodrel*> calls;
  TNodrel target;
  // Only the target gets a handler and the source has none, so a handler found on a new child or
  // on the note below the task must have come from the target.
  target.SetonChange([&](TNodrel* item) { calls.push_back(item); });
  auto source = Source();
  target.Assign(source.get());
  ASSERT_EQ(target.GetCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(static_cast<bool>(target.GetItem(i)->onChange()));
  EXPECT_TRUE(static_cast<bool>(target.GetItem(1)->GetItem(0)->onChange()));
}

TEST_F(Assign, SetItemReplacesTheChildsContentInPlace) {
  TNodrel parent;
  parent.Add("first", "TNodrel");
  auto* slot = static_cast<TNoteItem*>(parent.Add("keep me", "TNoteItem"));
  slot->Add("", "TNodrel");
  auto source = std::make_unique<TNoteItem>();
  source->SetPriority(12);
  source->Add("", "TNoteItem");
  source->Add("", "TNoteItem");
  parent.SetItem(1, source.get());
  // The child object itself survives: same pointer, same index, and its own caption, which
  // TNoteItem does not publish. Its one TNodrel child gives way to the two notes of the source.
  EXPECT_EQ(parent.GetItem(1), slot);
  EXPECT_EQ(slot->Caption(), "keep me");
  EXPECT_EQ(slot->GetIndex(), 1);
  EXPECT_EQ(slot->GetPriority(), 12);
  EXPECT_EQ(slot->GetCount(), 2);
  EXPECT_THROW(parent.SetItem(5, source.get()), vcl::EListError);
}

TEST_F(Assign, FailuresAndOtherSources) {
  // A class the registry does not know: the children are gone, the batch is closed.
  TNodrel source;
  source.Add("", "TNodrel");
  // Becomes the second child of source, behind a plain node that can be read. The copy therefore
  // fails halfway, with one child already in place.
  vcl::CreateOwnedInstance<TNodrel>(TUnregistered::StaticClass(), &source);
  TNodrel target;
  target.Add("", "TNodrel");
  EXPECT_THROW(target.Assign(&source), nodrel::ENodrelError);
  EXPECT_EQ(target.GetCount(), 1);  // the child read before the failure
  EXPECT_EQ(target.UpdateCount(), 0);

  TTaskItem task;
  task.Add("", "TNodrel");
  // A source that is not a node is refused before anything is cleared, so the child added above is
  // still there.
  EXPECT_THROW(task.Assign(task.GetStyle()), vcl::EConvertError);
  EXPECT_EQ(task.GetCount(), 1);
}

TEST_F(Assign, AnyDepthTheModelCanBuild) {
  // Writing, the copy and the teardown must not recurse per level.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kDepth = 200000;
#else
  constexpr int kDepth = 1000000;
#endif
  auto chain = std::make_unique<TNodrel>();
  TNodrel* node = chain.get();
  // Each pass steps down into the node just added, which gives a single chain with one child per
  // level.
  for (int i = 0; i < kDepth; ++i) node = node->Add("", "TNodrel");
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(chain.get(), &stream);
  // 8 bytes for the empty root plus 17 for each nested node: a depth of 1000000 gives 17000008
  // bytes.
  EXPECT_EQ(stream.GetSize(), 8 + 17LL * kDepth);
  TNodrel copy;
  copy.Assign(chain.get());
  // Destroys the source at full depth before the copy is walked, so the copy has to stand on its
  // own.
  chain.reset();
  int depth = 0;
  // Stops at the first node without a child, so a chain cut short shows up as a smaller depth.
  for (TNodrel* n = &copy; n->GetCount() == 1; n = n->GetItem(0)) ++depth;
  EXPECT_EQ(depth, kDepth);
}

}  // namespace
