// The demo tree the stream benchmarks and the tool script use: 1,000,000 nodes below a TNodrel
// root, ten children per node breadth first, odd nodes TTaskItem and even ones TNoteItem.
#pragma once

#include <memory>

#include "nodrel/node.h"

namespace benchdemo {

inline constexpr int kNodes = 1000000;  // the root included
inline constexpr int kFanOut = 10;

// The demo classes and TNodrel, registered once.
void RegisterClasses();
// The properties of node i (from 1, breadth first), as the cereal baseline fills its structs.
void FillNode(nodrel::TNodrel* node, int i);
std::unique_ptr<nodrel::TNodrel> BuildDemoTree(int nodes = kNodes);

}  // namespace benchdemo
