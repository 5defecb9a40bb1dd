// The tree model against a plain tree of std::vector<std::unique_ptr<Node>> children doing the
// same work, built in the same order from the same names: building, walking, destroying,
// sorting, and rebuilding a level index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nodrel/levels.h"
#include "nodrel/node.h"
#include "vcl/registry.h"

namespace {

using nodrel::TLevels;
using nodrel::TNodrel;

constexpr int kTreeNodes = 1'000'000;  // below the root, ten children per node
constexpr int kFanout = 10;

// ---- The baseline: a plain tree with what the same walk needs (parent and position).
struct Node {
  std::string name;
  Node* parent = nullptr;
  size_t index = 0;
  Node* link = nullptr;
  std::vector<std::unique_ptr<Node>> children;

  Node* Add(const std::string& caption) {
    auto node = std::make_unique<Node>();
    node->name = caption;
    node->parent = this;
    node->index = children.size();
    children.push_back(std::move(node));
    return children.back().get();
  }
  Node* Next() const {
    if (!children.empty()) return children.front().get();
    for (const Node* n = this; n->parent != nullptr; n = n->parent)
      if (n->index + 1 < n->parent->children.size()) return n->parent->children[n->index + 1].get();
    return nullptr;
  }
};

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    v.reserve(kTreeNodes);
    std::mt19937 rng(42);
    for (int i = 0; i < kTreeNodes; ++i) v.push_back("item" + std::to_string(rng() % 1000000));
    return v;
  }();
  return names;
}

void Register() { vcl::RegisterClass(TNodrel::StaticClass()); }

// Breadth first: the first nodes get ten children each until `count` nodes stand below root.
template <class N, class AddFn>
void BuildTree(N* root, int count, int fanout, AddFn add) {
  const std::vector<std::string>& names = Names();
  std::vector<N*> order;
  order.reserve(static_cast<size_t>(count) + 1);
  order.push_back(root);
  for (size_t parent = 0; static_cast<int>(order.size()) <= count; ++parent)
    for (int k = 0; k < fanout && static_cast<int>(order.size()) <= count; ++k)
      order.push_back(add(order[parent], names[order.size() - 1]));
}

TNodrel* AddByName(TNodrel* parent, const std::string& name) {
  return parent->Add(name, "TNodrel");
}
TNodrel* AddByNew(TNodrel* parent, const std::string& name) {
  auto* node = new TNodrel(parent);
  node->SetCaption(name);
  return node;
}
Node* AddPlain(Node* parent, const std::string& name) { return parent->Add(name); }

// The million-node tree has ten children per node; smaller counts are one node's children.
int FanoutFor(int count) { return count == kTreeNodes ? kFanout : count; }

// ---- Building a million nodes (the teardown is not timed).

void BM_Build_Add(benchmark::State& state) {
  Register();
  Names();
  for (auto _ : state) {
    auto root = std::make_unique<TNodrel>();
    BuildTree(root.get(), kTreeNodes, kFanout, AddByName);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTreeNodes);
}

void BM_Build_New(benchmark::State& state) {
  Names();
  for (auto _ : state) {
    auto root = std::make_unique<TNodrel>();
    BuildTree(root.get(), kTreeNodes, kFanout, AddByNew);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTreeNodes);
}

void BM_Build_Baseline(benchmark::State& state) {
  Names();
  for (auto _ : state) {
    auto root = std::make_unique<Node>();
    BuildTree(root.get(), kTreeNodes, kFanout, AddPlain);
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTreeNodes);
}

// ---- Destroying them (the build is not timed).

void BM_Destroy(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int fanout = FanoutFor(count);
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<TNodrel>();
    BuildTree(root.get(), count, fanout, AddByNew);
    state.ResumeTiming();
    root.reset();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_Destroy_Baseline(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int fanout = FanoutFor(count);
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<Node>();
    BuildTree(root.get(), count, fanout, AddPlain);
    state.ResumeTiming();
    root.reset();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// ---- Depth-first walks: the million-node tree (range 0) or one node with that many children.
// The trees are built once at start-up, ours and the baseline's one after the other, before
// the other cases churn the heap, so that both walk a heap laid out the same way.

struct TWalkTrees {
  std::vector<std::pair<int, std::unique_ptr<TNodrel>>> ours;
  std::vector<std::pair<int, std::unique_ptr<Node>>> plain;
  template <class N, class Trees>
  static const N* Find(const Trees& trees, int count) {
    for (const auto& [c, root] : trees)
      if (c == count) return root.get();
    return nullptr;
  }
};
TWalkTrees& WalkTrees() {
  static TWalkTrees trees;
  return trees;
}
void BuildWalkTrees() {
  for (int count : {kTreeNodes, 100'000, 10'000}) {
    auto ours = std::make_unique<TNodrel>();
    BuildTree(ours.get(), count, FanoutFor(count), AddByNew);
    WalkTrees().ours.emplace_back(count, std::move(ours));
    auto plain = std::make_unique<Node>();
    BuildTree(plain.get(), count, FanoutFor(count), AddPlain);
    WalkTrees().plain.emplace_back(count, std::move(plain));
  }
}

void BM_Walk(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const TNodrel* root = TWalkTrees::Find<TNodrel>(WalkTrees().ours, count);
  for (auto _ : state) {
    int visited = 0;
    for (const TNodrel* n = root; n != nullptr; n = n->GetNext()) ++visited;
    benchmark::DoNotOptimize(visited);
  }
  state.SetItemsProcessed(state.iterations() * (count + 1));
}

void BM_Walk_Baseline(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Node* root = TWalkTrees::Find<Node>(WalkTrees().plain, count);
  for (auto _ : state) {
    int visited = 0;
    for (const Node* n = root; n != nullptr; n = n->Next()) ++visited;
    benchmark::DoNotOptimize(visited);
  }
  state.SetItemsProcessed(state.iterations() * (count + 1));
}

// ---- Ours and the baseline by turns, each timed on its own within one iteration, the order
// swapped every iteration: on a machine whose speed moves by a factor of two within seconds,
// each pair meets the same moment. The iteration's time is ours; vs_baseline is the sum of
// ours over the sum of the baseline's in the repetition.

using Clock = std::chrono::steady_clock;

template <class F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// prepare runs first in each iteration, untimed.
template <class Prepare, class Ours, class Plain>
void RunPaired(benchmark::State& state, Prepare prepare, Ours ours, Plain plain) {
  double oursTotal = 0;
  double plainTotal = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    prepare();
    double oursTime = 0;
    if (oursFirst) oursTime = Seconds(ours);
    plainTotal += Seconds(plain);
    if (!oursFirst) oursTime = Seconds(ours);
    oursTotal += oursTime;
    oursFirst = !oursFirst;
    state.SetIterationTime(oursTime);
  }
  state.counters["vs_baseline"] = plainTotal > 0 ? oursTotal / plainTotal : 0;
}

void BM_WalkPaired(benchmark::State& state) {
  const TNodrel* ours = TWalkTrees::Find<TNodrel>(WalkTrees().ours, kTreeNodes);
  const Node* plain = TWalkTrees::Find<Node>(WalkTrees().plain, kTreeNodes);
  RunPaired(
      state, [] {},
      [ours] {
        int visited = 0;
        for (const TNodrel* n = ours; n != nullptr; n = n->GetNext()) ++visited;
        benchmark::DoNotOptimize(visited);
      },
      [plain] {
        int visited = 0;
        for (const Node* n = plain; n != nullptr; n = n->Next()) ++visited;
        benchmark::DoNotOptimize(visited);
      });
  state.SetItemsProcessed(state.iterations() * (kTreeNodes + 1));
}

// Each iteration builds both trees (not timed) and destroys them by turns.
void BM_DestroyPaired(benchmark::State& state) {
  std::unique_ptr<TNodrel> ours;
  std::unique_ptr<Node> plain;
  RunPaired(
      state,
      [&ours, &plain] {
        ours = std::make_unique<TNodrel>();
        BuildTree(ours.get(), kTreeNodes, kFanout, AddByNew);
        plain = std::make_unique<Node>();
        BuildTree(plain.get(), kTreeNodes, kFanout, AddPlain);
      },
      [&ours] { ours.reset(); }, [&plain] { plain.reset(); });
  state.SetItemsProcessed(state.iterations() * kTreeNodes);
}

// ---- Sorting 100,000 children by caption, with the same quicksort in the baseline.

constexpr int kSortChildren = 100'000;

void QuickSortPlain(std::vector<std::unique_ptr<Node>>& items, int lo, int hi) {
  auto less = [](const Node* a, const Node* b) { return vcl::CompareStr(a->name, b->name); };
  int i = 0;
  do {
    i = lo;
    int j = hi;
    const Node* pivot = items[static_cast<size_t>((lo + hi) / 2)].get();
    do {
      while (less(items[static_cast<size_t>(i)].get(), pivot) < 0 && i < hi) ++i;
      while (less(items[static_cast<size_t>(j)].get(), pivot) > 0 && j > lo) --j;
      if (i <= j) {
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) QuickSortPlain(items, lo, j);
    lo = i;
  } while (i < hi);
}

void BM_AlphaSort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TNodrel root;
    BuildTree(&root, kSortChildren, kSortChildren, AddByNew);
    state.ResumeTiming();
    root.AlphaSort(false);
    state.PauseTiming();
    root.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSortChildren);
}

void BM_AlphaSort_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Node root;
    BuildTree(&root, kSortChildren, kSortChildren, AddPlain);
    state.ResumeTiming();
    QuickSortPlain(root.children, 0, static_cast<int>(root.children.size()) - 1);
    for (size_t i = 0; i < root.children.size(); ++i) root.children[i]->index = i;
    state.PauseTiming();
    root.children.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSortChildren);
}

// ---- Rebuilding a level index of 100,000 nodes.

constexpr int kIndexedNodes = 100'000;

void BM_LevelsRebuild(benchmark::State& state) {
  Register();
  auto root = std::make_unique<TNodrel>();
  BuildTree(root.get(), kIndexedNodes, kFanout, AddByNew);
  TLevels levels(root.get());
  for (auto _ : state) levels.Changed(nullptr);
  state.SetItemsProcessed(state.iterations() * kIndexedNodes);
}

// The same index as plain nodes: groups of links per depth and a list of leaf links.
void RebuildPlain(const Node* tree, Node& levels, Node& leaves) {
  levels.children.clear();
  leaves.children.clear();
  const Node* n = tree->children.empty() ? nullptr : tree->children.front().get();
  size_t depth = 0;
  while (n != nullptr) {
    while (levels.children.size() < depth + 1) levels.Add(std::string());
    levels.children[depth]->Add(std::string())->link = const_cast<Node*>(n);
    if (!n->children.empty()) {
      n = n->children.front().get();
      ++depth;
      continue;
    }
    leaves.Add(std::string())->link = const_cast<Node*>(n);
    for (;;) {
      const Node* parent = n->parent;
      if (n->index + 1 < parent->children.size()) {
        n = parent->children[n->index + 1].get();
        break;
      }
      n = parent;
      --depth;
      if (n == tree) return;
    }
  }
}

void BM_LevelsRebuild_Baseline(benchmark::State& state) {
  auto root = std::make_unique<Node>();
  BuildTree(root.get(), kIndexedNodes, kFanout, AddPlain);
  Node levels;
  Node leaves;
  for (auto _ : state) RebuildPlain(root.get(), levels, leaves);
  state.SetItemsProcessed(state.iterations() * kIndexedNodes);
}

}  // namespace

BENCHMARK(BM_Build_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_New)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Arg(kTreeNodes)->Arg(100'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk_Baseline)
    ->Arg(kTreeNodes)
    ->Arg(100'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Destroy)->Arg(kTreeNodes)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Destroy_Baseline)->Arg(kTreeNodes)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkPaired)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestroyPaired)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaSort_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelsRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelsRebuild_Baseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // No helper thread for fresh node memory: once a process has started a thread, glibc's
  // malloc takes its locking paths for good, which made the baseline's destroy about a third
  // slower here. Both sides run single-threaded, as a plain program would.
  TNodrel::SetPrefaultNodeMemory(false);
  Register();
  Names();
  BuildWalkTrees();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
