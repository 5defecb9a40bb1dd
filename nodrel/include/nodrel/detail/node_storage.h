// The storage of a TNodrel: its shared change handler, and the block that holds its child list.
// Part of nodrel/node.h, which includes it; not for inclusion on its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace nodrel {
class TNodrel;
}

namespace nodrel::detail {

// Node memory (node_memory.cpp): child lists come from the node heap as well, beside the nodes.
void* AllocateNode(std::size_t size);
void ReleaseNode(void* memory) noexcept;

// One handler shared by every node it was given to: SetonChange hands a single copy to a
// whole subtree, and Add passes the parent's on without copying the callable.
class THandlerRef {
 public:
  THandlerRef() noexcept = default;
  explicit THandlerRef(const TNodrelOnChange& fn) : box_(fn ? new TBox{fn} : nullptr) {}
  THandlerRef(const THandlerRef& other) noexcept : box_(other.box_) {
    if (box_ != nullptr) box_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  THandlerRef& operator=(const THandlerRef& other) noexcept {
    THandlerRef copy(other);
    std::swap(box_, copy.box_);
    return *this;
  }
  ~THandlerRef() {
    if (box_ != nullptr && box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
  }
  explicit operator bool() const noexcept { return box_ != nullptr; }
  const TNodrelOnChange& Function() const noexcept { return box_->fn; }

 private:
  struct TBox {
    TNodrelOnChange fn;
    std::atomic<int32_t> refs{1};
  };
  TBox* box_ = nullptr;
};

// The children of a node in the block that holds its bookkeeping (TKids), right after it, so
// that a walk reaches a child in one step from its parent's list. It grows only through
// GrowKids, which moves the whole block.
class TChildList {
 public:
  TChildList() noexcept = default;
  TChildList(const TChildList&) = delete;
  TChildList& operator=(const TChildList&) = delete;
  TNodrel** begin() noexcept { return Items(); }
  TNodrel** end() noexcept { return Items() + count_; }
  TNodrel* const* begin() const noexcept { return Items(); }
  TNodrel* const* end() const noexcept { return Items() + count_; }
  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  std::size_t capacity() const noexcept { return capacity_; }
  TNodrel*& operator[](std::size_t i) noexcept { return Items()[i]; }
  TNodrel* operator[](std::size_t i) const noexcept { return Items()[i]; }
  TNodrel* front() const noexcept { return Items()[0]; }
  TNodrel* back() const noexcept { return Items()[count_ - 1]; }
  void clear() noexcept { count_ = 0; }
  void push_back(TNodrel* item) noexcept { Items()[count_++] = item; }  // within capacity
  void erase(TNodrel** at) noexcept;

 private:
  friend class nodrel::TNodrel;
  TNodrel** Items() noexcept { return reinterpret_cast<TNodrel**>(this + 1); }
  TNodrel* const* Items() const noexcept { return reinterpret_cast<TNodrel* const*>(this + 1); }
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

// What only a node with children needs, allocated with the first child and kept (NextID
// must survive Clear); the child pointers follow it in the same block.
struct TKids {
  // Each child's index_ is exact below this watermark; a change at position k lowers it to
  // k, and GetIndex renumbers from it, so that GetIndex and sibling steps cost O(1)
  // amortised even under very wide nodes.
  int32_t indexValid = 0;
  int32_t nextId = 0;
  uint32_t cursor = 0;  // next child to destroy while the node is torn down
  uint32_t dying = 0;   // children a Clear still destroys from this block (not in items)
  TChildList items;     // last: the child pointers follow it
};
struct TFreeKids {
  void operator()(TKids* kids) const noexcept { ReleaseNode(kids); }
};

}  // namespace nodrel::detail
