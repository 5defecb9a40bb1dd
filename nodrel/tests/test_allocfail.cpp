// Out of memory in every reader and writer: each operation runs with its Nth allocation failing
// (and, in the second mode, every one from the Nth on), for N = 1, 2, ... until a run completes
// before its Nth allocation. Each run must either complete with the right result or end in
// std::bad_alloc reaching this caller (no other exception, no renamed message), with the input
// as it was, a target stream or file as it was, and no block left allocated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>

#include "allocfail.h"
#include "demo/items.h"
#include "nodrel/componenttext.h"
#include "nodrel/filer.h"
#include "nodrel/rootcollection.h"
#include "nodrel/streaming.h"
#include "vcl/componentstream.h"
#include "vcl/objecttext.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/testing/streams.h"

namespace {

namespace fs = std::filesystem;
using nodrel::TNodrel;
using nodrel::TRootCollection;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One tree in every form.
struct TSamples {
  std::string stream, text, form, formText;
};

// The bundled samples.
TSamples Bundled() {
  const fs::path dir(SAMPLES_DIR);
  return {ReadFile(dir / "sample.nodrel"), ReadFile(dir / "sample.txt"),
          ReadFile(dir / "sample.form"), ReadFile(dir / "sample.form.txt")};
}

std::string TreeBytes(TNodrel* root) {
  vcl::TMemoryStream s;
  nodrel::WriteCollectionToStream(root, &s);
  return std::string(s.View());
}

void Fill(vcl::TMemoryStream& stream, const std::string& bytes) {
  stream.WriteBuffer(bytes);
  stream.SetPosition(0);
}

// One run of an operation with the failure armed at allocation n (none for n = 0).
class TTrial {
 public:
  TTrial(uint64_t n, bool allAfter) : n_(n), allAfter_(allAfter) {}

  // Runs op armed: true when it completed, false when it ended in std::bad_alloc.
  template <class Op>
  bool Run(Op&& op) {
    bool completed = false;
    std::string other;
    allocfail::FailAt(n_, allAfter_);
    try {
      op();
      completed = true;
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
      allocfail::Disarm();
      other = e.what();
    } catch (...) {
      allocfail::Disarm();
      other = "an exception of no std::exception class";
    }
    allocfail::Disarm();
    injected_ = injected_ || allocfail::Injected();
    EXPECT_EQ(other, "") << "allocation " << n_ << ": not reported as running out of memory";
    EXPECT_TRUE(completed || injected_) << "allocation " << n_ << ": bad_alloc never injected";
    return completed;
  }

  bool Injected() const noexcept { return injected_; }

 private:
  uint64_t n_;
  bool allAfter_;
  bool injected_ = false;
};

using TTrialFn = std::function<void(TTrial&, const TSamples&)>;

struct TCase {
  const char* name;
  TTrialFn trial;
};
void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

// A tree read from the stream sample, for the writers.
std::unique_ptr<TNodrel> SampleTree(const TSamples& s) {
  auto root = std::make_unique<TNodrel>();
  vcl::TMemoryStream in;
  Fill(in, s.stream);
  nodrel::ReadCollectionFromStream(root.get(), &in);
  return root;
}

// The component the samples of the component forms hold: RootCollection1 with the tree.
void HoldSampleTree(TRootCollection& holder, const TSamples& s) {
  holder.SetName("RootCollection1");
  holder.GetCollection()->Assign(SampleTree(s).get());
}

// Sixteen copies of the bundled tree under one root, in every form as our writers write it:
// a tree large enough that buffers grow while it is read and written.
TSamples Grown(const TSamples& bundled) {
  const auto tree = SampleTree(bundled);
  TRootCollection holder(nullptr);
  holder.SetName("RootCollection1");
  TNodrel* root = holder.GetCollection();
  for (int i = 0; i < 16; ++i) root->AddClass("", TNodrel::StaticClass())->Assign(tree.get());
  TSamples grown;
  grown.stream = TreeBytes(root);
  grown.text = nodrel::SaveNodrelToText(root, true) + "\r\n";
  vcl::TMemoryStream form, formText;
  holder.SaveToStream(&form);
  grown.form = form.View();
  form.SetPosition(0);
  vcl::ObjectBinaryToText(form, formText);
  grown.formText = formText.View();
  return grown;
}

// A target stream that holds bytes before the write, positioned at its end.
struct TTarget {
  vcl::TMemoryStream stream;
  TTarget() { stream.WriteBuffer(std::string_view("keep")); }
  void ExpectUnchanged() {
    EXPECT_EQ(stream.View(), "keep");
    EXPECT_EQ(stream.GetPosition(), 4);
  }
};

// A directory of its own for a trial, removed after it.
struct TTempDir {
  fs::path path = fs::temp_directory_path() / ("allocfail_" + std::to_string(getpid()));
  TTempDir() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TTempDir() { fs::remove_all(path); }
  // No temporary left beside the files.
  void ExpectOnly(std::ptrdiff_t files) const {
    EXPECT_EQ(std::distance(fs::directory_iterator(path), fs::directory_iterator()), files);
  }
};

// The sample tree written by write into a stream that holds bytes: after them the form, or,
// when the write fails, the bytes alone.
void ExpectWrittenWholeOrNot(TTrial& t, const TSamples& s, void (*write)(TNodrel*, vcl::TStream*),
                             const std::string& form) {
  auto tree = SampleTree(s);
  TTarget target;
  if (t.Run([&] { write(tree.get(), &target.stream); })) {
    EXPECT_EQ(target.stream.View(), "keep" + form);
  } else {
    target.ExpectUnchanged();
  }
}

// A conversion between the component forms: the input stays as it was.
void ExpectConverted(TTrial& t, void (*convert)(vcl::TStream&, vcl::TStream&),
                     const std::string& from, const std::string& to) {
  vcl::TMemoryStream in, out;
  Fill(in, from);
  if (t.Run([&] { convert(in, out); })) {
    EXPECT_EQ(out.View(), to);
  }
  EXPECT_EQ(in.View(), from);
}

// Reading into a fresh root: on success the sample tree; the input is never changed.
void ExpectSampleTree(TNodrel* root, const TSamples& s) { EXPECT_EQ(TreeBytes(root), s.stream); }

const TCase kCases[] = {
    {"StreamRead",
     [](TTrial& t, const TSamples& s) {
       TNodrel root;
       vcl::TMemoryStream in;
       Fill(in, s.stream);
       if (t.Run([&] { nodrel::ReadCollectionFromStream(&root, &in); })) {
         ExpectSampleTree(&root, s);
       }
       EXPECT_EQ(in.View(), s.stream);
     }},
    {"StreamReadInSequence",  // a stream that cannot seek is read length first, then the body
     [](TTrial& t, const TSamples& s) {
       TNodrel root;
       vcl::TReadOnlyStream in(s.stream, 7);
       if (t.Run([&] { nodrel::ReadCollectionFromStream(&root, &in); })) {
         ExpectSampleTree(&root, s);
       }
     }},
    {"StreamWrite",
     [](TTrial& t, const TSamples& s) {
       ExpectWrittenWholeOrNot(t, s, nodrel::WriteCollectionToStream, s.stream);
     }},
    {"TextRead",
     [](TTrial& t, const TSamples& s) {
       TNodrel root;
       if (t.Run([&] { nodrel::LoadNodrelFromText(&root, s.text); })) {
         ExpectSampleTree(&root, s);
       }
     }},
    {"TextWrite",
     [](TTrial& t, const TSamples& s) {
       auto tree = SampleTree(s);
       std::string text;
       if (t.Run([&] { text = nodrel::SaveNodrelToText(tree.get(), true) + "\r\n"; })) {
         EXPECT_EQ(text, s.text);
       }
     }},
    {"TextStreamWrite",
     [](TTrial& t, const TSamples& s) {
       ExpectWrittenWholeOrNot(t, s, nodrel::SaveNodrelToStream, s.text);
     }},
    {"FileSaveAndLoad",
     [](TTrial& t, const TSamples& s) {
       const TTempDir dir;
       const fs::path file = dir.path / "tree.txt";
       WriteFile(file, "keep");
       {
         auto tree = SampleTree(s);
         if (t.Run([&] { nodrel::SaveNodrelToFile(tree.get(), file.string()); })) {
           EXPECT_EQ(ReadFile(file), s.text);
         } else {
           EXPECT_EQ(ReadFile(file), "keep");
         }
         dir.ExpectOnly(1);
       }
       WriteFile(file, s.text);
       TNodrel root;
       if (t.Run([&] { nodrel::LoadNodrelFromFile(&root, file.string()); })) {
         ExpectSampleTree(&root, s);
       }
     }},
    {"ComponentRead",
     [](TTrial& t, const TSamples& s) {
       vcl::TMemoryStream in;
       Fill(in, s.form);
       TRootCollection holder(nullptr);
       if (t.Run([&] { holder.LoadFromStream(&in); })) {
         ExpectSampleTree(holder.GetCollection(), s);
       }
       EXPECT_EQ(in.View(), s.form);
     }},
    {"ComponentReadByClass",
     [](TTrial& t, const TSamples& s) {
       vcl::TMemoryStream in;
       Fill(in, s.form);
       std::unique_ptr<vcl::TComponent> made;
       if (t.Run([&] { made = vcl::ReadComponent(in); })) {
         ExpectSampleTree(dynamic_cast<TRootCollection&>(*made).GetCollection(), s);
       }
     }},
    {"ComponentWrite",  // into a stream, written as it goes: what it held stays in front
     [](TTrial& t, const TSamples& s) {
       TRootCollection holder(nullptr);
       HoldSampleTree(holder, s);
       TTarget target;
       if (t.Run([&] { holder.SaveToStream(&target.stream); })) {
         EXPECT_EQ(target.stream.View(), "keep" + s.form);
       } else {
         EXPECT_TRUE(target.stream.View().starts_with("keep"));
       }
     }},
    {"ComponentFileSave",  // a file is written whole or not at all
     [](TTrial& t, const TSamples& s) {
       const TTempDir dir;
       const fs::path file = dir.path / "tree.form";
       WriteFile(file, "keep");
       TRootCollection holder(nullptr);
       HoldSampleTree(holder, s);
       if (t.Run([&] { holder.SaveToFile(file.string()); })) {
         EXPECT_EQ(ReadFile(file), s.form);
       } else {
         EXPECT_EQ(ReadFile(file), "keep");
       }
       dir.ExpectOnly(1);
     }},
    {"ComponentTextRead",
     [](TTrial& t, const TSamples& s) {
       TRootCollection holder(nullptr);
       if (t.Run([&] { nodrel::LoadComponentFromText(s.formText, &holder); })) {
         ExpectSampleTree(holder.GetCollection(), s);
       }
     }},
    {"ComponentTextWrite",
     [](TTrial& t, const TSamples& s) {
       TRootCollection holder(nullptr);
       HoldSampleTree(holder, s);
       std::string text;
       if (t.Run([&] { text = nodrel::SaveComponentToText(&holder); })) {
         EXPECT_EQ(text, s.formText);
       }
     }},
    {"BinaryToText",
     [](TTrial& t, const TSamples& s) {
       ExpectConverted(
           t, [](vcl::TStream& in, vcl::TStream& out) { vcl::ObjectBinaryToText(in, out); }, s.form,
           s.formText);
     }},
    {"TextToBinary",
     [](TTrial& t, const TSamples& s) {
       ExpectConverted(
           t, [](vcl::TStream& in, vcl::TStream& out) { vcl::ObjectTextToBinary(in, out); },
           s.formText, s.form);
     }},
    {"DeepCopy",
     [](TTrial& t, const TSamples& s) {
       auto tree = SampleTree(s);
       TNodrel copy;
       if (t.Run([&] { copy.Assign(tree.get()); })) {
         ExpectSampleTree(&copy, s);
       }
       EXPECT_EQ(TreeBytes(tree.get()), s.stream);
     }},
    {"CollectionWriteAndRead",
     [](TTrial& t, const TSamples&) {
       vcl::TCollection links(demo::TLinkItem::StaticClass());
       for (const char* target : {"a", "bb", "ccc"})
         static_cast<demo::TLinkItem*>(links.Add())->SetTarget(target);
       vcl::TMemoryStream bytes;
       if (!t.Run([&] { nodrel::TNodrelFiler(&bytes).WriteCollection(&links); })) {
         EXPECT_EQ(bytes.GetSize(), 0);
         return;
       }
       bytes.SetPosition(0);
       vcl::TCollection read(demo::TLinkItem::StaticClass());
       if (t.Run([&] { nodrel::TNodrelFiler(&bytes).ReadCollection(&read); })) {
         ASSERT_EQ(read.Count(), 3);
         EXPECT_EQ(static_cast<demo::TLinkItem*>(read.GetItem(2))->GetTarget(), "ccc");
       }
     }},
};

using TParam = std::tuple<TCase, bool, bool>;  // the case, all after the Nth, grown samples

class OutOfMemory : public ::testing::TestWithParam<TParam> {
 protected:
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    if (vcl::GetClass("TRootCollection") == nullptr)
      vcl::RegisterClass(TRootCollection::StaticClass());
  }
};

TEST_P(OutOfMemory, EveryAllocationFailsCleanly) {
  const auto& [c, allAfter, grown] = GetParam();
  const TSamples samples = grown ? Grown(Bundled()) : Bundled();
  {
    // Unarmed first: checks the results and fills the caches a later run may find.
    TTrial warm(0, false);
    c.trial(warm, samples);
  }
  ASSERT_FALSE(HasFailure());
  uint64_t n = 1;
  for (;; ++n) {
    const int64_t live = allocfail::LiveBlocks();
    TTrial trial(n, allAfter);
    c.trial(trial, samples);
    if (HasFailure()) return;  // a failed expectation keeps its message: no count of blocks
    EXPECT_EQ(allocfail::LiveBlocks(), live) << "allocation " << n << ": blocks left behind";
    if (!trial.Injected()) break;
  }
  EXPECT_GT(n, 1u) << "no allocation was made";
  RecordProperty("allocations", static_cast<int>(n - 1));
}

std::string CaseName(const ::testing::TestParamInfo<TParam>& info) {
  const auto& [c, allAfter, grown] = info.param;
  return std::string(c.name) + (allAfter ? "_AllAfter" : "") + (grown ? "_Grown" : "");
}

INSTANTIATE_TEST_SUITE_P(ReadersAndWriters, OutOfMemory,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool(),
                                            ::testing::Bool()),
                         CaseName);

}  // namespace
