/*
 * Strips the blanks out of the JSON text on a worker thread and passes the result to the parser
 * through a fixed ring of blocks, filled and read in the same order. A block's full flag, changed
 * under the mutex, decides who may touch its text: the filler while it is false, the reader while
 * it is true. Next hands a block back and waits for the following one, until the block marked last
 * ends both sides. The input characters must stay alive as long as the thread runs.
 */
#include "json_compact_ahead.h"

#include "json_compact.h"

namespace nodreltool {

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr size_t kBlocks = 4;

}  // namespace

TCompactedAhead::TCompactedAhead(const char* begin, const char* end) : ring_(kBlocks) {
  try {
    for (TBlock& block : ring_) block.text.reserve(kBlockBytes);
    thread_ = std::thread([this, begin, end] { Fill(begin, end); });
  } catch (...) {  // no memory or no thread: the caller compacts as it parses
  }
}

TCompactedAhead::~TCompactedAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TCompactedAhead::Fill(const char* begin, const char* end) noexcept {
  TCompactJsonIterator at(begin, end);
  const TCompactJsonIterator stop(end, end);
  for (size_t i = 0;; i = (i + 1) % ring_.size()) {
    TBlock& block = ring_[i];
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !block.full || stop_; });
      if (stop_) return;
    }
    block.text.clear();  // within the capacity reserved: nothing is allocated
    while (at != stop && block.text.size() < kBlockBytes) {
      block.text.push_back(*at);
      ++at;
    }
    // Empty input still yields one block, empty and last, so a reader waiting for its first block
    // wakes up.
    const bool last = at == stop;
    {
      const std::lock_guard lock(mutex_);
      block.last = last;
      block.full = true;
    }
    changed_.notify_all();
    if (last) return;
  }
}

const TCompactedAhead::TBlock* TCompactedAhead::Next(const TBlock* done) {
  std::unique_lock lock(mutex_);
  if (done != nullptr) {
    auto& block = ring_[reading_];
    // Copied before full is cleared, since the filler may rewrite the block from then on.
    const bool last = block.last;
    block.full = false;
    reading_ = (reading_ + 1) % ring_.size();
    lock.unlock();
    changed_.notify_all();
    if (last) return nullptr;
    lock.lock();
  }
  TBlock& next = ring_[reading_];
  changed_.wait(lock, [&] { return next.full; });
  return &next;
}

TCompactedAhead::TIterator TCompactedAhead::Begin() {
  TIterator it(this);
  it.Enter(Next(nullptr));
  return it;
}

TCompactedAhead::TIterator TCompactedAhead::End() noexcept { return TIterator(this); }

}  // namespace nodreltool
