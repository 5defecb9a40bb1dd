// The tree stream format against its limits and baselines, in one run:
//   * save and load of 1,000,000 demo nodes (mixed TNoteItem/TTaskItem, 10 children per node)
//     beside memcpy of the same bytes and beside cereal's binary archive saving and loading an
//     equivalent polymorphic tree of plain structs built the same way;
//   * each save and load twice: warm (the buffer, stream and node memory of the last iteration
//     reused) and cold (on a fresh thread that has saved or loaded nothing, into a fresh stream,
//     with the node memory and malloc's free pages given back to the system first);
//   * the text form beside the stream form plus a plain hex encoder and decoder;
//   * the memory a loaded demo tree takes per node;
//   * scaling: chains 1,000 and 10,000 deep, one node with 10,000 and 100,000 children.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cereal/archives/binary.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "demo/items.h"
#include "demo_tree.h"
#include "nodrel/nodrel.h"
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

using benchdemo::kFanOut;
using benchdemo::kNodes;
using nodrel::TNodrel;
using Clock = std::chrono::steady_clock;

void Register() { benchdemo::RegisterClasses(); }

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
  static const std::unique_ptr<TNodrel> root = benchdemo::BuildDemoTree();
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

// The output buffer of cereal's archive: grown by doubling through realloc, as the tree
// writer's own buffer is, and emptied with its capacity kept, as a reused memory stream is.
class TGrowingBuf : public std::streambuf {
 public:
  TGrowingBuf() = default;
  TGrowingBuf(const TGrowingBuf&) = delete;
  TGrowingBuf& operator=(const TGrowingBuf&) = delete;
  ~TGrowingBuf() override { std::free(data_); }
  void Clear() noexcept { size_ = 0; }
  size_t Size() const noexcept { return size_; }
  const char* Data() const noexcept { return data_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize count) override {
    const auto n = static_cast<size_t>(count);
    if (cap_ - size_ < n) Grow(n);
    std::memcpy(data_ + size_, s, n);
    size_ += n;
    return count;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }

 private:
  void Grow(size_t extra) {
    size_t want = cap_ < 256 ? 256 : cap_ * 2;
    if (want - size_ < extra) want = size_ + extra;
    void* p = std::realloc(data_, want);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    cap_ = want;
  }
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

void CerealSaveInto(TGrowingBuf& buf, const plain::Node& root) {
  std::ostream out(&buf);
  cereal::BinaryOutputArchive archive(out);
  archive(root);
}

const std::string& CerealBytes() {
  static const std::string bytes = [] {
    TGrowingBuf buf;
    CerealSaveInto(buf, BigPlainTree());
    return std::string(buf.Data(), buf.Size());
  }();
  return bytes;
}

// Page faults the calling thread has taken so far.
double ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// Runs each iteration's body on a thread of its own that has saved and loaded nothing, after
// malloc has given its free pages back to the system; the body returns the seconds it timed.
// Counts, per iteration, the page faults the timed thread met itself (not its helpers').
template <class Body>
void RunCold(benchmark::State& state, Body body) {
  double faults = 0;
  for (auto _ : state) {
    malloc_trim(0);
    double seconds = 0;
    std::thread([&] {
      const double before = ThreadFaults();
      seconds = body();
      faults += ThreadFaults() - before;
    }).join();
    state.SetIterationTime(seconds);
  }
  state.counters["thread_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

template <class F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Node memory kept by destroyed trees is given back for the scope (the cold loads and the
// memory measure), then the default limit is restored.
struct TNoKeptNodeMemory {
  TNoKeptNodeMemory() { TNodrel::SetRetainedNodeMemory(0); }
  ~TNoKeptNodeMemory() { TNodrel::SetRetainedNodeMemory(TNodrel::kDefaultRetainedNodeMemory); }
  TNoKeptNodeMemory(const TNoKeptNodeMemory&) = delete;
  TNoKeptNodeMemory& operator=(const TNoKeptNodeMemory&) = delete;
};

void SetStreamBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigBytes().size()));
}

// ---- 1,000,000 nodes: saving --------------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  const std::string& bytes = BigBytes();
  std::vector<char> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetStreamBytes(state);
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
  SetStreamBytes(state);
}

void BM_CerealSave_Reused(benchmark::State& state) {
  const plain::Node& root = BigPlainTree();
  TGrowingBuf buf;
  CerealSaveInto(buf, root);
  for (auto _ : state) {
    buf.Clear();
    CerealSaveInto(buf, root);
    benchmark::DoNotOptimize(buf.Data());
  }
  state.counters["archive_bytes"] = static_cast<double>(buf.Size());
  SetStreamBytes(state);
}

// A first save: a fresh memory stream on a thread that has saved nothing before.
void BM_SaveStream_Cold(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  RunCold(state, [root] {
    vcl::TMemoryStream stream;
    return Seconds([&] { nodrel::WriteCollectionToStream(root, &stream); });
  });
  SetStreamBytes(state);
}

// The baseline of a first save on the same kind of thread: a save into a reused stream on a
// fresh thread, after two untimed saves have grown both the stream and the thread's buffer.
// Threads the scheduler starts do not always run as fast as the main thread on this machine,
// so a first save is also compared with this, not only with BM_SaveStream_Reused. Its
// thread_faults count the two untimed saves too.
void BM_SaveStream_ReusedOnFreshThread(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  RunCold(state, [root] {
    vcl::TMemoryStream stream;
    for (int i = 0; i < 2; ++i) {
      stream.SetPosition(0);
      nodrel::WriteCollectionToStream(root, &stream);
    }
    stream.SetPosition(0);
    return Seconds([&] { nodrel::WriteCollectionToStream(root, &stream); });
  });
  SetStreamBytes(state);
}

// A first save on the benchmark's own thread, paired with a reused save on the same thread:
// each iteration gives back everything kept (ReleaseKeptMemory) and malloc's free pages, saves
// into a fresh stream (the first save, timed), saves into that stream twice more to reach the
// reused state (untimed), and times one more save into it. Where the thread runs, and where
// the tree's memory lies for it, is the same for both, which threads the scheduler starts do
// not guarantee on this machine. vs_baseline is the sum of the first saves over the sum of the
// reused ones.
void BM_SaveStream_FirstVsReusedPaired(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  double firstTotal = 0;
  double reusedTotal = 0;
  double faults = 0;
  for (auto _ : state) {
    nodrel::ReleaseKeptMemory();
    malloc_trim(0);
    vcl::TMemoryStream stream;
    const double before = ThreadFaults();
    const double first = Seconds([&] { nodrel::WriteCollectionToStream(root, &stream); });
    faults += ThreadFaults() - before;
    for (int i = 0; i < 2; ++i) {
      stream.SetPosition(0);
      nodrel::WriteCollectionToStream(root, &stream);
    }
    stream.SetPosition(0);
    reusedTotal += Seconds([&] { nodrel::WriteCollectionToStream(root, &stream); });
    firstTotal += first;
    state.SetIterationTime(first);
  }
  state.counters["vs_baseline"] = reusedTotal > 0 ? firstTotal / reusedTotal : 0;
  state.counters["reused_ms"] =
      benchmark::Counter(reusedTotal * 1000, benchmark::Counter::kAvgIterations);
  state.counters["thread_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  SetStreamBytes(state);
}

void BM_CerealSave_Cold(benchmark::State& state) {
  const plain::Node& root = BigPlainTree();
  RunCold(state, [&root] {
    TGrowingBuf buf;
    return Seconds([&] { CerealSaveInto(buf, root); });
  });
  SetStreamBytes(state);
}

// ---- 1,000,000 nodes: loading
// ---------------------------------------------------------------------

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

void BM_LoadStream_Warm(benchmark::State& state) {
  Register();
  vcl::TMemoryStream stream;
  stream.WriteBuffer(BigBytes());
  LoadRepeatedly(state, stream);
  SetStreamBytes(state);
}

void CerealLoadFrom(std::istream& in, plain::Node& root) {
  cereal::BinaryInputArchive archive(in);
  archive(root);
}

void BM_CerealLoad_Warm(benchmark::State& state) {
  // One input stream rewound each time, as the tree stream is: making it would copy the archive.
  std::istringstream in(CerealBytes());
  for (auto _ : state) {
    auto root = std::make_unique<plain::Node>();
    in.clear();
    in.seekg(0);
    CerealLoadFrom(in, *root);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  SetStreamBytes(state);
}

// A first load: no node memory kept from the last iteration's tree, on a fresh thread.
void BM_LoadStream_Cold(benchmark::State& state) {
  Register();
  vcl::TMemoryStream stream;
  stream.WriteBuffer(BigBytes());
  const TNoKeptNodeMemory noKept;
  RunCold(state, [&stream] {
    auto root = std::make_unique<TNodrel>();
    stream.SetPosition(0);
    const double seconds = Seconds([&] { nodrel::ReadCollectionFromStream(root.get(), &stream); });
    root.reset();
    return seconds;
  });
  SetStreamBytes(state);
}

void BM_CerealLoad_Cold(benchmark::State& state) {
  std::istringstream in(CerealBytes());
  RunCold(state, [&in] {
    auto root = std::make_unique<plain::Node>();
    in.clear();
    in.seekg(0);
    const double seconds = Seconds([&] { CerealLoadFrom(in, *root); });
    root.reset();
    return seconds;
  });
  SetStreamBytes(state);
}

// ---- Memory of a loaded tree
// ----------------------------------------------------------------------

size_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long total = 0;
  unsigned long resident = 0;
  const int got = std::fscanf(f, "%lu %lu", &total, &resident);
  std::fclose(f);
  return got == 2 ? resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// The resident memory a load adds, per node, with nothing kept from earlier trees to fill.
template <class Load>
void MeasureLoadedMemory(benchmark::State& state, Load load) {
  double perNode = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = ResidentBytes();
    auto tree = load();
    perNode = static_cast<double>(ResidentBytes() - before) / kNodes;
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_node"] = perNode;
  state.counters["stream_bytes_per_node"] = static_cast<double>(BigBytes().size()) / kNodes;
}

void BM_LoadedTreeMemory(benchmark::State& state) {
  Register();
  vcl::TMemoryStream stream;
  stream.WriteBuffer(BigBytes());
  const TNoKeptNodeMemory noKept;
  MeasureLoadedMemory(state, [&stream] {
    auto root = std::make_unique<TNodrel>();
    stream.SetPosition(0);
    nodrel::ReadCollectionFromStream(root.get(), &stream);
    return root;
  });
  state.counters["sizeof_note"] = sizeof(demo::TNoteItem);
  state.counters["sizeof_task"] = sizeof(demo::TTaskItem);
}

void BM_CerealTreeMemory(benchmark::State& state) {
  std::istringstream in(CerealBytes());
  MeasureLoadedMemory(state, [&in] {
    auto root = std::make_unique<plain::Node>();
    in.clear();
    in.seekg(0);
    CerealLoadFrom(in, *root);
    return root;
  });
  state.counters["sizeof_note"] = sizeof(plain::Note);
  state.counters["sizeof_task"] = sizeof(plain::Task);
}

// ---- The text form against the stream form plus a plain hex kernel
// -------------------------------- The kernel writes the same text (upper-case pairs, CR LF before
// each group of 32 bytes, in braces) into a buffer reused across iterations; the text benchmarks
// count text bytes.

constexpr size_t kGroup = 32;

struct THexTables {
  char pair[256][2];
  int8_t value[256];
  THexTables() {
    const char* digits = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
      pair[b][0] = digits[b >> 4];
      pair[b][1] = digits[b & 15];
      value[b] = static_cast<int8_t>(b >= '0' && b <= '9'   ? b - '0'
                                     : b >= 'A' && b <= 'F' ? b - 'A' + 10
                                     : b >= 'a' && b <= 'f' ? b - 'a' + 10
                                                            : -1);
    }
  }
};
const THexTables kHex;

size_t TextSize(size_t bytes) { return 2 + 2 * bytes + 2 * ((bytes + kGroup - 1) / kGroup); }

// Writes TextSize(bytes.size()) characters at out.
void HexEncodeInto(std::string_view bytes, char* out) {
  *out++ = '{';
  for (size_t at = 0; at < bytes.size(); at += kGroup) {
    *out++ = '\r';
    *out++ = '\n';
    const size_t end = std::min(bytes.size(), at + kGroup);
    for (size_t i = at; i < end; ++i, out += 2)
      std::memcpy(out, kHex.pair[static_cast<unsigned char>(bytes[i])], 2);
  }
  *out = '}';
}

void HexEncode(std::string_view bytes, std::string& text) {
  text.resize(TextSize(bytes.size()));
  HexEncodeInto(bytes, text.data());
}

// Pairs of digits between braces, line breaks skipped between pairs; returns the byte count.
size_t HexDecode(std::string_view text, uint8_t* out) {
  const uint8_t* const start = out;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (end - p >= 2) {
    const int hi = kHex.value[static_cast<unsigned char>(p[0])];
    const int lo = kHex.value[static_cast<unsigned char>(p[1])];
    if ((hi | lo) >= 0) {
      *out++ = static_cast<uint8_t>(hi << 4 | lo);
      p += 2;
    } else if (*p == '{' || *p == '\r' || *p == '\n') {
      ++p;
    } else if (*p == '}') {
      break;
    } else {
      throw std::runtime_error("bad hex text");
    }
  }
  return static_cast<size_t>(out - start);
}

const std::string& BigText() {
  static const std::string text = nodrel::SaveNodrelToText(Mutable(BigTree()), true);
  return text;
}

void SetTextBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigText().size()));
}

// Into a reused text, as the kernel below writes into a reused buffer.
void BM_TextEncode(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  std::string text;
  nodrel::SaveNodrelToText(root, true, text);
  if (text != BigText()) state.SkipWithError("the text differs from SaveNodrelToText's");
  for (auto _ : state) {
    nodrel::SaveNodrelToText(root, true, text);
    benchmark::DoNotOptimize(text.data());
  }
  SetTextBytes(state);
}

// A fresh string each time, as the one-argument form returns it: its pages are faulted in.
void BM_TextEncode_Fresh(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  for (auto _ : state) {
    std::string text = nodrel::SaveNodrelToText(root, true);
    benchmark::DoNotOptimize(text.data());
  }
  SetTextBytes(state);
}

// Stream save into a reused stream, then the hex kernel into a reused text buffer.
void BM_TextKernelEncode(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  vcl::TMemoryStream stream;
  std::string text;
  nodrel::WriteCollectionToStream(root, &stream);
  HexEncode(stream.View(), text);
  if (text != BigText()) state.SkipWithError("the kernel's text differs from SaveNodrelToText's");
  for (auto _ : state) {
    stream.SetPosition(0);
    nodrel::WriteCollectionToStream(root, &stream);
    HexEncode(stream.View(), text);
    benchmark::DoNotOptimize(text.data());
  }
  SetTextBytes(state);
}

// The kernel's side of the fresh-string case: its text goes into a fresh buffer each time, taken
// from malloc without filling, so its pages are faulted in as the encoder first writes them.
void BM_TextKernelEncode_Fresh(benchmark::State& state) {
  TNodrel* root = Mutable(BigTree());
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(root, &stream);
  const size_t size = TextSize(stream.View().size());
  {
    std::unique_ptr<char[]> text(new char[size]);
    HexEncodeInto(stream.View(), text.get());
    if (std::string_view(text.get(), size) != BigText())
      state.SkipWithError("the kernel's text differs from SaveNodrelToText's");
  }
  for (auto _ : state) {
    stream.SetPosition(0);
    nodrel::WriteCollectionToStream(root, &stream);
    std::unique_ptr<char[]> text(new char[TextSize(stream.View().size())]);
    HexEncodeInto(stream.View(), text.get());
    benchmark::DoNotOptimize(text.get());
  }
  SetTextBytes(state);
}

void BM_HexEncodeOnly(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    HexEncode(BigBytes(), text);
    benchmark::DoNotOptimize(text.data());
  }
  SetTextBytes(state);
}

void BM_TextDecode(benchmark::State& state) {
  Register();
  const std::string& text = BigText();
  for (auto _ : state) {
    auto root = std::make_unique<TNodrel>();
    nodrel::LoadNodrelFromText(root.get(), text);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  SetTextBytes(state);
}

// The hex kernel into a reused memory stream, then a stream load from it.
void BM_TextKernelDecode(benchmark::State& state) {
  Register();
  const std::string& text = BigText();
  vcl::TMemoryStream stream;
  stream.SetSize(static_cast<int64_t>(text.size() / 2));
  const size_t decoded = HexDecode(text, static_cast<uint8_t*>(stream.Memory()));
  if (std::string_view(stream.View().data(), decoded) != BigBytes())
    state.SkipWithError("the kernel decoded other bytes");
  for (auto _ : state) {
    const size_t n = HexDecode(text, static_cast<uint8_t*>(stream.Memory()));
    stream.SetSize(static_cast<int64_t>(n));  // within the capacity: nothing moves
    stream.SetPosition(0);
    auto root = std::make_unique<TNodrel>();
    nodrel::ReadCollectionFromStream(root.get(), &stream);
    state.PauseTiming();
    root.reset();
    stream.SetSize(static_cast<int64_t>(text.size() / 2));
    state.ResumeTiming();
  }
  SetTextBytes(state);
}

void BM_HexDecodeOnly(benchmark::State& state) {
  const std::string& text = BigText();
  std::vector<uint8_t> bytes(text.size() / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(HexDecode(text, bytes.data()));
    benchmark::ClobberMemory();
  }
  SetTextBytes(state);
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
BENCHMARK(BM_SaveStream_Reused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealSave_Reused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStream_Cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStream_ReusedOnFreshThread)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStream_FirstVsReusedPaired)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealSave_Cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStream_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealLoad_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStream_Cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealLoad_Cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedTreeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealTreeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEncode_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextKernelEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextKernelEncode_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexEncodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextKernelDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexDecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
