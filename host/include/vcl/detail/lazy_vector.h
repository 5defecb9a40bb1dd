// A vector held behind one pointer and made on the first insertion: the host's lists that most
// objects leave empty (a collection's items, a string list's lines) cost a pointer, not three.
// Not for inclusion by applications: the host's list classes hold one as a member.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vcl::detail {

template <class T>
class TLazyVector {
 public:
  std::size_t size() const noexcept { return v_ ? v_->size() : 0; }
  bool empty() const noexcept { return !v_ || v_->empty(); }
  // Elements by position (the caller checked it) and as a range of pointers; an unmade vector
  // is an empty range.
  //@{
  T& operator[](std::size_t i) noexcept { return (*v_)[i]; }
  const T& operator[](std::size_t i) const noexcept { return (*v_)[i]; }
  T* begin() noexcept { return v_ ? v_->data() : nullptr; }
  T* end() noexcept { return begin() + size(); }
  const T* begin() const noexcept { return v_ ? v_->data() : nullptr; }
  const T* end() const noexcept { return begin() + size(); }
  const T& back() const noexcept { return v_->back(); }
  //@}
  // The vector itself, for changes: made on first use.
  std::vector<T>& Make() {
    if (!v_) v_ = std::make_unique<std::vector<T>>();
    return *v_;
  }
  // Drops every element and gives the memory back.
  void Release() noexcept { v_.reset(); }

 private:
  std::unique_ptr<std::vector<T>> v_;
};

}  // namespace vcl::detail
