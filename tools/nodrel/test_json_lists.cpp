// The JSON form with a task's links and tags made on first use: "[]" leaves them unmade, an
// entry makes them, and unmade ones write as made empty ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "demo/items.h"
#include "forms.h"
#include "nodrel/node.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

using demo::TLinkItem;
using demo::TTaskItem;

class JsonLists : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    // Tree names TNodrel as the class of its root, so it is registered beside the demo classes.
    vcl::RegisterClass(nodrel::TNodrel::StaticClass());
  }
};

// Takes the inside of the properties object without its braces, so several properties can be
// joined with commas before the call.
std::string Task(const std::string& properties) {
  return R"({"class": "TTaskItem", "properties": {)" + properties + R"(}, "children": []})";
}

std::string Tree(const std::string& children) {
  return R"({"class": "TNodrel", "properties": {}, "children": [)" + children + "]}";
}

std::string Json(nodrel::TNodrel* root) {
  vcl::TMemoryStream out;
  nodreltool::WriteJson(root, out);
  return std::string(out.View());
}

// The cast is unchecked: index must be that of a child built by Task.
TTaskItem* TaskAt(nodrel::TNodrel* root, int index) {
  return static_cast<TTaskItem*>(root->GetItem(index));
}

TEST_F(JsonLists, EmptyArraysLeaveListsUnmadeAndEntriesMakeThem) {
  const auto root = nodreltool::ReadJson(
      Tree(Task(R"("Links": [], "Tags": [])") + "," + Task(R"("Tags": ["x", "y"])") + "," +
           Task(R"("Links": [{"Target": "a"}, {}])")),
      "TNodrel");
  ASSERT_EQ(root->GetCount(), 3);
  // The Peek methods show whether a list exists without making it, which GetTags would do;
  // checking through GetTags would defeat the test.
  EXPECT_EQ(TaskAt(root.get(), 0)->PeekLinks(), nullptr);
  EXPECT_EQ(TaskAt(root.get(), 0)->PeekTags(), nullptr);
  ASSERT_NE(TaskAt(root.get(), 1)->PeekTags(), nullptr);
  // Every entry ends in a line break, the last one too.
  EXPECT_EQ(TaskAt(root.get(), 1)->PeekTags()->GetText(), "x\r\ny\r\n");
  ASSERT_NE(TaskAt(root.get(), 2)->PeekLinks(), nullptr);
  // The empty object counts as an entry, so the two elements give two links although only the
  // first sets a Target.
  ASSERT_EQ(TaskAt(root.get(), 2)->PeekLinks()->Count(), 2);
  EXPECT_EQ(static_cast<TLinkItem*>(TaskAt(root.get(), 2)->PeekLinks()->GetItem(0))->GetTarget(),
            "a");

  const std::string unmade = Json(root.get());
  EXPECT_EQ(TaskAt(root.get(), 0)->PeekTags(), nullptr);  // writing made nothing
  // Called only for its effect: task 0 now holds an empty tag list where it had none, and the JSON
  // must still match the text taken before.
  TaskAt(root.get(), 0)->GetTags();
  EXPECT_EQ(Json(root.get()), unmade);
}

TEST_F(JsonLists, UnmadeListsRefuseWhatMadeOnesRefuse) {
  for (const char* properties :
       {R"("Tags": {})", R"("Links": {})", R"("Links": [1])", R"("Tags": [1])"}) {
    // A read that throws nothing leaves its string empty. Two accepted values would then compare
    // equal, which is why the emptiness check below comes before the comparison.
    std::string unmadeError, madeError;
    try {
      nodreltool::ReadJson(Tree(Task(properties)), "TNodrel");
    } catch (const nodreltool::TBadInput& e) {
      unmadeError = e.what();
    }
    // The same value after the other property's entry made the lists.
    const std::string other = std::string(properties).starts_with(R"("Tags")")
                                  ? R"("Links": [{}], )"
                                  : R"("Tags": ["z"], )";
    // The valid property goes first so that its list exists when the bad value is reached: for
    // "Tags": {} the object reads "Links": [{}], "Tags": {}.
    try {
      nodreltool::ReadJson(Tree(Task(other + properties)), "TNodrel");
    } catch (const nodreltool::TBadInput& e) {
      madeError = e.what();
    }
    EXPECT_FALSE(unmadeError.empty()) << properties;
    EXPECT_EQ(unmadeError, madeError) << properties;
  }
}

}  // namespace
