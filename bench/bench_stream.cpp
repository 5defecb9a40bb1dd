// The tree stream format against its limits and a baseline, in one run:
//   * save and load of 1,000,000 demo nodes (mixed TNoteItem/TTaskItem, 10 children per node)
//     beside memcpy of the same bytes and beside cereal's binary archive saving and loading an
//     equivalent polymorphic tree of plain structs built the same way;
//   * saving into a growing memory stream vs a reused one;
//   * the text form beside the stream form;
//   * scaling: chains 1,000 and 10,000 deep, one node with 10,000 and 100,000 children.
#include <benchmark/benchmark.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo/items.h"
#include "nodrel/nodrel.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

// ---- The cereal baseline: the same tree as plain polymorphic structs --------------------------
namespace plain {

struct Node {
  virtual ~Node() = default;
  std::vector<std::unique_ptr<Node>> children;
  template <class A>
  void serialize(A& ar) {
    ar(children);
  }
};

struct Note : Node {
  int32_t priority = 0;
  std::string title;
  template <class A>
  void serialize(A& ar) {
    ar(priority, title, cereal::base_class<Node>(this));
  }
};

struct Style {
  bool bold = false;
  int32_t color = 0;
  template <class A>
  void serialize(A& ar) {
    ar(bold, color);
  }
};

struct Task : Note {
  std::string caption;
  bool done = false;
  double estimate = 0;
  uint32_t flags = 0;
  std::vector<std::string> links;
  char marker = ' ';
  uint8_t progress = 0;
  uint32_t size = 0;
  uint8_t state = 0;
  Style style;
  std::vector<std::string> tags;
  int16_t weight = 0;
  template <class A>
  void serialize(A& ar) {
    ar(caption, done, estimate, flags, links, marker, progress, size, state, style, tags, weight,
       cereal::base_class<Note>(this));
  }
};

}  // namespace plain

CEREAL_REGISTER_TYPE(plain::Note)
CEREAL_REGISTER_TYPE(plain::Task)
CEREAL_REGISTER_POLYMORPHIC_RELATION(plain::Node, plain::Note)
CEREAL_REGISTER_POLYMORPHIC_RELATION(plain::Note, plain::Task)

namespace {

using nodrel::TNodrel;

constexpr int kNodes = 1000000;
constexpr int kFanOut = 10;

void Register() {
  static const bool done = [] {
    demo::RegisterDemoClasses();
    vcl::RegisterClass(TNodrel::StaticClass());
    return true;
  }();
  (void)done;
}

// Node i (from 1, breadth first) is a task when odd, a note when even; each parent gets 10.
void FillNode(TNodrel* node, int i) {
  auto* note = static_cast<demo::TNoteItem*>(node);
  note->SetPriority(i);
  note->SetTitle("note " + std::to_string(i));
  if (auto* task = dynamic_cast<demo::TTaskItem*>(node)) {
    task->SetCaption("task");
    task->SetDone(i % 3 == 0);
    task->SetEstimate(i * 0.5);
    task->SetFlags(demo::TTaskFlags{demo::tfUrgent});
    task->SetProgress(static_cast<uint8_t>(i));
    task->SetSize(static_cast<uint32_t>(i) * 7);
    task->SetState(demo::tsActive);
    task->SetWeight(static_cast<int16_t>(i));
    if (i % 10 == 1) task->GetTags()->Add("tag");
  }
}

void FillPlain(plain::Note* note, int i) {
  note->priority = i;
  note->title = "note " + std::to_string(i);
  if (auto* task = dynamic_cast<plain::Task*>(note)) {
    task->caption = "task";
    task->done = i % 3 == 0;
    task->estimate = i * 0.5;
    task->flags = 1;
    task->progress = static_cast<uint8_t>(i);
    task->size = static_cast<uint32_t>(i) * 7;
    task->state = 1;
    task->weight = static_cast<int16_t>(i);
    if (i % 10 == 1) task->tags.emplace_back("tag");
  }
}

const TNodrel& BigTree() {
  static const std::unique_ptr<TNodrel> root = [] {
    Register();
    auto r = std::make_unique<TNodrel>();
    std::vector<TNodrel*> level{r.get()};
    size_t parent = 0;
    for (int i = 1; i < kNodes; ++i) {
      TNodrel* p = level[parent];
      TNodrel* child = p->Add("", i % 2 ? "TTaskItem" : "TNoteItem");
      FillNode(child, i);
      level.push_back(child);
      if (p->GetCount() == kFanOut) ++parent;
    }
    return r;
  }();
  return *root;
}

const plain::Node& BigPlainTree() {
  static const std::unique_ptr<plain::Node> root = [] {
    auto r = std::make_unique<plain::Node>();
    std::vector<plain::Node*> level{r.get()};
    size_t parent = 0;
    for (int i = 1; i < kNodes; ++i) {
      plain::Node* p = level[parent];
      std::unique_ptr<plain::Note> child;
      if (i % 2)
        child = std::make_unique<plain::Task>();
      else
        child = std::make_unique<plain::Note>();
      FillPlain(child.get(), i);
      level.push_back(child.get());
      p->children.push_back(std::move(child));
      if (p->children.size() == kFanOut) ++parent;
    }
    return r;
  }();
  return *root;
}

TNodrel* Mutable(const TNodrel& node) { return const_cast<TNodrel*>(&node); }

std::string StreamBytes(TNodrel* root) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(root, &stream);
  return std::string(stream.View());
}

const std::string& BigBytes() {
  static const std::string bytes = StreamBytes(Mutable(BigTree()));
  return bytes;
}

// ---- 1,000,000 nodes --------------------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  const std::string& bytes = BigBytes();
  std::vector<char> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_SaveStream_Growing(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  for (auto _ : state) {
    vcl::TMemoryStream stream;
    nodrel::WriteCollectionToStream(root, &stream);
    benchmark::DoNotOptimize(stream.Memory());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigBytes().size()));
}

void BM_SaveStream_Reused(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(root, &stream);
  for (auto _ : state) {
    stream.SetPosition(0);
    nodrel::WriteCollectionToStream(root, &stream);
    benchmark::DoNotOptimize(stream.Memory());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigBytes().size()));
}

// Loads the stream's tree into a fresh root per iteration; destroying it is not timed.
void LoadRepeatedly(benchmark::State& state, vcl::TMemoryStream& stream) {
  for (auto _ : state) {
    auto root = std::make_unique<TNodrel>();
    stream.SetPosition(0);
    nodrel::ReadCollectionFromStream(root.get(), &stream);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
}

void BM_LoadStream(benchmark::State& state) {
  Register();
  const std::string& bytes = BigBytes();
  vcl::TMemoryStream stream;
  stream.WriteBuffer(bytes);
  LoadRepeatedly(state, stream);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_CerealSave(benchmark::State& state) {
  const plain::Node& root = BigPlainTree();
  size_t size = 0;
  for (auto _ : state) {
    std::ostringstream out;
    {
      cereal::BinaryOutputArchive archive(out);
      archive(root);
    }
    size = static_cast<size_t>(out.tellp());  // str() would copy the archive
    benchmark::DoNotOptimize(size);
  }
  state.counters["archive_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigBytes().size()));
}

void BM_CerealLoad(benchmark::State& state) {
  std::ostringstream out;
  {
    cereal::BinaryOutputArchive archive(out);
    archive(BigPlainTree());
  }
  // One input stream rewound each time, as the tree stream is: making it would copy the archive.
  std::istringstream in(out.str());
  for (auto _ : state) {
    auto root = std::make_unique<plain::Node>();
    in.clear();
    in.seekg(0);
    {
      cereal::BinaryInputArchive archive(in);
      archive(*root);
    }
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigBytes().size()));
}

void BM_TextEncode(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  for (auto _ : state) {
    std::string text = nodrel::SaveNodrelToText(root, true);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigBytes().size()));
}

void BM_TextDecode(benchmark::State& state) {
  Register();
  const std::string text = nodrel::SaveNodrelToText(Mutable(BigTree()), true);
  for (auto _ : state) {
    auto root = std::make_unique<TNodrel>();
    nodrel::LoadNodrelFromText(root.get(), text);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigBytes().size()));
}

// ---- Scaling ----------------------------------------------------------------------------------

std::unique_ptr<TNodrel> Chain(int depth) {
  Register();
  auto root = std::make_unique<TNodrel>();
  TNodrel* node = root.get();
  for (int i = 0; i < depth; ++i) node = node->Add("", "TNoteItem");
  return root;
}

std::unique_ptr<TNodrel> Wide(int children) {
  Register();
  auto root = std::make_unique<TNodrel>();
  for (int i = 0; i < children; ++i) root->Add("", "TNoteItem");
  return root;
}

void SaveShape(benchmark::State& state, std::unique_ptr<TNodrel> (*make)(int)) {
  auto root = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vcl::TMemoryStream stream;
    nodrel::WriteCollectionToStream(root.get(), &stream);
    benchmark::DoNotOptimize(stream.Memory());
  }
}

void LoadShape(benchmark::State& state, std::unique_ptr<TNodrel> (*make)(int)) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(make(static_cast<int>(state.range(0))).get(), &stream);
  LoadRepeatedly(state, stream);
}

void BM_ChainSave(benchmark::State& state) { SaveShape(state, Chain); }
void BM_ChainLoad(benchmark::State& state) { LoadShape(state, Chain); }
void BM_WideSave(benchmark::State& state) { SaveShape(state, Wide); }
void BM_WideLoad(benchmark::State& state) { LoadShape(state, Wide); }

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStream_Growing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStream_Reused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
