// A task's links and tags, made on first use: streams and deep copies leave empty ones unmade
// and write them as made empty ones write.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/typinfo.h"

namespace {

using demo::TLinkItem;
using demo::TTaskItem;
using nodrel::TNodrel;

class DemoLists : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    vcl::RegisterClass(TNodrel::StaticClass());
  }
};

std::string Save(TNodrel* node) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(node, &stream);
  return std::string(stream.View());
}

bool Unmade(const TTaskItem* task) {
  return task->PeekLinks() == nullptr && task->PeekTags() == nullptr;
}

TTaskItem* TaskAt(TNodrel* root, int index) {
  return static_cast<TTaskItem*>(root->GetItem(index));
}

// Four tasks: untouched, made but left empty, with a link, with two tags.
std::unique_ptr<TNodrel> FourTasks() {
  auto root = std::make_unique<TNodrel>();
  for (int i = 0; i < 4; ++i) root->Add("t", "TTaskItem");
  TaskAt(root.get(), 1)->GetLinks();
  static_cast<TLinkItem*>(TaskAt(root.get(), 2)->GetLinks()->Add())->SetTarget("https://a");
  TaskAt(root.get(), 3)->GetTags()->Add("x");
  TaskAt(root.get(), 3)->GetTags()->Add("y");
  return root;
}

TEST_F(DemoLists, GettersMakeBothOnFirstUseAndSettersAssign) {
  TTaskItem task;
  EXPECT_TRUE(Unmade(&task));
  vcl::TStrings* tags = task.GetTags();
  ASSERT_NE(tags, nullptr);
  EXPECT_EQ(task.PeekTags(), tags);
  EXPECT_EQ(task.PeekLinks(), task.GetLinks());  // made together
  EXPECT_EQ(task.GetLinks()->GetOwner(), &task);

  TTaskItem source;
  source.GetTags()->Add("a");
  TTaskItem target;
  vcl::SetObjectProp(&target, vcl::GetPropInfo(&target, "Tags"), source.GetTags());
  EXPECT_TRUE(target.PeekTags() != nullptr && target.PeekTags()->Equals(*source.GetTags()));
  // Reading the property through its information makes it as the getter does.
  TTaskItem other;
  vcl::TObject* links = vcl::GetObjectProp(&other, vcl::GetPropInfo(&other, "Links"));
  EXPECT_NE(links, nullptr);
  EXPECT_EQ(links, other.PeekLinks());
}

TEST_F(DemoLists, UnmadeListsWriteAsEmptyOnesAndLoadUnmade) {
  auto root = FourTasks();
  const std::string bytes = Save(root.get());
  EXPECT_TRUE(Unmade(TaskAt(root.get(), 0)));  // saving made nothing

  // An untouched task writes what a made empty one writes.
  TNodrel untouched;
  untouched.Add("t", "TTaskItem");
  TNodrel madeEmpty;
  static_cast<TTaskItem*>(madeEmpty.Add("t", "TTaskItem"))->GetTags();
  EXPECT_EQ(Save(&untouched), Save(&madeEmpty));

  TNodrel loaded;
  nodrel::ReadCollectionFromBytes(&loaded, bytes);
  ASSERT_EQ(loaded.GetCount(), 4);
  EXPECT_TRUE(Unmade(TaskAt(&loaded, 0)));
  EXPECT_TRUE(Unmade(TaskAt(&loaded, 1)));
  ASSERT_NE(TaskAt(&loaded, 2)->PeekLinks(), nullptr);
  ASSERT_EQ(TaskAt(&loaded, 2)->GetLinks()->Count(), 1);
  EXPECT_EQ(static_cast<TLinkItem*>(TaskAt(&loaded, 2)->GetLinks()->GetItem(0))->GetTarget(),
            "https://a");
  ASSERT_NE(TaskAt(&loaded, 3)->PeekTags(), nullptr);
  EXPECT_TRUE(TaskAt(&loaded, 3)->GetTags()->Equals(*TaskAt(root.get(), 3)->GetTags()));
  EXPECT_EQ(Save(&loaded), bytes);

  // The text form reads and writes through the same walk.
  TNodrel fromText;
  nodrel::LoadNodrelFromText(&fromText, nodrel::SaveNodrelToText(root.get(), true));
  EXPECT_TRUE(Unmade(TaskAt(&fromText, 0)));
  EXPECT_EQ(Save(&fromText), bytes);
}

TEST_F(DemoLists, DeepCopyLeavesUnmadeListsUnmadeAndEmptiesMadeOnes) {
  auto source = FourTasks();
  TNodrel copy;
  copy.Assign(source.get());
  EXPECT_TRUE(Unmade(TaskAt(&copy, 0)));
  EXPECT_TRUE(Unmade(TaskAt(&copy, 1)));
  EXPECT_EQ(TaskAt(&copy, 3)->GetTags()->Count(), 2);

  // Into a task whose lists hold entries, an unmade source empties them.
  TTaskItem target;
  target.GetTags()->Add("old");
  target.GetLinks()->Add();
  TTaskItem blank;
  target.Assign(&blank);
  ASSERT_NE(target.PeekTags(), nullptr);
  EXPECT_EQ(target.PeekTags()->Count(), 0);
  EXPECT_EQ(target.PeekLinks()->Count(), 0);
}

}  // namespace
