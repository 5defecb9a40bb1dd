#include "same_as_input.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace nodreltool {

namespace {

// A handed-on length is a few bytes per block then open; more owed means another tree.
constexpr size_t kMostOwed = size_t{1} << 16;
// The system maps this much around a page fault of a file mapping (its fault-around).
constexpr size_t kFaultAround = size_t{64} << 10;
// Most pieces hold a length or two not yet filled in: blocks of this size that differ are
// looked at byte by byte, the rest pass at memcmp's pace.
constexpr size_t kCompareBlock = 256;

}  // namespace

void TSameAsInput::Append(const void* bytes, size_t n) {
  const std::string_view in = input_.Bytes();
  if (!same_ || n > in.size() - at_) {
    same_ = false;
    return;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  const auto* q = reinterpret_cast<const uint8_t*>(in.data()) + at_;
  for (size_t i = 0; i < n && same_; i += kCompareBlock) {
    const size_t m = std::min(kCompareBlock, n - i);
    if (std::memcmp(p + i, q + i, m) == 0) continue;
    for (size_t k = i; k < i + m && same_; ++k)
      if (p[k] != q[k]) Owe(at_ + k, p[k]);
  }
  input_.DropPages(at_, at_ + n);
  at_ += n;
}

void TSameAsInput::Patch(size_t at, const void* bytes, size_t n) {
  if (!same_ || at + n > at_) {  // past what was compared: the form ran past the input
    same_ = false;
    return;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  const std::string_view in = input_.Bytes();
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != static_cast<uint8_t>(in[at + i])) same_ = false;
    owed_.erase(at + i);
  }
  // The page read here came back with its neighbours.
  const size_t around = at / kFaultAround * kFaultAround;
  input_.DropPages(around, std::min(around + kFaultAround, at_));
}

void TSameAsInput::Owe(size_t at, uint8_t appended) {
  if (appended != 0 || owed_.size() >= kMostOwed)
    same_ = false;
  else
    owed_.insert(at);
}

}  // namespace nodreltool
