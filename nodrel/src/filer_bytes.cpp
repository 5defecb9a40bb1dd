// The output buffer's growth, and the helper thread that faults its fresh pages in ahead of the
// writer. A fresh 4 KiB page costs the system about as much time as the writer takes to fill
// it, and asking for the pages in advance on the same thread saves nothing (the kernel does the
// same work), so a large growth hands that work to another core: the writer then finds its
// pages resident. The helper stays a bounded distance ahead of End(), so the resident memory
// is at most that much beyond what was written, and it only ever asks for pages of the buffer
// as the buffer is now (a realloc waits for the page run in flight).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "filer_bytes.h"
#include "nodrel/streaming.h"

namespace nodrel::detail {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it (EINVAL)
#endif

// From this capacity on, the pages of each growth are faulted in ahead.
constexpr size_t kPrefaultFrom = size_t{2} << 20;
// How far End() moves on once reached, and how far beyond it the helper faults pages in.
constexpr size_t kEndStep = size_t{1} << 20;
constexpr size_t kLead = size_t{16} << 20;
// Pages asked for at once: the longest a realloc waits for the helper.
constexpr size_t kRun = size_t{256} << 10;

size_t PageSize() noexcept {
  static const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

class TPrefaulter {
 public:
  // Faults in the pages of [from, target) of the block at base as the target moves.
  TPrefaulter(uint8_t* base, size_t from) : base_(base), done_(from), target_(from) {
    worker_ = std::thread([this] { Run(); });
  }
  ~TPrefaulter() {
    stop_.store(true, std::memory_order_relaxed);
    target_.fetch_add(1, std::memory_order_release);  // a change wakes a waiting helper
    target_.notify_one();
    worker_.join();
  }
  TPrefaulter(const TPrefaulter&) = delete;
  TPrefaulter& operator=(const TPrefaulter&) = delete;

  // Pages up to offset target (inside the block) are to be faulted in.
  void Follow(size_t target) noexcept {
    if (target <= target_.load(std::memory_order_relaxed)) return;
    target_.store(target, std::memory_order_release);
    target_.notify_one();
  }
  // Blocks the helper while the block moves (the caller holds the returned lock).
  std::unique_lock<std::mutex> Hold() { return std::unique_lock(mutex_); }
  void Moved(uint8_t* base) noexcept { base_ = base; }  // under Hold()
  bool Failed() const noexcept { return failed_.load(std::memory_order_relaxed); }

 private:
  void Run() noexcept {
    const size_t page = PageSize();
    for (;;) {
      const size_t target = target_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_relaxed)) return;
      if (done_ >= target) {
        target_.wait(target, std::memory_order_acquire);  // until Follow or the end moves it
        continue;
      }
      const std::lock_guard lock(mutex_);
      const size_t to = std::min(target, done_ + kRun);
      const auto from = reinterpret_cast<uintptr_t>(base_ + done_);
      const uintptr_t first = (from + page - 1) & ~(page - 1);
      const uintptr_t last = reinterpret_cast<uintptr_t>(base_ + to) & ~(page - 1);
      if (last > first &&
          ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0) {
        failed_.store(true, std::memory_order_relaxed);  // not supported, or out of memory
        return;
      }
      done_ = to;
    }
  }

  std::mutex mutex_;  // held by the helper for one run of pages, and around a move
  uint8_t* base_;     // under mutex_
  size_t done_;       // the helper's only
  std::atomic<size_t> target_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::thread worker_;
};

TOutBuffer::~TOutBuffer() {
  EndGrowth();
  std::free(Block());
}

void TOutBuffer::StopPrefault() noexcept {
  delete std::exchange(prefault_, nullptr);
  end_ = cap_;
}

void TOutBuffer::Grow(size_t extra) {
  if (sink_ != nullptr) return GrowHandingOn(extra);
  if (cap_ - size_ >= extra) {  // the capacity holds it: End() moves on, and the helper too
    end_ = std::min(cap_, size_ + std::max(extra, kEndStep));
    if (prefault_->Failed()) return StopPrefault();
    prefault_->Follow(std::min(cap_, end_ + kLead));
    return;
  }
  size_t want = cap_ < 256 ? 256 : cap_ * 2;
  if (want - size_ < extra) want = size_ + extra;
  const size_t oldCap = cap_;
  {
    std::unique_lock<std::mutex> hold;
    if (prefault_ != nullptr) hold = prefault_->Hold();
    void* p = std::realloc(data_, want);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(p);
    cap_ = end_ = want;
    if (prefault_ != nullptr) prefault_->Moved(data_);
  }
  if (want < kPrefaultFrom) return;
  if (prefault_ == nullptr) {
    // The pages past the old capacity are fresh; no helper (or no thread to spare) is no fault.
    if (std::thread::hardware_concurrency() < 2) return;
    try {
      prefault_ = new TPrefaulter(data_, oldCap);
    } catch (const std::system_error&) {
      return;
    } catch (const std::bad_alloc&) {
      return;
    }
  } else if (prefault_->Failed()) {
    return StopPrefault();
  }
  end_ = std::min(cap_, size_ + std::max(extra, kEndStep));
  prefault_->Follow(std::min(cap_, end_ + kLead));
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
