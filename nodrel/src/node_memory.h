// Node memory: nodes live in slabs of one size class each, carved from one reserved address
// range. A slab emptied by destroyed nodes is kept (up to a limit) and serves the next nodes of
// any size, so that building or loading a large tree again neither faults in fresh pages nor
// scatters neighbours over memory, and every slab hands out its blocks from one small range.
#pragma once

#include <cstddef>

namespace nodrel::detail {

void* AllocateNode(std::size_t size);
// Any block of AllocateNode, or of malloc or aligned_alloc (those go back to free).
void ReleaseNode(void* memory) noexcept;
void SetRetainedNodeMemory(std::size_t bytes) noexcept;
std::size_t RetainedNodeMemory() noexcept;
void ReleaseKeptNodeMemory() noexcept;
void SetPrefaultNodeMemory(bool enabled) noexcept;
bool PrefaultNodeMemory() noexcept;

}  // namespace nodrel::detail
