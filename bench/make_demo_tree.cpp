// Writes the benchmarks' demo tree (1,000,000 nodes, or the count given) in the stream form, for
// timing the nodrel tool on it: bench_make_tree OUT [NODES].
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "demo_tree.h"
#include "nodrel/streaming.h"
#include "vcl/stream.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_make_tree OUT [NODES]\n");
    return 2;
  }
  const int nodes = argc == 3 ? std::atoi(argv[2]) : benchdemo::kNodes;
  if (nodes < 1) {
    std::fprintf(stderr, "bench_make_tree: NODES must be at least 1\n");
    return 2;
  }
  try {
    auto root = benchdemo::BuildDemoTree(nodes);
    vcl::TMemoryStream stream;
    nodrel::WriteCollectionToStream(root.get(), &stream);
    stream.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_make_tree: %s\n", e.what());
    return 1;
  }
  return 0;
}
