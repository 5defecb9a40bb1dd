// The output buffer's growth, and the helper threads that fault its fresh pages in ahead of the
// writer. A fresh 4 KiB page costs the system more time than the writer takes to fill it, and
// asking for the pages in advance on the same thread saves nothing (the kernel does the same
// work), so a large growth hands that work to other cores: the writer then finds its pages
// resident. The helpers stay a bounded distance ahead of End(), so the resident memory is at
// most that much beyond what was written, and they only ever ask for pages of the buffer as it
// is now (a realloc waits for the page runs in flight).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "filer_bytes.h"
#include "nodrel/streaming.h"

namespace nodrel::detail {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it (EINVAL)
#endif

// From this capacity on, the pages of each growth are faulted in ahead.
constexpr size_t kPrefaultFrom = size_t{2} << 20;
// How far End() moves on once reached, and how far beyond it the helpers fault pages in.
constexpr size_t kEndStep = size_t{1} << 20;
constexpr size_t kLead = size_t{16} << 20;
// Where the pages are first faulted in ahead, the block jumps to a size malloc maps on its own
// (above the largest threshold malloc sets itself, 32 MiB): later growths then remap the block
// instead of copying it into fresh pages on the writer's thread. Only address space: where a
// limit refuses it, the block grows as it would have.
constexpr size_t kMappedFrom = size_t{64} << 20;
// Pages one helper asks for at once, as a whole page table's reach where the block allows, so
// that two helpers seldom fault under one page-table lock; also the longest a realloc waits.
constexpr size_t kRun = size_t{2} << 20;
// One thread faults fresh pages in at about a third of the rate the writer fills them, and
// more threads take about their share each until four: so up to three helpers.
constexpr unsigned kMostHelpers = 3;

size_t PageSize() noexcept {
  static const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

class TPrefaulter {
 public:
  // Faults in the pages of [from, target) of the block at base as the target moves, on up to
  // helpers threads (at least one is started, or the constructor throws).
  TPrefaulter(uint8_t* base, size_t from, unsigned helpers)
      : base_(base), next_(from), target_(from) {
    workers_.reserve(helpers);
    try {
      for (unsigned i = 0; i < helpers; ++i) workers_.emplace_back([this] { Run(); });
    } catch (...) {
      if (workers_.empty()) throw;
    }
  }
  ~TPrefaulter() { Finish(); }
  TPrefaulter(const TPrefaulter&) = delete;
  TPrefaulter& operator=(const TPrefaulter&) = delete;

  // Pages up to offset target (inside the block) are to be faulted in.
  void Follow(size_t target) noexcept {
    if (target <= target_.load(std::memory_order_relaxed)) return;
    target_.store(target, std::memory_order_release);
    target_.notify_all();
  }

  // While one lives, the block may move: no helper takes a new run, and those in flight end.
  class THold {
   public:
    explicit THold(TPrefaulter& owner) : owner_(owner) {
      owner_.moving_.store(true, std::memory_order_relaxed);
      owner_.mutex_.lock();
    }
    ~THold() {
      owner_.moving_.store(false, std::memory_order_relaxed);
      owner_.mutex_.unlock();
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TPrefaulter& owner_;
  };
  void Moved(uint8_t* base) noexcept { base_ = base; }  // under a THold
  bool Failed() const noexcept { return failed_.load(std::memory_order_relaxed); }
  // Ends the helpers once their runs in flight are done. Answers the offset below which the
  // pages from the starting one on are faulted in, unless a helper failed (Failed).
  size_t Finish() noexcept {
    stop_.store(true, std::memory_order_relaxed);
    target_.fetch_add(1, std::memory_order_release);  // a change wakes the waiting helpers
    target_.notify_all();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
    return next_.load(std::memory_order_relaxed);
  }

 private:
  enum class TRun { kNone, kFaulted, kFailed };

  void Run() noexcept {
    for (;;) {
      const size_t target = target_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_relaxed)) return;
      switch (FaultNextRun(target)) {
        case TRun::kNone:
          target_.wait(target, std::memory_order_acquire);  // until Follow or the end moves it
          break;
        case TRun::kFailed:
          failed_.store(true, std::memory_order_relaxed);  // not supported, or out of memory
          return;
        case TRun::kFaulted:
          break;
      }
    }
  }

  // Takes the next run of pages below target and faults it in.
  TRun FaultNextRun(size_t target) noexcept {
    if (moving_.load(std::memory_order_relaxed)) {
      std::this_thread::yield();  // a move waits for the runs in flight: take no new one
      return TRun::kFaulted;
    }
    const std::shared_lock lock(mutex_);
    size_t from = next_.load(std::memory_order_relaxed);
    size_t to = 0;
    do {
      if (from >= target) return TRun::kNone;
      // Up to the next run boundary of the address, so that runs keep to whole page tables.
      const auto at = reinterpret_cast<uintptr_t>(base_ + from);
      to = std::min(target, from + (kRun - at % kRun));
    } while (!next_.compare_exchange_weak(from, to, std::memory_order_relaxed));
    const size_t page = PageSize();
    const auto first = (reinterpret_cast<uintptr_t>(base_ + from) + page - 1) & ~(page - 1);
    const auto last = reinterpret_cast<uintptr_t>(base_ + to) & ~(page - 1);
    if (last > first &&
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0) {
      return TRun::kFailed;
    }
    return TRun::kFaulted;
  }

  std::shared_mutex mutex_;   // shared by each helper for one run of pages, held around a move
  uint8_t* base_;             // under mutex_
  std::atomic<size_t> next_;  // the first offset no helper has taken yet
  std::atomic<size_t> target_;
  std::atomic<bool> moving_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::vector<std::thread> workers_;
};

TOutBuffer::~TOutBuffer() {
  EndGrowth();
  std::free(Block());
}

void TOutBuffer::StopPrefault() noexcept {
  const size_t faulted = prefault_->Finish();
  const bool failed = prefault_->Failed();
  delete std::exchange(prefault_, nullptr);
  // The pages past both the data and the helpers' runs are fresh: a later save that reaches
  // them has them faulted in ahead again (see Grow). After a failure they are left to faults.
  end_ = failed ? cap_ : std::min(cap_, std::max(size_, faulted));
}

// Starts the helpers on the pages from offset from on; false (and none) when there is no core
// or thread to spare.
bool TOutBuffer::StartPrefault(size_t from) noexcept {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return false;
  try {
    prefault_ = new TPrefaulter(data_, from, std::min(cores - 1, kMostHelpers));
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Has the fresh pages from offset from on faulted in ahead (helpers already running carry on
// where they are): End() moves on a step, and the helpers' target with it, at most as far
// ahead as was written, so that a small save is not made resident far beyond its size. Where
// no helper runs or can run, End() is the capacity.
void TOutBuffer::PrefaultFrom(size_t from, size_t extra) noexcept {
  if (prefault_ == nullptr) {
    if (cap_ < kPrefaultFrom || !StartPrefault(from)) {
      end_ = cap_;
      return;
    }
  } else if (prefault_->Failed()) {
    return StopPrefault();
  }
  end_ = std::min(cap_, size_ + std::max(extra, kEndStep));
  prefault_->Follow(std::min(cap_, end_ + std::min(kLead, size_)));
}

void TOutBuffer::Grow(size_t extra) {
  if (sink_ != nullptr) return GrowHandingOn(extra);
  // The capacity holds it; the pages from End() on are fresh (see StopPrefault, ReplaceBlock).
  if (cap_ - size_ >= extra) return PrefaultFrom(end_, extra);
  size_t want = cap_ < 256 ? 256 : cap_ * 2;
  if (want - size_ < extra) want = size_ + extra;
  const size_t oldCap = cap_;
  {
    std::optional<TPrefaulter::THold> hold;
    if (prefault_ != nullptr) hold.emplace(*prefault_);
    void* p = nullptr;
    if (want >= kPrefaultFrom && want < kMappedFrom) {
      p = std::realloc(data_, kMappedFrom);
      if (p != nullptr) want = kMappedFrom;
    }
    if (p == nullptr) p = std::realloc(data_, want);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(p);
    cap_ = end_ = want;
    if (prefault_ != nullptr) prefault_->Moved(data_);
  }
  if (want >= kPrefaultFrom) PrefaultFrom(oldCap, extra);  // the block was full
}

void TOutBuffer::HandOnTo(TStreamFormSink* sink, size_t window) noexcept {
  sink_ = sink;
  window_ = std::max(window, kSmallestWindow);
}

void TOutBuffer::HandOn(const uint8_t* bytes, size_t n) noexcept {
  if (sinkFailure_ != nullptr || n == 0) return;
  try {
    sink_->Append(bytes, n);
  } catch (...) {
    sinkFailure_ = std::current_exception();
  }
}

void TOutBuffer::PatchHandedOn(size_t at, uint32_t v) noexcept {
  uint8_t bytes[4];
  vcl::StoreLE(bytes, v);
  const size_t below = std::min<size_t>(4, base_ - at);  // the rest may still be in the block
  std::memcpy(Block(), bytes + below, 4 - below);
  if (sinkFailure_ != nullptr) return;
  try {
    sink_->Patch(at, bytes, below);
  } catch (...) {
    sinkFailure_ = std::current_exception();
  }
}

// A handing-on buffer grows its block up to the window, then keeps it: each growth hands on
// what lies more than kKeepBehind before the tail. The block is refilled in place, so it is not
// faulted in ahead.
void TOutBuffer::GrowHandingOn(size_t extra) {
  const size_t blockCap = cap_ - base_;
  if (blockCap >= window_ && size_ - base_ > kKeepBehind) {
    const size_t cut = size_ - kKeepBehind;
    uint8_t* block = Block();
    HandOn(block, cut - base_);
    std::memmove(block, block + (cut - base_), kKeepBehind);
    base_ = cut;
    SetBlock(block);
    cap_ = end_ = base_ + blockCap;
    if (cap_ - size_ >= extra) return;
  }
  const size_t held = size_ - base_;
  size_t want = blockCap < 256 ? 256 : blockCap * 2;
  if (want - held < extra) want = held + extra;
  void* p = std::realloc(Block(), want);
  if (p == nullptr) throw std::bad_alloc();
  SetBlock(static_cast<uint8_t*>(p));
  cap_ = end_ = base_ + want;
}

void TOutBuffer::HandOnRest() {
  HandOn(Block(), size_ - base_);
  if (sinkFailure_ != nullptr) std::rethrow_exception(sinkFailure_);
}

}  // namespace nodrel::detail
