// The binary component stream and its resource form, against the reference files and by feature.
#include <gtest/gtest.h>

#include "component_samples.h"
#include "vcl/componentstream.h"
#include "vcl/testing/streams.h"

namespace {

using namespace vcl;
using namespace samples;

class ComponentStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterSamples(); }

  static std::unique_ptr<TSampleRoot> ReadSample(const std::string& file) {
    auto root = std::make_unique<TSampleRoot>(nullptr);
    TMemoryStream s;
    Load(s, FormatFile(file));
    ReadComponent(s, root.get());
    EXPECT_EQ(s.GetPosition(), s.GetSize());  // the reader gives back what it read ahead
    return root;
  }
};

TEST_F(ComponentStream, ReadsReferenceSample) {
  auto root = ReadSample("sample.bin");
  EXPECT_EQ(root->GetName(), "Sample1");
  EXPECT_EQ(root->Count, 10);
  EXPECT_EQ(root->Big, 5000000000);
  EXPECT_EQ(root->SmallNeg, -300);
  EXPECT_EQ(root->Text, "It's a test");
  EXPECT_FALSE(root->Enabled);
  EXPECT_TRUE(root->Visible);
  EXPECT_EQ(root->Kind, skGamma);
  EXPECT_EQ(root->Flags, TSampleFlags({sfOne, sfThree}));
  EXPECT_TRUE(root->EmptyFlags.Empty());
  EXPECT_EQ(root->Ratio, 1.5L);
  ASSERT_EQ(root->GetLines()->Count(), 4);
  EXPECT_EQ(root->GetLines()->Get(1), "tab\tand\r\ncrlf");
  EXPECT_EQ(root->GetLines()->Get(2), "");
  ASSERT_EQ(root->GetEntries()->Count(), 2);
  auto* beta = dynamic_cast<TSampleEntry*>(root->GetEntries()->GetItem(1));
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->Title, "beta");
  EXPECT_EQ(beta->Num, 200);
  ASSERT_EQ(root->Items.size(), 40u);
  EXPECT_EQ(static_cast<uint8_t>(root->Items[39]), 0x12);
  ASSERT_EQ(root->ComponentCount(), 1);
  auto* child = dynamic_cast<TSampleChild*>(root->GetComponent(0));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetName(), "Child1");
  EXPECT_EQ(child->Caption, "child caption");
  EXPECT_EQ(child->Value, 42);
  EXPECT_EQ(child->ParentSeen, root.get());  // placed in the component it was read under
  EXPECT_EQ(root->LoadedCalls, 1);
  EXPECT_FALSE(root->ComponentState().Contains(csLoading));
  EXPECT_FALSE(child->ComponentState().Contains(csReading));
}

// Every reference file written back as the same bytes: bare, resource-wrapped, and as a
// descendant written against its ancestor.
TEST_F(ComponentStream, WritesReferenceFilesBackByteForByte) {
  auto root = ReadSample("sample.bin");
  TMemoryStream out;
  WriteComponent(out, root.get());
  EXPECT_EQ(Bytes(out), FormatFile("sample.bin"));

  TMemoryStream res;
  Load(res, FormatFile("sample.res"));
  TSampleRoot fromRes(nullptr);
  ReadComponentRes(res, &fromRes);
  TMemoryStream resOut;
  WriteComponentRes(resOut, fromRes.ClassName(), &fromRes);
  EXPECT_EQ(Bytes(resOut), FormatFile("sample.res"));

  // The inherited form: the ancestor's stream, then the descendant's on top of it.
  auto ancestor = ReadSample("sample.bin");
  auto derived = ReadSample("sample.bin");
  TMemoryStream inh;
  Load(inh, FormatFile("sampleinh.bin"));
  ReadComponent(inh, derived.get());
  EXPECT_EQ(derived->Count, 11);
  EXPECT_EQ(derived->ComponentCount(), 1);  // the inherited child was found, not added
  EXPECT_EQ(dynamic_cast<TSampleChild*>(derived->GetComponent(0))->Value, 43);
  TMemoryStream inhOut;
  WriteDescendent(inhOut, derived.get(), ancestor.get());
  EXPECT_EQ(Bytes(inhOut), FormatFile("sampleinh.bin"));
}

// Written by a library whose tag 21 is a UTF-16 string: read with those tags, written back with
// them as the same bytes. With the original host's tags (the default) the values keep their own
// tags (vaSingle, vaCurrency, vaWString) and read back the same.
TEST_F(ComponentStream, UnicodeTaggedTypesBothWays) {
  TSampleTypes t(nullptr);
  TMemoryStream s;
  Load(s, FormatFile("sampletypes.bin"));
  {
    TReader classic(&s, 4096);
    EXPECT_THROW(classic.ReadRootComponent(&t), EReadError);  // 21 is a double there
  }
  s.SetPosition(0);
  ReadComponent(s, &t, TValueTags::Unicode);
  EXPECT_EQ(t.Sng, 2.5f);
  EXPECT_EQ(t.Cur.Value, 123400);
  EXPECT_EQ(t.Dat.Value, 45000.5);
  EXPECT_EQ(t.Wide, u"w\u00e9");
  EXPECT_EQ(t.Uni, u"u\u20ac");
  EXPECT_EQ(t.Q, UINT64_MAX);
  EXPECT_EQ(t.Neg64, -5000000000);
  EXPECT_EQ(t.Ansi, "caf\xc3\xa9");

  // Under the classic tags 22 (the QWord here) is no tag at all: an error that names it.
  std::string qword = Bytes(s);
  qword.replace(qword.find("Wide\x15"), 5, "Wide\x12");
  qword.replace(qword.find("Uni\x15"), 4, "Uni\x12");
  qword.replace(qword.find(B("\x01Q\x02\xff")) + 2, 2, B("\x16\xff\xff\xff\xff\xff\xff\xff\xff"));
  TMemoryStream patched;
  Load(patched, qword);
  TSampleTypes other(nullptr);
  try {
    ReadComponent(patched, &other);
    ADD_FAILURE() << "accepted";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Value type 22 (vaQWord) is not one of the classic tags");
  }
  patched.SetPosition(0);
  ReadComponent(patched, &other, TValueTags::Unicode);
  EXPECT_EQ(other.Q, UINT64_MAX);

  TMemoryStream unicode;
  WriteComponent(unicode, &t, TValueTags::Unicode);
  EXPECT_EQ(Bytes(unicode), FormatFile("sampletypes.bin"));

  TMemoryStream out;
  WriteComponent(out, &t);
  const std::string bytes = Bytes(out);
  EXPECT_NE(bytes.find(B("\x03Sng\x0f\x00\x00\x20\x40")), std::string::npos);
  EXPECT_NE(bytes.find(B("\x03"
                         "Cur\x10\x08\xe2\x01\x00\x00\x00\x00\x00")),
            std::string::npos);
  EXPECT_NE(bytes.find(B("\x03Uni\x12\x02\x00\x00\x00u\x00\xac\x20")), std::string::npos);
  // A TDateTime property is stored as a date: 45000.5 as a double under the date tag.
  EXPECT_NE(bytes.find(B("\x03"
                         "Dat\x11\x00\x00\x00\x00\x10\xf9\xe5\x40")),
            std::string::npos);
  TSampleTypes back(nullptr);
  out.SetPosition(0);
  ReadComponent(out, &back);
  EXPECT_EQ(back.Cur.Value, t.Cur.Value);
  EXPECT_EQ(back.Uni, t.Uni);
  EXPECT_EQ(back.Q, t.Q);
  EXPECT_EQ(back.Dat.Value, t.Dat.Value);
}

TEST_F(ComponentStream, CreatesRootByClassNameAndReadsFromNonSeekableStream) {
  TReadOnlyStream pipe(FormatFile("sample.bin"), 7);
  std::unique_ptr<TComponent> made = ReadComponent(pipe);
  auto* root = dynamic_cast<TSampleRoot*>(made.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetLines()->Count(), 4);
  EXPECT_EQ(root->ComponentCount(), 1);
}

TEST_F(ComponentStream, DefaultsNestedObjectsAndReadOnlyProperties) {
  TSampleWidget w(nullptr);
  w.SetName("W");
  TMemoryStream out;
  WriteComponent(out, &w);
  // Letter 'a' is always written (no default), Weight 0, Mode at its default, Font.Size at its
  // default, the empty Font.Name and the read-only Derived are not.
  EXPECT_EQ(Bytes(out), B("TPF0\x0dTSampleWidget\x01W\x06Letter\x06\x01"
                          "a\x00\x00"));

  w.GetFont()->Size = 12;
  w.GetFont()->Name = "Mono";
  w.Weight = 0.25;
  w.Mode = skGamma;
  w.SetTag(5);
  out.Clear();
  WriteComponent(out, &w);
  TSampleWidget back(nullptr);
  out.SetPosition(0);
  ReadComponent(out, &back);
  EXPECT_EQ(back.GetTag(), 5);
  EXPECT_EQ(back.GetFont()->Size, 12);
  EXPECT_EQ(back.GetFont()->Name, "Mono");
  EXPECT_EQ(back.Weight, 0.25);
  EXPECT_EQ(back.Mode, skGamma);
  EXPECT_NE(Bytes(out).find("\x09"
                            "Font.Size"),
            std::string::npos);
}

TEST_F(ComponentStream, ResolvesReferencesByNameAfterReading) {
  TSampleRoot root(nullptr);
  root.SetName("Form1");
  auto* a = new TSampleChild(&root);
  a->SetName("A");
  auto* b = new TSampleChild(&root);
  b->SetName("B");
  a->Buddy = b;  // forward reference: B is read after A
  b->Buddy = &root;
  TMemoryStream out;
  WriteComponent(out, &root);

  TSampleRoot back(nullptr);
  out.SetPosition(0);
  ReadComponent(out, &back);
  ASSERT_EQ(back.ComponentCount(), 2);
  auto* a2 = dynamic_cast<TSampleChild*>(back.FindComponent("A"));
  auto* b2 = dynamic_cast<TSampleChild*>(back.FindComponent("B"));
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(a2->Buddy, b2);
  EXPECT_EQ(b2->Buddy, &back);
}

// Malformed input: the documented error, nothing leaked (ASan), the instance still usable.
TEST_F(ComponentStream, RejectsMalformedStreams) {
  const std::string good = FormatFile("sample.bin");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"signature", "TPF1" + good.substr(4)},
      {"unknown property", B("TPF0\x0bTSampleRoot\x01R\x04Nope\x02\x01\x00\x00")},
      {"unknown child class", B("TPF0\x0bTSampleRoot\x01R\x00\x06TNoSuch\x01"
                                "C\x00\x00\x00")},
      {"bad enum name", B("TPF0\x0bTSampleRoot\x01R\x04Kind\x07\x04skXX\x00\x00")},
      {"string count beyond the data", B("TPF0\x0bTSampleRoot\x01R\x04Text\x0c\xf0\xff\xff\xff"
                                         "abc")},
      {"bad tag", B("TPF0\x0bTSampleRoot\x01R\x05"
                    "Count\x63")},
      {"inherited child missing",
       B("TPF0\x0bTSampleRoot\x01R\x00\xf1\x0cTSampleChild\x02Zz\x00\x00\x00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSampleRoot root(nullptr);
    TMemoryStream s;
    Load(s, c.bytes);
    EXPECT_THROW(ReadComponent(s, &root), EFilerError);
    EXPECT_FALSE(root.ComponentState().Contains(csLoading));
  }
  // A failing second child: the first stays, the failed one is freed again.
  std::string partial = good.substr(0, good.size() - 1);
  partial +=
      B("\x0cTSampleChild\x06"
        "Child2\x05Value\x07\x01x\x00\x00\x00");
  TSampleRoot root(nullptr);
  TMemoryStream s;
  Load(s, partial);
  EXPECT_THROW(ReadComponent(s, &root), EReadError);
  EXPECT_EQ(root.ComponentCount(), 1);
  // Every truncation of a valid stream fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    TSampleRoot r(nullptr);
    TMemoryStream t;
    Load(t, good.substr(0, n));
    EXPECT_THROW(ReadComponent(t, &r), EFilerError) << n;
  }
}

// Names quoted from the stream in an error stay on one line and whole: control bytes and NUL
// escaped, the longest name a stream holds kept in full.
TEST_F(ComponentStream, ErrorsQuoteStreamNamesSafely) {
  const std::string longName = std::string(127, 'a') + '\0' + std::string(127, 'z');
  const std::string unknownProp = B("\x07X\r\nY\x00Z\x7f\x02\x01\x00\x00");
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {B("TPF0\x0bTSampleRoot\x01R\x00\x05TN\x00o\n\x01"
         "C\x00\x00\x00"),
       "Class TN\\x00o\\x0A not found"},
      {B("TPF0\x0bTSampleRoot\x01R") + unknownProp,
       "Property X\\x0D\\x0AY\\x00Z\\x7F does not exist"},
      {B("TPF0\x0bTSampleRoot\x01R") + static_cast<char>(longName.size()) + longName +
           B("\x02\x01\x00\x00"),
       "Property " + std::string(127, 'a') + "\\x00" + std::string(127, 'z') + " does not exist"},
      {B("TPF0\x0bTSampleRoot\x01R\x00\xf1\x0cTSampleChild\x03Z\tz\x00\x00\x00"),
       "Ancestor for 'Z\\x09z' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TSampleRoot root(nullptr);
    TMemoryStream s;
    Load(s, c.bytes);
    try {
      ReadComponent(s, &root);
      ADD_FAILURE() << "accepted";
    } catch (const EFilerError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(ComponentStream, NestingLimitEndsDeepInputCleanly) {
  std::string deep("TPF0\x0bTSampleRoot\x01R\x04Text", 21);
  deep += std::string(100000, '\x01');
  TSampleRoot root(nullptr);
  TMemoryStream s;
  Load(s, deep);
  EXPECT_THROW(ReadComponent(s, &root), EReadError);

  TMemoryStream children;
  std::string nested = "TPF0";
  for (int i = 0; i < 5000; ++i) nested += B("\x0cTSampleChild\x00\x00");
  Load(children, nested);
  TSampleRoot r2(nullptr);
  try {
    ReadComponent(children, &r2);
    ADD_FAILURE() << "deep children accepted";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), std::string(res::SNestingTooDeep).c_str());
  }
}

TEST_F(ComponentStream, ResourceHeaderIsCheckedAndSkipped) {
  TMemoryStream s;
  Load(s, FormatFile("sample.res"));
  EXPECT_EQ(ReadResHeader(s), "TSampleRoot");
  EXPECT_EQ(s.GetPosition(), 21);  // 3 + "TSampleRoot" NUL + 2 + 4
  TMemoryStream bad;
  Load(bad, B("\xff\x05\x00"
              "X\x00\x30\x10\x00\x00\x00\x00"));
  EXPECT_THROW(ReadResHeader(bad), EInvalidImage);
  TMemoryStream unterminated;
  Load(unterminated, B("\xff\x0a\x00"
                       "ABC"));
  EXPECT_THROW(ReadResHeader(unterminated), EInvalidImage);
}

}  // namespace
