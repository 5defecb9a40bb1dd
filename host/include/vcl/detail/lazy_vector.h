// A vector held behind one pointer and made on the first insertion: the host's lists that most
// objects leave empty (a collection's items, a string list's lines) cost a pointer, not three,
// and a list that has items takes one heap block for them and its count, not two.
// Not for inclusion by applications: the host's list classes hold one as a member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace vcl {

// A heap for the blocks of the host's lists that ask for it (TStringList::SetUseListBlockHeap)
// in place of operator new: one that keeps small blocks beside the objects that hold such lists,
// say (see SetListBlockHeap).
struct TListBlockHeap {
  void* (*allocate)(std::size_t size);    // at least size bytes, aligned as operator new's
  void (*release)(void* block) noexcept;  // a block of allocate's, on any thread
};

namespace detail {
// The heap set by SetListBlockHeap, or nullptr.
const TListBlockHeap* ListBlockHeap() noexcept;
}  // namespace detail

}  // namespace vcl

namespace vcl::detail {

template <class T>
class TLazyVector {
  // Elements move along as the block grows or entries shift; the lists hold nothing else.
  static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);

 public:
  TLazyVector() noexcept = default;
  ~TLazyVector() { Release(); }
  TLazyVector(const TLazyVector&) = delete;
  TLazyVector& operator=(const TLazyVector&) = delete;

  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  // Elements by position (the caller checked it) and as a range of pointers; an unmade vector
  // is an empty range.
  //@{
  T& operator[](std::size_t i) noexcept { return begin()[i]; }
  const T& operator[](std::size_t i) const noexcept { return begin()[i]; }
  T* begin() noexcept { return block_ ? block_->Items() : nullptr; }
  T* end() noexcept { return begin() + size(); }
  const T* begin() const noexcept { return block_ ? block_->Items() : nullptr; }
  const T* end() const noexcept { return begin() + size(); }
  const T& back() const noexcept { return end()[-1]; }
  //@}

  // Inserts value before position at (at most size()); the block grows by doubling, taken from
  // the list block heap when fromHeap and one is set, else from operator new. When that fails
  // nothing has changed.
  void Insert(std::size_t at, T value, bool fromHeap = false) {
    const std::size_t n = size();
    if (block_ == nullptr || n == block_->Capacity()) Grow(n == 0 ? 1 : 2 * n, fromHeap);
    T* items = block_->Items();
    if (at == n) {
      ::new (static_cast<void*>(items + n)) T(std::move(value));
    } else {
      ::new (static_cast<void*>(items + n)) T(std::move(items[n - 1]));
      for (std::size_t i = n - 1; i > at; --i) items[i] = std::move(items[i - 1]);
      items[at] = std::move(value);
    }
    ++block_->size;
  }
  void PushBack(T value, bool fromHeap = false) { Insert(size(), std::move(value), fromHeap); }
  // Room for count elements in all; fromHeap as for Insert.
  void Reserve(std::size_t count, bool fromHeap = false) {
    if (count > (block_ ? block_->Capacity() : 0)) Grow(count, fromHeap);
  }
  // Removes the element at position at (the caller checked it).
  void Erase(std::size_t at) noexcept {
    T* items = block_->Items();
    const std::size_t n = block_->size;
    for (std::size_t i = at; i + 1 < n; ++i) items[i] = std::move(items[i + 1]);
    items[n - 1].~T();
    --block_->size;
  }
  void Swap(TLazyVector& other) noexcept { std::swap(block_, other.block_); }
  // Drops every element and gives the memory back.
  void Release() noexcept {
    if (block_ == nullptr) return;
    T* items = block_->Items();
    for (std::size_t i = 0; i < block_->size; ++i) items[i].~T();
    Free(block_);
    block_ = nullptr;
  }

 private:
  // The count and the room, then the elements. The room's top bit tells a block of the list
  // block heap (which, once set, stays) from one of operator new.
  static constexpr uint32_t kFromHeap = uint32_t{1} << 31;
  struct TBlock {
    uint32_t size;
    uint32_t room;
    std::size_t Capacity() const noexcept { return room & ~kFromHeap; }
    T* Items() noexcept { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kItemsAt); }
  };
  static void Free(TBlock* block) noexcept {
    if (block->room & kFromHeap)
      ListBlockHeap()->release(block);
    else
      ::operator delete(static_cast<void*>(block));
  }
  static constexpr std::size_t kItemsAt =
      (sizeof(TBlock) + alignof(T) - 1) / alignof(T) * alignof(T);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static constexpr std::size_t kItemSize =
      sizeof(T);  // NOLINT(bugprone-sizeof-expression): T may be a pointer

  void Grow(std::size_t capacity, bool fromHeap) {
    if (capacity >= kFromHeap ||
        capacity > ((std::numeric_limits<std::size_t>::max)() - kItemsAt) / kItemSize)
      throw std::bad_array_new_length();
    const std::size_t bytes = kItemsAt + capacity * kItemSize;
    const TListBlockHeap* heap = fromHeap ? ListBlockHeap() : nullptr;
    auto* grown =
        static_cast<TBlock*>(heap != nullptr ? heap->allocate(bytes) : ::operator new(bytes));
    grown->size = 0;
    grown->room = static_cast<uint32_t>(capacity) | (heap != nullptr ? kFromHeap : 0);
    if (block_ != nullptr) {
      T* from = block_->Items();
      T* to = grown->Items();
      for (std::size_t i = 0; i < block_->size; ++i) {
        ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
        from[i].~T();
      }
      grown->size = block_->size;
      Free(block_);
    }
    block_ = grown;
  }

  TBlock* block_ = nullptr;
};

}  // namespace vcl::detail
