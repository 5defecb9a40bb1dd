// Comparing a tree's stream form with the input it was read from, as a save hands it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "io.h"
#include "nodrel/streaming.h"

namespace nodreltool {

// Compares a tree's stream form, as a save hands it on (nodrel::WriteCollectionToSink), with
// the input, dropping the input's pages behind it. A length not yet filled in when its piece
// was handed on is zero there and differs from the input's; those bytes are owed, and settled
// by the patch that fills them in.
class TSameAsInput final : public nodrel::TStreamFormSink {
 public:
  explicit TSameAsInput(const TInput& input) noexcept : input_(input) {}
  void Append(const void* bytes, size_t n) override;
  void Patch(size_t at, const void* bytes, size_t n) override;
  // Whether the whole form is the input.
  bool Same() const noexcept { return same_ && at_ == input_.Bytes().size() && owed_.empty(); }

 private:
  void Owe(size_t at, uint8_t appended);

  const TInput& input_;
  size_t at_ = 0;  // the bytes compared
  bool same_ = true;
  std::set<size_t> owed_;
};

}  // namespace nodreltool
