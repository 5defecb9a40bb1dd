#include "ordered_pieces.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace nodreltool {

namespace {

// Piece i is made in slot i % window. A slot is the maker's from the piece's taking until done,
// then the writer's until it counts the piece written; both hand-overs go through the mutex.
struct TSlot {
  std::string text;
  std::exception_ptr failure;
  bool made = false;  // make returned: a piece, no piece (none) or a failure
  bool none = false;  // past the last piece
};

class TOrderedPieces {
 public:
  TOrderedPieces(const TPiecePlan& plan, const std::function<bool(size_t, std::string&)>& make)
      : slots_(std::max<size_t>(1, plan.window)), make_(make) {
    for (size_t i = 0; i < plan.workers; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (...) {  // fewer workers: the calling thread makes what they would have
        break;
      }
    }
  }
  ~TOrderedPieces() { Stop(); }
  TOrderedPieces(const TOrderedPieces&) = delete;
  TOrderedPieces& operator=(const TOrderedPieces&) = delete;

  // Lets the workers end once their pieces are made, and waits for them.
  void Stop() noexcept {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    takeable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  void WriteAll(const std::function<void(std::string&)>& write) {
    for (size_t i = 0;; ++i) {
      TSlot& slot = slots_[i % slots_.size()];
      bool mine = false;
      {
        const std::lock_guard lock(mutex_);
        if (next_ == i) {  // every worker is busy: the writer makes this one itself
          ++next_;
          mine = true;
        }
      }
      if (mine) Make(i);
      {
        std::unique_lock lock(mutex_);
        made_.wait(lock, [&slot] { return slot.made; });
      }
      if (slot.failure != nullptr) std::rethrow_exception(slot.failure);  // the destructor stops
      if (slot.none) return;
      write(slot.text);
      slot.text.clear();
      slot.made = false;
      {
        const std::lock_guard lock(mutex_);
        ++written_;
      }
      takeable_.notify_all();
    }
  }

 private:
  void Work() noexcept {
    for (;;) {
      size_t i = 0;
      {
        std::unique_lock lock(mutex_);
        takeable_.wait(
            lock, [this] { return stop_ || next_ >= end_ || next_ < written_ + slots_.size(); });
        if (stop_ || next_ >= end_) return;
        i = next_++;
      }
      Make(i);
    }
  }

  void Make(size_t i) noexcept {
    TSlot& slot = slots_[i % slots_.size()];
    bool none = false;
    try {
      none = !make_(i, slot.text);
    } catch (...) {
      slot.failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      slot.none = none;
      slot.made = true;
      if (none) end_ = std::min(end_, i);
    }
    made_.notify_all();
    if (none) takeable_.notify_all();  // workers waiting for a slot can stop
  }

  std::vector<TSlot> slots_;
  const std::function<bool(size_t, std::string&)>& make_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable takeable_;  // a piece may be taken, or the workers are to stop
  std::condition_variable made_;      // a piece is made
  size_t next_ = 0;                   // the first piece not yet taken
  size_t written_ = 0;                // the pieces written
  size_t end_ = std::numeric_limits<size_t>::max();  // the first index known to be no piece
  bool stop_ = false;
};

}  // namespace

void MakeAndWriteInOrder(const TPiecePlan& plan,
                         const std::function<bool(size_t, std::string&)>& make,
                         const std::function<void(std::string&)>& write) {
  TOrderedPieces pieces(plan, make);
  try {
    pieces.WriteAll(write);
  } catch (...) {
    const int error = errno;  // the reason of a failed write, for the message that names it
    pieces.Stop();
    errno = error;
    throw;
  }
}

size_t PieceWorkers(size_t cap) {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::min<size_t>(cap, cores > 1 ? cores - 1 : 0);
}

}  // namespace nodreltool
