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

  // Inserts value before position at (at most size()); the block grows by doubling. When that
  // fails nothing has changed.
  void Insert(std::size_t at, T value) {
    const std::size_t n = size();
    if (block_ == nullptr || n == block_->capacity) Grow(n == 0 ? 1 : 2 * n);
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
  void PushBack(T value) { Insert(size(), std::move(value)); }
  // Room for count elements in all.
  void Reserve(std::size_t count) {
    if (count > (block_ ? block_->capacity : 0)) Grow(count);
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
    ::operator delete(static_cast<void*>(block_));
    block_ = nullptr;
  }

 private:
  // The count and the room, then the elements.
  struct TBlock {
    uint32_t size;
    uint32_t capacity;
    T* Items() noexcept { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kItemsAt); }
  };
  static constexpr std::size_t kItemsAt =
      (sizeof(TBlock) + alignof(T) - 1) / alignof(T) * alignof(T);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static constexpr std::size_t kItemSize =
      sizeof(T);  // NOLINT(bugprone-sizeof-expression): T may be a pointer

  void Grow(std::size_t capacity) {
    if (capacity > (std::numeric_limits<uint32_t>::max)() ||
        capacity > ((std::numeric_limits<std::size_t>::max)() - kItemsAt) / kItemSize)
      throw std::bad_array_new_length();
    auto* grown = static_cast<TBlock*>(::operator new(kItemsAt + capacity * kItemSize));
    grown->size = 0;
    grown->capacity = static_cast<uint32_t>(capacity);
    if (block_ != nullptr) {
      T* from = block_->Items();
      T* to = grown->Items();
      for (std::size_t i = 0; i < block_->size; ++i) {
        ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
        from[i].~T();
      }
      grown->size = block_->size;
      ::operator delete(static_cast<void*>(block_));
    }
    block_ = grown;
  }

  TBlock* block_ = nullptr;
};

}  // namespace vcl::detail
