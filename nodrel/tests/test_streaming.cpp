// Trees in the stream form and the text form: the reference tree, child lists, text layout and
// decoding, files and streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>

#include "demo/items.h"
#include "nodrel/filer.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "test_filer_support.h"
#include "vcl/hex.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/testing/streams.h"

namespace filertest {

// A node with one string property: payloads of any size for the text form.
class TTextNode : public nodrel::TNodrel {
  VCL_CLASS(TTextNode, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
  std::string S;
};

class TEventNode : public nodrel::TNodrel {
  VCL_CLASS(TEventNode, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
  vcl::TNotifyEvent OnPing;
};

// Two pairs of classes whose entries agree in their first 8 and 16 bytes.
class TShortItemA : public nodrel::TNodrel {
  VCL_CLASS(TShortItemA, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
};
class TShortItemB : public nodrel::TNodrel {
  VCL_CLASS(TShortItemB, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
};
class TStreamingLongNamedItemA : public nodrel::TNodrel {
  VCL_CLASS(TStreamingLongNamedItemA, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
};
class TStreamingLongNamedItemB : public nodrel::TNodrel {
  VCL_CLASS(TStreamingLongNamedItemB, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;
};

VCL_PUBLISHED(TTextNode, vcl::Prop("S", &TTextNode::S))
VCL_PUBLISHED(TShortItemA)
VCL_PUBLISHED(TShortItemB)
VCL_PUBLISHED(TStreamingLongNamedItemA)
VCL_PUBLISHED(TStreamingLongNamedItemB)
VCL_PUBLISHED(TEventNode, vcl::Prop("OnPing", &TEventNode::OnPing))

namespace {

namespace fs = std::filesystem;
using demo::TNoteItem;
using demo::TTaskItem;
using nodrel::ENodrelError;
using nodrel::TNodrel;

class Streaming : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    vcl::RegisterClasses({TNodrel::StaticClass(), TEventNode::StaticClass()});
  }
};

// Offsets 0 to 108 of the reference tree.
const char* const kTwoNotesHex =
    "69 00 00 00 02 00 00 00 06 09 54 4E 6F 74 65 49 74 65 6D 25 00 00 00 06 08 50 72 69 6F 72 "
    "69 74 79 12 00 00 00 05 00 00 00 06 05 54 69 74 6C 65 21 00 00 00 06 02 61 62 00 00 00 00 "
    "06 09 54 4E 6F 74 65 49 74 65 6D 22 00 00 00 06 08 50 72 69 6F 72 69 74 79 12 00 00 00 FF "
    "FF FF FF 06 05 54 69 74 6C 65 1E 00 00 00 00 00 00 00 00";

std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::string Save(TNodrel* node) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(node, &stream);
  return std::string(stream.View());
}

void Load(TNodrel* node, std::string_view bytes) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(bytes);
  stream.SetPosition(0);
  nodrel::ReadCollectionFromStream(node, &stream);
}

std::unique_ptr<TNodrel> TwoNotesTree() {
  auto root = std::make_unique<TNodrel>();
  auto* first = static_cast<TNoteItem*>(root->Add("", "TNoteItem"));
  first->SetPriority(5);
  first->SetTitle("ab");
  static_cast<TNoteItem*>(root->Add("", "TNoteItem"))->SetPriority(-1);
  return root;
}

TEST_F(Streaming, TwoNotesByteForByte) {
  auto root = TwoNotesTree();
  const std::string bytes = Save(root.get());
  EXPECT_EQ(bytes.size(), 109u);
  EXPECT_EQ(Hex(bytes), kTwoNotesHex);

  // Read into a root that has children already: they are replaced.
  TNodrel target;
  target.Add("old", "TTaskItem");
  target.Add("old", "TNodrel");
  Load(&target, FromHex(kTwoNotesHex));
  ASSERT_EQ(target.GetCount(), 2);
  auto* first = dynamic_cast<TNoteItem*>(target.GetItem(0));
  auto* second = dynamic_cast<TNoteItem*>(target.GetItem(1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->ClassName(), "TNoteItem");
  EXPECT_EQ(first->GetPriority(), 5);
  EXPECT_EQ(first->GetTitle(), "ab");
  EXPECT_EQ(first->Caption(), "");
  EXPECT_EQ(second->GetPriority(), -1);
  EXPECT_EQ(second->GetTitle(), "");
  EXPECT_EQ(second->GetCount(), 0);
}

TEST_F(Streaming, EmptyRootAndEmptyChildList) {
  TNodrel root;
  EXPECT_EQ(Hex(Save(&root)), "04 00 00 00 00 00 00 00");
  root.Add("a", "TNodrel")->Add("b", "TNodrel");
  Load(&root, Bytes({4, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(root.GetCount(), 0);
}

TEST_F(Streaming, UnknownClassStopsAtThatChild) {
  const std::string body = LongInt(3) + ShortString("TNodrel") + LongInt(4) + LongInt(0) +
                           ShortString("TNoSuchItem") + LongInt(4) + LongInt(0);
  TNodrel root;
  root.Add("old", "TNodrel");
  EXPECT_THROW(Load(&root, LongInt(static_cast<int32_t>(body.size())) + body), ENodrelError);
  EXPECT_EQ(root.GetCount(), 1);  // the child read before it
  EXPECT_EQ(root.GetItem(0)->Caption(), "");
  EXPECT_EQ(root.UpdateCount(), 0);  // the batch was closed
}

// Siblings of more classes than the reader remembers at once, short and long names, names
// that agree in their first bytes: each child comes back as the class it was written as.
TEST_F(Streaming, ChildrenOfManyClassesComeBackAsTheirClasses) {
  vcl::RegisterClasses({TTextNode::StaticClass(), TShortItemA::StaticClass(),
                        TShortItemB::StaticClass(), TStreamingLongNamedItemA::StaticClass(),
                        TStreamingLongNamedItemB::StaticClass()});
  const char* const classes[] = {"TNoteItem",   "TStreamingLongNamedItemA",
                                 "TNodrel",     "TStreamingLongNamedItemB",
                                 "TTaskItem",   "TShortItemA",
                                 "TTextNode",   "TShortItemB",
                                 "TShortItemA", "TStreamingLongNamedItemA"};
  TNodrel source;
  for (int round = 0; round < 3; ++round)
    for (const char* name : classes) source.Add("", name)->Add("", classes[round]);
  TNodrel back;
  Load(&back, Save(&source));
  ASSERT_EQ(back.GetCount(), source.GetCount());
  for (int i = 0; i < source.GetCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.GetItem(i)->ClassName(), source.GetItem(i)->ClassName());
    ASSERT_EQ(back.GetItem(i)->GetCount(), 1);
    EXPECT_EQ(back.GetItem(i)->GetItem(0)->ClassName(), source.GetItem(i)->GetItem(0)->ClassName());
  }
}

TEST_F(Streaming, ClassNamesAreCutTo255Characters) {
  const std::string longName = "TNodrel" + std::string(300, 'x');
  const std::string body = LongInt(1) + Bytes({0x0C}) + LongInt(307) + longName + LongInt(0);
  TNodrel root;
  try {
    Load(&root, LongInt(static_cast<int32_t>(body.size())) + body);
    FAIL() << "no exception";
  } catch (const ENodrelError& e) {
    EXPECT_NE(e.Message().find("TNodrel" + std::string(248, 'x')), std::string::npos);
    EXPECT_EQ(e.Message().find("TNodrel" + std::string(249, 'x')), std::string::npos);
  }
}

TEST_F(Streaming, GainedPropertyReadsTheChildListAsItsValue) {
  // A plain node's body (no properties, then the child list) read into a TNoteItem root: the
  // bare-value layout takes the count as Priority and the first class name as Title.
  auto source = TwoNotesTree();
  TNoteItem target;
  EXPECT_THROW(Load(&target, Save(source.get())), vcl::Exception);
  EXPECT_EQ(target.GetPriority(), 2);
  EXPECT_EQ(target.GetTitle(), "TNoteItem");
}

TEST_F(Streaming, FailedWriteWritesNothing) {
  TNodrel root;
  root.Add("", "TNodrel")->Add("", "TEventNode");
  vcl::TWriteOnlyStream sink;
  EXPECT_THROW(nodrel::WriteCollectionToStream(&root, &sink), ENodrelError);
  EXPECT_TRUE(sink.Data().empty());
  EXPECT_THROW(nodrel::WriteCollectionToStream(&root, nullptr), vcl::Exception);
  EXPECT_THROW(nodrel::ReadCollectionFromStream(&root, nullptr), vcl::Exception);
  EXPECT_THROW(nodrel::SaveNodrelToStream(&root, nullptr), vcl::Exception);
  EXPECT_THROW(nodrel::LoadNodrelFromStream(&root, nullptr), vcl::Exception);
  EXPECT_EQ(root.GetCount(), 1);
}

TEST_F(Streaming, TreesInSequenceAndOverStreamsThatCannotSeek) {
  auto first = TwoNotesTree();
  TNodrel second;
  second.Add("", "TTaskItem");
  vcl::TWriteOnlyStream sink;
  nodrel::WriteCollectionToStream(first.get(), &sink);
  nodrel::WriteCollectionToStream(&second, &sink);
  EXPECT_EQ(sink.Data(), Save(first.get()) + Save(&second));

  vcl::TReadOnlyStream pipe(sink.Data(), 5);
  TNodrel a, b;
  nodrel::ReadCollectionFromStream(&a, &pipe);
  nodrel::ReadCollectionFromStream(&b, &pipe);
  EXPECT_EQ(Save(&a), Save(first.get()));
  EXPECT_EQ(Save(&b), Save(&second));
  EXPECT_EQ(pipe.GetPosition(), static_cast<int64_t>(sink.Data().size()));
}

// Writing into a memory stream at its start replaces the bytes it covers and keeps any beyond,
// whether the stream held less or more than the tree; the stream then reads back as written.
TEST_F(Streaming, MemoryStreamsOverwrittenFromTheStart) {
  auto tree = TwoNotesTree();
  const std::string bytes = Save(tree.get());
  for (size_t held : {size_t{0}, bytes.size() - 1, bytes.size(), bytes.size() + 7}) {
    SCOPED_TRACE(held);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(std::string(held, '#'));
    stream.SetPosition(0);
    nodrel::WriteCollectionToStream(tree.get(), &stream);
    EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(bytes.size()));
    const std::string tail = held > bytes.size() ? std::string(held - bytes.size(), '#') : "";
    EXPECT_EQ(std::string(stream.View()), bytes + tail);
    // Twice more, the second time into the memory the first one let go.
    for (int again = 0; again < 2; ++again) {
      stream.SetPosition(0);
      nodrel::WriteCollectionToStream(tree.get(), &stream);
      EXPECT_EQ(std::string(stream.View()), bytes + tail);
    }
    stream.SetPosition(0);
    TNodrel back;
    nodrel::ReadCollectionFromStream(&back, &stream);
    EXPECT_EQ(Save(&back), bytes);
  }
}

// A fresh memory stream may take the writer's buffer over while the writer carries on in the
// block kept from a freed large stream: each stream keeps its own bytes.
TEST_F(Streaming, FreshMemoryStreamsKeepTheirBytesWhenTheBufferMoves) {
  auto first = TwoNotesTree();
  auto second = std::make_unique<TNodrel>();
  for (int i = 0; i < 50; ++i) second->Add("child " + std::to_string(i), "TNodrel");
  const std::string firstBytes = Save(first.get());
  const std::string secondBytes = Save(second.get());
  const auto freeLargeStream = [] {
    vcl::TMemoryStream large;
    large.SetSize(int64_t{12} << 20);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    freeLargeStream();
    vcl::TMemoryStream a;
    nodrel::WriteCollectionToStream(first.get(), &a);
    freeLargeStream();
    vcl::TMemoryStream b;
    nodrel::WriteCollectionToStream(second.get(), &b);
    vcl::TMemoryStream c;  // nothing kept now: a copy
    nodrel::WriteCollectionToStream(first.get(), &c);
    EXPECT_EQ(std::string(a.View()), firstBytes);
    EXPECT_EQ(std::string(b.View()), secondBytes);
    EXPECT_EQ(std::string(c.View()), firstBytes);
    EXPECT_EQ(a.GetPosition(), static_cast<int64_t>(firstBytes.size()));
    EXPECT_EQ(b.GetPosition(), static_cast<int64_t>(secondBytes.size()));
  }
}

// ---- Text form --------------------------------------------------------------------------------

// A root whose stream form is exactly size bytes (19 and up: S is a short string).
std::unique_ptr<TTextNode> Payload(size_t size) {
  auto root = std::make_unique<TTextNode>();
  root->S = std::string(size - 17, 'z');
  return root;
}

TEST_F(Streaming, TextLayout) {
  struct Row {
    size_t payload;
    bool breaks;
    std::vector<size_t> groups;  // digits per line after "{"
  };
  const Row rows[] = {
      {31, true, {62}},         {32, true, {64}},   {33, true, {64, 2}},
      {70, true, {64, 64, 12}}, {70, false, {140}}, {31, false, {62}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.payload << (row.breaks ? " with" : " without"));
    auto root = Payload(row.payload);
    ASSERT_EQ(Save(root.get()).size(), row.payload);
    const std::string text = nodrel::SaveNodrelToText(root.get(), row.breaks);
    std::string expected = "{";
    const std::string hex = vcl::BinToHex(Save(root.get()).data(), row.payload);
    size_t at = 0;
    for (size_t digits : row.groups) {
      if (row.breaks && row.payload >= 32) expected += "\r\n";
      expected += hex.substr(at, digits);
      at += digits;
    }
    expected += "}";
    EXPECT_EQ(text, expected);
    TTextNode back;
    nodrel::LoadNodrelFromText(&back, text);
    EXPECT_EQ(back.S, root->S);
  }
}

// The text into a caller's string and into a stream is the returned text, whatever the string
// held and wherever the stream stands; large trees cross the pieces a stream is written in.
TEST_F(Streaming, TextIntoStringsAndStreamsIsTheSameText) {
  for (size_t payload : {19u, 31u, 32u, 33u, 70u, 40000u, 100003u}) {
    for (bool breaks : {true, false}) {
      SCOPED_TRACE(::testing::Message() << payload << (breaks ? " with" : " without"));
      auto root = Payload(payload);
      for (size_t i = 0; i < root->S.size(); ++i) root->S[i] = static_cast<char>(i * 7 + 3);
      const std::string text = nodrel::SaveNodrelToText(root.get(), breaks);
      for (const std::string& held :
           {std::string(), std::string(3, 'x'), std::string(300000, 'x')}) {
        std::string reused = held;
        nodrel::SaveNodrelToText(root.get(), breaks, reused);
        EXPECT_EQ(reused, text);
      }
      vcl::TMemoryStream stream;
      stream.WriteBuffer(std::string_view("ab"));
      nodrel::SaveNodrelToText(root.get(), breaks, &stream);
      EXPECT_EQ(stream.View(), "ab" + text);
      EXPECT_EQ(stream.GetPosition(), stream.GetSize());
      TTextNode back;
      nodrel::LoadNodrelFromText(&back, text);
      EXPECT_EQ(back.S, root->S);
    }
  }
}

// The text of a stream form, whole or in parts at line boundaries, is the tree's text; a part
// that does not start a line, or that runs past the bytes, is refused.
TEST_F(Streaming, TextFormOfStreamBytesWholeAndInParts) {
  for (size_t payload : {19u, 32u, 33u, 70u, 100003u}) {
    for (bool breaks : {true, false}) {
      SCOPED_TRACE(::testing::Message() << payload << (breaks ? " with" : " without"));
      auto root = Payload(payload);
      const std::string bytes = Save(root.get());
      const std::string text = nodrel::SaveNodrelToText(root.get(), breaks);
      vcl::TMemoryStream whole;
      nodrel::WriteTextForm(bytes, breaks, &whole);
      EXPECT_EQ(whole.View(), text);
      for (size_t step : {32u, 96u, 40000u * 32u}) {
        vcl::TMemoryStream parts;
        for (size_t at = 0; at == 0 || at < bytes.size(); at += step)
          nodrel::WriteTextFormPart(std::string_view(bytes).substr(at, step), at, bytes.size(),
                                    breaks, &parts);
        EXPECT_EQ(parts.View(), text) << "step " << step;
      }
    }
  }
  vcl::TMemoryStream stream;
  const std::string bytes(64, 'x');
  EXPECT_THROW(
      nodrel::WriteTextFormPart(std::string_view(bytes).substr(0, 8), 8, 64, true, &stream),
      vcl::Exception);
  EXPECT_THROW(nodrel::WriteTextFormPart(bytes, 32, 64, true, &stream), vcl::Exception);
  EXPECT_THROW(nodrel::WriteTextForm(bytes, true, nullptr), vcl::Exception);
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(Streaming, TextIntoAStreamWritesNothingForATreeThatFails) {
  TNodrel bad;
  bad.Add("", "TEventNode");
  vcl::TMemoryStream stream;
  EXPECT_THROW(nodrel::SaveNodrelToText(&bad, true, &stream), ENodrelError);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_THROW(nodrel::SaveNodrelToText(&bad, true, nullptr), vcl::Exception);
  EXPECT_THROW(nodrel::SaveNodrelToText(nullptr, true, &stream), ENodrelError);
}

// Bytes in memory read as a memory stream holding them reads: what follows the block is left,
// and a block cut short fails the same way.
TEST_F(Streaming, ReadFromBytesReadsAsFromAMemoryStream) {
  auto root = TwoNotesTree();
  const std::string bytes = Save(root.get());
  TNodrel back;
  nodrel::ReadCollectionFromBytes(&back, bytes + "trailing");
  EXPECT_EQ(Save(&back), bytes);
  for (size_t cut : {size_t{0}, size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    const std::string_view shortened = std::string_view(bytes).substr(0, cut);
    TNodrel fromStream, fromBytes;
    std::string streamError, bytesError;
    try {
      Load(&fromStream, shortened);
    } catch (const vcl::Exception& e) {
      streamError = std::string(typeid(e).name()) + e.what();
    }
    try {
      nodrel::ReadCollectionFromBytes(&fromBytes, shortened);
    } catch (const vcl::Exception& e) {
      bytesError = std::string(typeid(e).name()) + e.what();
    }
    EXPECT_FALSE(bytesError.empty());
    EXPECT_EQ(bytesError, streamError);
  }
  EXPECT_THROW(nodrel::ReadCollectionFromBytes(nullptr, bytes), ENodrelError);
}

TEST_F(Streaming, TextDecoderTolerance) {
  auto root = TwoNotesTree();
  const std::string hex = vcl::BinToHex(Save(root.get()).data(), 109);
  std::string lower = hex;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string broken;  // line breaks of every kind, also inside pairs
  for (size_t i = 0; i < hex.size(); ++i) {
    broken += hex[i];
    if (i % 7 == 0) broken += "\r";
    if (i % 11 == 0) broken += "\n";
    if (i % 13 == 0) broken += "\r\n";
  }
  const std::string texts[] = {
      "{" + lower + "}",
      hex + "}",                       // no opening brace
      "\r\n{" + broken + "\n}\r\n",    //
      "{" + hex + "}trailing { junk",  // anything after the closing brace
      "{" + hex + "00FFEE}",           // decoded bytes after the block
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    TNodrel target;
    nodrel::LoadNodrelFromText(&target, text);
    EXPECT_EQ(Save(&target), Save(root.get()));
  }
}

TEST_F(Streaming, TextDecoderRejectsWhatIsNotAPairOrTheEnd) {
  const char* const texts[] = {
      "",                     // empty
      "\r\n",                 // empty once the breaks are gone
      "{0400000000000000",    // no closing brace
      "{04 00000000000000}",  // a space
      "{040000000000000}",    // a single digit before the brace
      "{04000000000000G0}",   // not a hex digit
      "{{0400000000000000}",  // a second opening brace
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TNodrel target;
    target.Add("keep", "TNodrel");
    EXPECT_THROW(nodrel::LoadNodrelFromText(&target, text), ENodrelError);
    EXPECT_EQ(target.GetCount(), 1);
  }
  TNodrel target;
  EXPECT_THROW(nodrel::LoadNodrelFromText(&target, "{}"), vcl::EReadError);  // no payload
}

// ---- Files and text streams -------------------------------------------------------------------

class StreamingFiles : public Streaming {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nodrel_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

TEST_F(StreamingFiles, FileHoldsTheTextWithBreaksAndAFinalLineBreak) {
  auto root = TwoNotesTree();
  const std::string name = (dir_ / "tree.txt").string();
  nodrel::SaveNodrelToFile(root.get(), name);
  EXPECT_EQ(Slurp(name), nodrel::SaveNodrelToText(root.get(), true) + "\r\n");
  TNodrel back;
  nodrel::LoadNodrelFromFile(&back, name);
  EXPECT_EQ(Save(&back), Save(root.get()));
  EXPECT_THROW(nodrel::LoadNodrelFromFile(&back, (dir_ / "missing").string()), vcl::EFOpenError);
  EXPECT_EQ(back.GetCount(), 2);
}

TEST_F(StreamingFiles, FailedSaveKeepsTheOldFile) {
  const fs::path name = dir_ / "tree.txt";
  auto root = TwoNotesTree();
  nodrel::SaveNodrelToFile(root.get(), name.string());
  const std::string before = Slurp(name);
  TNodrel bad;
  bad.Add("", "TEventNode");
  EXPECT_THROW(nodrel::SaveNodrelToFile(&bad, name.string()), ENodrelError);
  EXPECT_THROW(nodrel::SaveNodrelToFile(root.get(), (dir_ / "no" / "dir.txt").string()),
               vcl::EFCreateError);
  EXPECT_EQ(Slurp(name), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Streaming, TextStreamsConsumeToTheEnd) {
  auto first = TwoNotesTree();
  TNodrel second;
  vcl::TMemoryStream stream;
  nodrel::SaveNodrelToStream(first.get(), &stream);
  EXPECT_EQ(stream.View(), nodrel::SaveNodrelToText(first.get(), true) + "\r\n");
  nodrel::SaveNodrelToStream(&second, &stream);
  stream.SetPosition(0);
  TNodrel target;
  nodrel::LoadNodrelFromStream(&target, &stream);
  EXPECT_EQ(target.GetCount(), 2);  // the first of the two texts
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  // The other reader's form fails in the tree reader or the text decoder.
  vcl::TMemoryStream binary;
  nodrel::WriteCollectionToStream(first.get(), &binary);
  binary.SetPosition(0);
  EXPECT_THROW(nodrel::LoadNodrelFromStream(&target, &binary), ENodrelError);
}

// ---- Nesting ----------------------------------------------------------------------------------

// A chain of depth nodes below root, built and freed by the tree model.
void Chain(TNodrel* root, int depth) {
  TNodrel* node = root;
  for (int i = 0; i < depth; ++i) node = node->Add("", "TNodrel");
}

TEST_F(Streaming, NestingLimit) {
  ASSERT_GE(nodrel::StreamNestingLimit(), 10000);
  TNodrel deep;
  Chain(&deep, nodrel::StreamNestingLimit() - 1);  // the root's block is one level
  const std::string bytes = Save(&deep);
  TNodrel back;
  Load(&back, bytes);
  EXPECT_EQ(Save(&back), bytes);

  TNodrel deeper;
  Chain(&deeper, nodrel::StreamNestingLimit());
  EXPECT_THROW(Load(&back, Save(&deeper)), ENodrelError);
  EXPECT_THROW(nodrel::LoadNodrelFromText(&back, nodrel::SaveNodrelToText(&deeper, false)),
               ENodrelError);
  EXPECT_EQ(back.UpdateCount(), 0);

  const int saved = nodrel::StreamNestingLimit();
  nodrel::SetStreamNestingLimit(3);
  TNodrel three;
  Chain(&three, 3);
  EXPECT_THROW(Load(&back, Save(&three)), ENodrelError);
  nodrel::SetStreamNestingLimit(0);  // no bound
  Load(&back, Save(&deeper));
  nodrel::SetStreamNestingLimit(saved);
  EXPECT_EQ(Save(&back), Save(&deeper));
}

}  // namespace
}  // namespace filertest
