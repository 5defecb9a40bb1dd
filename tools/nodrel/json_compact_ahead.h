// The compacted JSON text (json_compact.h) made on a thread of its own a few blocks ahead of
// the parser, which then reads plain characters.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json_compact.h"

namespace nodreltool {

// Compacts [begin, end) as TCompactJsonIterator does, into a ring of blocks filled by a thread
// and read through Begin()/End(). The destructor stops the thread and waits for it. When no
// thread starts, Started() is false and nothing is read from here.
class TCompactedAhead {
 public:
  class TIterator;

  TCompactedAhead(const char* begin, const char* end);
  ~TCompactedAhead();
  TCompactedAhead(const TCompactedAhead&) = delete;
  TCompactedAhead& operator=(const TCompactedAhead&) = delete;

  bool Started() const noexcept { return thread_.joinable(); }
  TIterator Begin();
  TIterator End() noexcept;

 private:
  friend class TIterator;
  struct TBlock {
    std::string text;
    bool full = false;  // filled and not yet read through
    bool last = false;  // the end of the text comes after it
  };

  void Fill(const char* begin, const char* end) noexcept;
  // The block after the one read through (handed back to the filler), or nullptr at the end.
  const TBlock* Next(const TBlock* done);

  std::vector<TBlock> ring_;
  size_t reading_ = 0;  // the block the reader is in (the reader's alone)
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::thread thread_;
};

// A forward iterator over the compacted text; copies share the ring, and only one of them is
// advanced (the parser's).
class TCompactedAhead::TIterator : public TForwardCharIterator {
 public:
  TIterator() = default;
  reference operator*() const { return *p_; }
  TIterator& operator++() {
    if (++p_ == blockEnd_) Enter(owner_->Next(block_));
    return *this;
  }
  bool operator==(const TIterator& other) const { return p_ == other.p_; }  // and so !=

 private:
  friend class TCompactedAhead;
  explicit TIterator(TCompactedAhead* owner) : owner_(owner) {}
  // Moves to the start of block (nullptr: the end); an empty block is the end too.
  void Enter(const TBlock* block) {
    while (block != nullptr && block->text.empty()) block = owner_->Next(block);
    block_ = block;
    p_ = block != nullptr ? block->text.data() : nullptr;
    blockEnd_ = block != nullptr ? p_ + block->text.size() : nullptr;
  }

  TCompactedAhead* owner_ = nullptr;
  const TBlock* block_ = nullptr;
  const char* p_ = nullptr;  // nullptr at the end
  const char* blockEnd_ = nullptr;
};

}  // namespace nodreltool
