// TRootCollection: the tree inside component streams ("items"), files, and the atomic save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "demo/items.h"
#include "nodrel/rootcollection.h"
#include "nodrel/streaming.h"
#include "vcl/componentstream.h"
#include "vcl/objecttext.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

namespace fs = std::filesystem;
using namespace vcl;
using nodrel::TNodrel;
using nodrel::TRootCollection;

// An item class whose published variant the tree format cannot store.
class TUnstorableItem : public TNodrel {
  VCL_CLASS(TUnstorableItem, TNodrel)
 public:
  using TNodrel::TNodrel;
  TVariant Payload;
};

}  // namespace

VCL_PUBLISHED(TUnstorableItem, vcl::Prop("Payload", &TUnstorableItem::Payload))

namespace {

// Bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&bytes)[N]) {
  // N includes the literal's closing NUL, hence N - 1. Building the string from a plain pointer
  // would stop at the first embedded NUL.
  return std::string(bytes, N - 1);
}

class RootCollection : public ::testing::Test {
 protected:
  // Runs once for the suite. Add and the stream readers create objects by class name, so
  // registration has to come before both.
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    RegisterClasses({TRootCollection::StaticClass(), TUnstorableItem::StaticClass()});
  }

  // Notes and tasks two levels deep.
  static void BuildTree(TNodrel* root) {
    // The cast relies on Add having created exactly the class named in the call; the same holds
    // for the casts below.
    auto* a = static_cast<demo::TNoteItem*>(root->Add("a", "TNoteItem"));
    a->SetTitle("first");
    a->SetPriority(3);
    auto* t = static_cast<demo::TTaskItem*>(a->Add("t", "TTaskItem"));
    t->SetTitle("task");
    t->SetDone(true);
    t->SetEstimate(2.5);
    t->GetTags()->Add("x");
    t->GetStyle()->SetBold(true);
    static_cast<demo::TNoteItem*>(root->Add("b", "TNoteItem"))->SetTitle("second");
  }

  // Gives the tree's own stream form without a component around it. The tests use it both as the
  // expected content of "items" and to compare two trees in full.
  static std::string TreeBytes(TNodrel* root) {
    TMemoryStream s;
    nodrel::WriteCollectionToStream(root, &s);
    return std::string(s.View());
  }

  static std::string Saved(TRootCollection& rc) {
    TMemoryStream s;
    rc.SaveToStream(&s);
    return std::string(s.View());
  }

  static void LoadFrom(TRootCollection& rc, const std::string& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes);
    // Writing leaves the position at the end, so without this the load would find nothing to read.
    s.SetPosition(0);
    rc.LoadFromStream(&s);
  }

  static std::string TempDir() {
    // The process ID keeps test processes that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("rootcoll-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir.string();
  }
};

TEST_F(RootCollection, RootIsOwnedAndStableAndNotPublishedForWriting) {
  TRootCollection rc(nullptr);
  TNodrel* root = rc.GetCollection();
  EXPECT_EQ(root->GetOwner(), &rc);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->ClassType(), TNodrel::StaticClass());
  PPropInfo prop = GetPropInfo(&rc, "Collection");
  ASSERT_NE(prop, nullptr);
  // Without a setter a reader cannot replace the root, so a pointer from GetCollection stays good
  // across loads.
  EXPECT_FALSE(prop->HasSetter());
  EXPECT_EQ(GetObjectProp(&rc, prop), root);

  rc.SetName("RootCollection1");
  // No children: no "items", and no Collection either (it has no setter).
  EXPECT_EQ(Saved(rc), B("TPF0\x0fTRootCollection\x0fRootCollection1\x00\x00"));
  TRootCollection other(nullptr);
  BuildTree(other.GetCollection());
  TNodrel* before = other.GetCollection();
  LoadFrom(other, Saved(rc));
  EXPECT_EQ(other.GetCollection(), before);
  EXPECT_EQ(before->GetCount(), 2);  // a stream without "items" clears nothing
  EXPECT_EQ(other.GetName(), "RootCollection1");
}

TEST_F(RootCollection, ItemsCarryTheTreeStreamFormAfterTheComponentsOwnProperties) {
  TRootCollection rc(nullptr);
  rc.SetName("RC");
  rc.SetTag(4);
  BuildTree(rc.GetCollection());
  const std::string tree = TreeBytes(rc.GetCollection());
  const std::string saved = Saved(rc);
  std::string expected = B("TPF0\x0fTRootCollection\x02RC\x03Tag\x02\x04\x05items\x0a");
  // Appends the tree's size as four bytes, lowest first: a size of 300 (0x12C) gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) expected += static_cast<char>((tree.size() >> (8 * i)) & 0xFF);
  expected += tree + B("\x00\x00");
  EXPECT_EQ(saved, expected);

  TRootCollection back(nullptr);
  TNodrel* root = back.GetCollection();
  LoadFrom(back, saved);
  // Loading fills the existing root instead of putting a new one in its place, which is why root
  // may still be used below.
  EXPECT_EQ(back.GetCollection(), root);
  EXPECT_EQ(back.GetTag(), 4);
  EXPECT_EQ(TreeBytes(root), tree);
  ASSERT_EQ(root->GetCount(), 2);
  EXPECT_EQ(root->GetItem(0)->GetItem(0)->ClassName(), "TTaskItem");
  EXPECT_EQ(root->UpdateCount(), 0);
}

// The same tree through every form a component can take, and back unchanged.
TEST_F(RootCollection, TreeSurvivesBinaryTextAndResourceForms) {
  TRootCollection rc(nullptr);
  rc.SetName("RootCollection1");
  BuildTree(rc.GetCollection());
  const std::string tree = TreeBytes(rc.GetCollection());

  struct Form {
    const char* name;
    // there turns the component's binary form into the form under test, and back returns it to
    // binary so that LoadFrom can read it.
    std::function<std::string(const std::string&)> there, back;
  };
  auto convert = [](auto fn) {
    // Makes a string-to-string function out of one that works on streams. The input is rewound
    // after being filled, and the whole output is returned.
    return [fn](const std::string& bytes) {
      TMemoryStream in, out;
      in.WriteBuffer(bytes);
      in.SetPosition(0);
      fn(in, out);
      return std::string(out.View());
    };
  };
  const Form forms[] = {
      {"binary", [](const std::string& b) { return b; }, [](const std::string& b) { return b; }},
      {"text", convert([](TStream& i, TStream& o) { ObjectBinaryToText(i, o); }),
       convert([](TStream& i, TStream& o) { ObjectTextToBinary(i, o); })},
      {"resource", convert([](TStream& i, TStream& o) {
         TMemoryStream res;
         TRootCollection tmp(nullptr);
         ReadComponent(i, &tmp);
         WriteComponentRes(res, "TROOTCOLLECTION", &tmp);
         // The writer left the position at the end, and the conversion has to start at the
         // resource header.
         res.SetPosition(0);
         ObjectResourceToText(res, o);
       }),
       convert([](TStream& i, TStream& o) {
         TMemoryStream res;
         ObjectTextToResource(i, res);
         res.SetPosition(0);
         EXPECT_EQ(ReadResHeader(res), "TROOTCOLLECTION");
         res.CopyFrom(&res, 0);
         TRootCollection tmp(nullptr);
         // ReadComponentRes reads the header itself, so it needs the stream at the very start and
         // not behind the header that was checked above.
         res.SetPosition(0);
         ReadComponentRes(res, &tmp);
         WriteComponent(o, &tmp);
       })},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const std::string carried = f.there(Saved(rc));
    TRootCollection back(nullptr);
    LoadFrom(back, f.back(carried));
    EXPECT_EQ(TreeBytes(back.GetCollection()), tree);
    EXPECT_EQ(back.GetName(), "RootCollection1");
    // Comparing the whole component also covers what the tree bytes leave out, such as its name.
    EXPECT_EQ(Saved(back), Saved(rc));
  }
}

TEST_F(RootCollection, FailedItemsReadPassesTheErrorAndEndsTheBatch) {
  TRootCollection rc(nullptr);
  BuildTree(rc.GetCollection());
  std::string saved = Saved(rc);
  const size_t at = saved.find("TNoteItem");
  ASSERT_NE(at, std::string::npos);
  // The replacement also has 9 characters, so the length byte and the block sizes around it stay
  // right and only the class lookup can fail.
  saved.replace(at, 9, "TNoteXtem");  // an item class nobody registered
  TRootCollection back(nullptr);
  TMemoryStream s;
  s.WriteBuffer(saved);
  s.SetPosition(0);
  EXPECT_THROW(back.LoadFromStream(&s), Exception);
  // A count left above 0 would mean that the batch opened for reading was never closed after the
  // exception.
  EXPECT_EQ(back.GetCollection()->UpdateCount(), 0);
  EXPECT_THROW(back.LoadFromStream(nullptr), Exception);
}

TEST_F(RootCollection, FilesAndTheAtomicSave) {
  const std::string dir = TempDir();
  const std::string file = dir + "/tree.dfm";
  TRootCollection rc(nullptr);
  BuildTree(rc.GetCollection());
  rc.SaveToFile(file);
  TRootCollection back(nullptr);
  back.LoadFromFile(file);
  EXPECT_EQ(TreeBytes(back.GetCollection()), TreeBytes(rc.GetCollection()));

  // A failure while writing leaves the former file whole and no temporary behind.
  std::ifstream before(file, std::ios::binary);
  // Must be read before the failing save, as it is what the file is compared with afterwards.
  const std::string old((std::istreambuf_iterator<char>(before)), {});
  // Payload is left unset: having the property is enough to make the save fail. The root owns the
  // new item, so nothing here deletes it.
  new TUnstorableItem(rc.GetCollection());
  EXPECT_THROW(rc.SaveToFile(file), Exception);
  std::ifstream after(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), old);
  // The directory holds only tree.dfm, so a second entry would be a temporary file left by the
  // failed save.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // The two failures have different types: a missing file cannot be opened for reading, and a file
  // in a directory that does not exist cannot be created.
  EXPECT_THROW(back.LoadFromFile(dir + "/missing.dfm"), EFOpenError);
  EXPECT_THROW(rc.SaveToFile(dir + "/no/such/dir/x.dfm"), EFCreateError);
  fs::remove_all(dir);
}

}  // namespace
