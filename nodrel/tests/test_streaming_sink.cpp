// The stream form handed on in pieces as it is made: to a sink, and into a file at its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"

namespace sinktest {

// A node whose save fails: an event property has no stream form.
class TSinkEventNode : public nodrel::TNodrel {
  VCL_CLASS(TSinkEventNode, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
  vcl::TNotifyEvent OnPing;
};

}  // namespace sinktest

VCL_PUBLISHED(sinktest::TSinkEventNode, vcl::Prop("OnPing", &sinktest::TSinkEventNode::OnPing))

namespace {

namespace fs = std::filesystem;
using demo::TNoteItem;
using demo::TTaskItem;
using nodrel::TNodrel;

// Keeps what it is handed, applying the patches; can fail at its nth append.
class TKeepingSink : public nodrel::TStreamFormSink {
 public:
  std::string bytes;
  size_t appends = 0;
  size_t patches = 0;
  size_t failAt = SIZE_MAX;
  void Append(const void* p, size_t n) override {
    if (appends++ == failAt) throw vcl::EWriteError("disk full");
    bytes.append(static_cast<const char*>(p), n);
  }
  void Patch(size_t at, const void* p, size_t n) override {
    ASSERT_LE(n, 4u);
    ASSERT_LE(at + n, bytes.size()) << "a patch of bytes not yet handed on";
    std::memcpy(bytes.data() + at, p, n);
    ++patches;
  }
};

std::string Save(TNodrel* node) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(node, &stream);
  return std::string(stream.View());
}

// Groups of notes and tasks three levels deep; one task holds a tag list and a link collection
// each larger than the smallest window, so that a held value spans pieces handed on.
std::unique_ptr<TNodrel> WideTree(int groups) {
  auto root = std::make_unique<TNodrel>();
  for (int g = 0; g < groups; ++g) {
    TNodrel* group = root->Add("", "TNoteItem");
    for (int i = 0; i < 40; ++i) {
      auto* item = static_cast<TNoteItem*>(group->Add("", i % 3 ? "TNoteItem" : "TTaskItem"));
      item->SetTitle("item " + std::to_string(g * 100 + i));
      item->SetPriority(i);
      if (i % 3 == 0) static_cast<TTaskItem*>(item)->GetTags()->Add("tag");
      if (i % 7 == 0) item->Add("", "TNoteItem");
    }
  }
  auto* big = static_cast<TTaskItem*>(root->GetItem(groups / 2)->Add("", "TTaskItem"));
  for (int i = 0; i < 12000; ++i) big->GetTags()->Add("a tag of some length " + std::to_string(i));
  for (int i = 0; i < 8000; ++i)
    static_cast<demo::TLinkItem*>(big->GetLinks()->Add())->SetTarget("target " + std::to_string(i));
  return root;
}

// A chain of nodes, every block of it open while the pieces before its end are handed on.
std::unique_ptr<TNodrel> DeepTree(int depth) {
  auto root = std::make_unique<TNodrel>();
  TNodrel* at = root.get();
  for (int i = 0; i < depth; ++i) {
    auto* note = static_cast<TNoteItem*>(at->Add("", "TNoteItem"));
    note->SetTitle(std::string(static_cast<size_t>(40 + i % 50), 'd'));
    at = note;
  }
  return root;
}

class StreamingSink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    vcl::RegisterClasses({TNodrel::StaticClass(), sinktest::TSinkEventNode::StaticClass()});
  }
};

TEST_F(StreamingSink, PiecesAndPatchesMakeTheBytesOfTheSaveAtEveryWindow) {
  auto wide = WideTree(300);
  auto deep = DeepTree(6000);
  auto longTitle = std::make_unique<TNodrel>();
  static_cast<TNoteItem*>(longTitle->Add("", "TNoteItem"))
      ->SetTitle(std::string(700000, 't'));  // one value larger than the window
  for (TNodrel* tree : {wide.get(), deep.get(), longTitle.get()}) {
    const std::string want = Save(tree);
    ASSERT_GT(want.size(), size_t{600} << 10);
    for (size_t window : {size_t{0}, (size_t{128} << 10) + 1, size_t{300000}, size_t{1} << 20,
                          nodrel::kDefaultSinkWindow}) {
      SCOPED_TRACE(testing::Message() << "window " << window << ", " << want.size() << " bytes");
      TKeepingSink sink;
      nodrel::WriteCollectionToSink(tree, sink, window);
      EXPECT_TRUE(sink.bytes == want);
      if (window < want.size() / 2) {
        EXPECT_GE(sink.appends, 2u);
        EXPECT_GT(sink.patches, 0u);  // the lengths of the blocks open across a hand-on
      }
    }
  }
}

TEST_F(StreamingSink, FailuresOfTheSinkAndOfTheTree) {
  auto tree = WideTree(300);
  TKeepingSink failing;
  failing.failAt = 1;
  EXPECT_THROW(nodrel::WriteCollectionToSink(tree.get(), failing, 0), vcl::EWriteError);
  EXPECT_EQ(failing.appends, 2u);  // nothing offered after the failure

  tree->Add("", "TSinkEventNode");
  TKeepingSink sink;
  EXPECT_THROW(nodrel::WriteCollectionToSink(tree.get(), sink, 0), nodrel::ENodrelError);
  EXPECT_THROW(nodrel::WriteCollectionToSink(nullptr, sink), nodrel::ENodrelError);
  // The tree saves again afterwards, whole.
  tree->DeleteItem(tree->GetItem(tree->GetCount() - 1));
  TKeepingSink again;
  nodrel::WriteCollectionToSink(tree.get(), again, 0);
  EXPECT_TRUE(again.bytes == Save(tree.get()));
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Into a regular file at its end the save goes out in pieces (its window is 4 MiB, so this tree
// of more than that is handed on), its lengths patched in the file; a failure cuts the file
// back to where the block began.
TEST_F(StreamingSink, FileAtItsEndTakesPiecesAndIsCutBackOnFailure) {
  auto tree = WideTree(1200);
  const std::string want = Save(tree.get());
  ASSERT_GT(want.size(), size_t{5} << 20);
  const fs::path path = fs::temp_directory_path() / ("nodrel_sink_" + std::to_string(getpid()));
  {
    vcl::TFileStream file(path.string(), vcl::fmCreate);
    file.WriteBuffer(std::string_view("head"));
    nodrel::WriteCollectionToStream(tree.get(), &file);
    EXPECT_EQ(file.GetPosition(), static_cast<int64_t>(4 + want.size()));
    tree->Add("", "TSinkEventNode");
    EXPECT_THROW(nodrel::WriteCollectionToStream(tree.get(), &file), nodrel::ENodrelError);
    EXPECT_EQ(file.GetPosition(), static_cast<int64_t>(4 + want.size()));
  }
  EXPECT_TRUE(FileBytes(path) == "head" + want);
  // A file open for appending writes every write at its end: it takes the block whole.
  const int appending = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  vcl::THandleStream tail(appending);
  tail.Seek(0, vcl::soFromEnd);
  tree->DeleteItem(tree->GetItem(tree->GetCount() - 1));
  nodrel::WriteCollectionToStream(tree.get(), &tail);
  ::close(appending);
  EXPECT_TRUE(FileBytes(path) == "head" + want + want);
  fs::remove(path);
}

}  // namespace
