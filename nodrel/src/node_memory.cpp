// The slab heap behind TNodrel's allocation functions.
//
// One range of address space is reserved without access at first use and committed in steps
// from its start. It is cut into 64 KiB slabs, aligned to their size, so a block finds its slab
// by masking its address. A slab serves one size class: it hands out never-used blocks in
// address order, then the blocks freed into it. Each class has a current slab and a list of
// slabs with free blocks; a slab whose last block is freed goes to the common list of empty
// slabs, which keeps up to the retention limit of them with their pages and gives the rest's
// pages back to the system. A mutex per class and one for the empty list make it safe to
// create and destroy nodes on any thread. While threads fill fresh slabs, a helper thread
// makes the next few resident ahead of them (see WantAheadLocked).
//
// Nodes larger than the largest class, over-aligned ones, and all nodes once the range is used
// up or cannot be reserved, come from malloc. Sanitizer builds use malloc throughout, so that a
// use after destruction is still caught.
#include "node_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "nodrel/node.h"
#include "vcl/detail/immortal.h"
#include "vcl/strings.h"
#include "vcl/threadexit.h"

namespace nodrel {

void* TNodrel::operator new(std::size_t size) { return detail::AllocateNode(size); }

void* TNodrel::operator new(std::size_t size, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

// Beside the heap, so that the free of a teardown's every node is inlined here.
void TNodrel::operator delete(TNodrel* node, std::destroying_delete_t) noexcept {
  void* memory = dynamic_cast<void*>(node);
  node->TearDown();
  node->~TNodrel();
  detail::ReleaseNode(memory);
}

void TNodrel::operator delete(void* memory) noexcept { detail::ReleaseNode(memory); }
void TNodrel::operator delete(void* memory, std::align_val_t) noexcept {
  detail::ReleaseNode(memory);
}

void TNodrel::SetRetainedNodeMemory(std::size_t bytes) noexcept {
  detail::SetRetainedNodeMemory(bytes);
}
std::size_t TNodrel::RetainedNodeMemory() noexcept { return detail::RetainedNodeMemory(); }
void TNodrel::ReleaseKeptNodeMemory() noexcept { detail::ReleaseKeptNodeMemory(); }
void TNodrel::SetPrefaultNodeMemory(bool enabled) noexcept {
  detail::SetPrefaultNodeMemory(enabled);
}
bool TNodrel::PrefaultNodeMemory() noexcept { return detail::PrefaultNodeMemory(); }

void* TNodrel::AllocateHeldMemory(std::size_t size) { return detail::AllocateNode(size); }
void TNodrel::ReleaseHeldMemory(void* memory) noexcept { detail::ReleaseNode(memory); }

namespace {
// Node memory is the host's list block heap: string lists held by item classes may keep their
// lines beside the nodes (vcl::TStringList::SetUseListBlockHeap).
const vcl::TListBlockHeap kListBlocks{&detail::AllocateNode, &detail::ReleaseNode};
[[maybe_unused]] const bool listBlocksSet = vcl::SetListBlockHeap(&kListBlocks);
}  // namespace

void* TNodrel::AllocateBlock(std::size_t size) { return detail::AllocateNode(size); }
void TNodrel::ReleaseBlock(void* memory) noexcept { detail::ReleaseNode(memory); }

}  // namespace nodrel

namespace nodrel::detail {

namespace {

void* FromMalloc(std::size_t size) {
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

std::atomic<std::size_t> retainLimit{TNodrel::kDefaultRetainedNodeMemory};
std::atomic<bool> prefaultEnabled{true};

}  // namespace

#if !VCL_CHECKED_MEMORY

namespace {

constexpr std::size_t kSlabBytes = std::size_t{64} << 10;
constexpr std::size_t kGranule = 16;
constexpr std::size_t kMaxBlock = 1024;
constexpr std::size_t kClasses = kMaxBlock / kGranule + 1;  // class c holds blocks of c * 16
constexpr std::size_t kReserveBytes = std::size_t{64} << 30;
constexpr std::size_t kCommitStep = std::size_t{4} << 20;
// Fresh slabs made resident ahead of a thread filling fresh memory, and how long the helper
// that does so waits for the next one to be taken before it ends.
constexpr uint32_t kAhead = 64;
// Fresh slabs taken before the helper starts: a small tree is not worth a thread.
constexpr uint32_t kAheadFrom = 32;
constexpr auto kAheadIdle = std::chrono::milliseconds(100);

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it (EINVAL)
#endif

// The header at the start of every slab; blocks follow it.
struct TSlab {
  TSlab* prev;
  TSlab* next;
  void* freed;  // blocks freed into this slab, linked through their first word
  char* fresh;  // the next never-used block
  char* end;    // the end of the last whole block
  uint32_t live;
  uint32_t cls;
  bool listed;  // in its class's list of slabs with free blocks
};
constexpr std::size_t kHeader = (sizeof(TSlab) + kGranule - 1) / kGranule * kGranule;

// A doubly linked list of slabs.
struct TSlabList {
  TSlab* head = nullptr;
  TSlab* tail = nullptr;
  void Push(TSlab* s) noexcept {
    s->prev = nullptr;
    s->next = head;
    if (head != nullptr)
      head->prev = s;
    else
      tail = s;
    head = s;
  }
  void Remove(TSlab* s) noexcept {
    if (s->prev != nullptr)
      s->prev->next = s->next;
    else
      head = s->next;
    if (s->next != nullptr)
      s->next->prev = s->prev;
    else
      tail = s->prev;
  }
  TSlab* Pop() noexcept {
    TSlab* s = head;
    if (s != nullptr) Remove(s);
    return s;
  }
  // The slab pushed first.
  TSlab* PopOldest() noexcept {
    TSlab* s = tail;
    if (s != nullptr) Remove(s);
    return s;
  }
};

struct TClassState {
  std::mutex mutex;
  TSlab* current = nullptr;
  TSlabList partial;
};

// The range's bounds, for the check of every free without a call to Heap(): written once as
// the heap is made, which happens before any block of the range exists, let alone is freed.
uintptr_t rangeStart = 0;
uintptr_t rangeEnd = 0;

class TSlabHeap {
 public:
  TSlabHeap() {
    void* range = ::mmap(nullptr, kReserveBytes + kSlabBytes, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return;
    const auto at = reinterpret_cast<uintptr_t>(range);
    base_ = reinterpret_cast<char*>((at + kSlabBytes - 1) & ~(kSlabBytes - 1));
    limit_ = base_ + kReserveBytes;
    rangeStart = reinterpret_cast<uintptr_t>(base_);
    rangeEnd = reinterpret_cast<uintptr_t>(limit_);
  }

  bool Reserved() const noexcept { return base_ != nullptr; }

  void* Allocate(std::size_t cls) {
    void* block = nullptr;
    AllocateMany(cls, &block, 1);
    return block;
  }

  // Up to n blocks of class cls in the order the slabs hand them out; fewer only when the
  // range is used up.
  uint32_t AllocateMany(std::size_t cls, void** blocks, uint32_t n) {
    TClassState& state = classes_[cls];
    std::lock_guard lock(state.mutex);
    uint32_t got = 0;
    while (got < n) {
      TSlab* s = state.current;
      if (s == nullptr || (s->freed == nullptr && s->fresh == s->end)) {
        s = state.partial.Pop();
        if (s != nullptr) {
          s->listed = false;
        } else {
          s = TakeEmpty(cls);
          if (s == nullptr) break;
        }
        state.current = s;  // the previous one is full: listed again when a block is freed
      }
      for (; got < n; ++got) {
        void* block;
        if (s->freed != nullptr) {
          block = s->freed;
          s->freed = *static_cast<void**>(block);
        } else if (s->fresh != s->end) {
          block = s->fresh;
          s->fresh += cls * kGranule;
        } else {
          break;
        }
        ++s->live;
        blocks[got] = block;
      }
    }
    return got;
  }

  static TSlab* SlabOf(const void* block) noexcept {
    return reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
  }
  // A slab with a live block keeps its class: reading it without the lock is safe.
  static uint32_t ClassOf(const void* block) noexcept { return SlabOf(block)->cls; }

  void Release(void* block) noexcept { ReleaseMany(ClassOf(block), &block, 1); }

  // Blocks of class cls, under one taking of the class's lock; each run of blocks of one slab
  // goes onto its free list in one step (a teardown frees siblings, which sit side by side).
  void ReleaseMany(uint32_t cls, void* const* blocks, uint32_t n) noexcept {
    TClassState& state = classes_[cls];
    std::lock_guard lock(state.mutex);
    for (uint32_t i = 0; i < n;) {
      TSlab* s = SlabOf(blocks[i]);
      void* head = s->freed;
      uint32_t j = i;
      for (; j < n && SlabOf(blocks[j]) == s; ++j) {
        *static_cast<void**>(blocks[j]) = head;
        head = blocks[j];
      }
      ReleaseRunLocked(state, s, head, j - i);
      i = j;
    }
  }

  // Blocks of one slab chained from head through their first words down to tail, which the
  // slab's free list is to follow.
  struct TRun {
    TSlab* slab;
    void* head;
    void* tail;
    uint32_t count;
    uint32_t cls;
  };

  // Each run onto its slab, the runs of one class under one taking of its lock (runs are
  // consumed: their slab is cleared).
  void ReleaseRuns(TRun* runs, uint32_t n) noexcept {
    for (uint32_t i = 0; i < n; ++i) {
      if (runs[i].slab == nullptr) continue;
      const uint32_t cls = runs[i].cls;
      TClassState& state = classes_[cls];
      std::lock_guard lock(state.mutex);
      for (uint32_t j = i; j < n; ++j) {
        TRun& run = runs[j];
        if (run.slab == nullptr || run.cls != cls) continue;
        *static_cast<void**>(run.tail) = run.slab->freed;
        ReleaseRunLocked(state, run.slab, run.head, run.count);
        run.slab = nullptr;
      }
    }
  }

  // Gives the pages of every kept empty slab back to the system; the limit stays.
  void ReleaseKept() noexcept {
    std::lock_guard lock(emptyMutex_);
    while (TSlab* s = resident_.Pop()) {
      Decommit(s);
      released_.Push(s);
    }
    residentBytes_ = 0;
    while (TSlab* s = prepared_.Pop()) {
      Decommit(s);
      released_.Push(s);
    }
    preparedCount_ = 0;
    ++releases_;  // a slab the helper populates meanwhile goes back as well
    aheadWanted_ = false;
  }

 private:
  // count blocks of s, linked from head down to the slab's earlier free list.
  void ReleaseRunLocked(TClassState& state, TSlab* s, void* head, uint32_t count) noexcept {
    s->freed = head;
    s->live -= count;
    if (s->live == 0) {
      if (s == state.current) {
        // Handed out from its start again, in address order, rather than from the free list.
        s->freed = nullptr;
        s->fresh = reinterpret_cast<char*>(s) + kHeader;
      } else {
        if (s->listed) state.partial.Remove(s);
        GiveEmpty(s);
      }
    } else if (!s->listed && s != state.current) {
      s->listed = true;
      state.partial.Push(s);
    }
  }

 public:
  void SetRetainLimit(std::size_t bytes) noexcept {
    retainLimit.store(bytes, std::memory_order_relaxed);
    std::lock_guard lock(emptyMutex_);
    // Release the pages of kept slabs above the new limit.
    for (TSlab* s = resident_.head; s != nullptr && residentBytes_ > bytes;) {
      TSlab* next = s->next;
      resident_.Remove(s);
      Decommit(s);
      released_.Push(s);
      s = next;
    }
  }

 private:
  // An empty slab set up for class cls: a kept one, one made resident ahead, one whose pages
  // were released, or new. Taking one of the last three means a thread is filling fresh memory:
  // the helper then makes the next ones resident ahead of it.
  TSlab* TakeEmpty(std::size_t cls) {
    TSlab* s;
    {
      std::lock_guard lock(emptyMutex_);
      s = resident_.Pop();
      if (s != nullptr) {
        residentBytes_ -= kSlabBytes;
      } else {
        s = prepared_.PopOldest();
        if (s != nullptr) {
          --preparedCount_;
        } else {
          s = released_.Pop();
          if (s == nullptr) s = CarveSlab();
        }
        if (s != nullptr) WantAheadLocked();
      }
    }
    if (s == nullptr) return nullptr;
    char* first = reinterpret_cast<char*>(s) + kHeader;
    const std::size_t block = cls * kGranule;
    s->prev = s->next = nullptr;
    s->freed = nullptr;
    s->fresh = first;
    s->end = first + (kSlabBytes - kHeader) / block * block;
    s->live = 0;
    s->cls = static_cast<uint32_t>(cls);
    s->listed = false;
    return s;
  }

  void GiveEmpty(TSlab* s) noexcept {
    std::lock_guard lock(emptyMutex_);
    if (residentBytes_ + kSlabBytes <= retainLimit.load(std::memory_order_relaxed)) {
      residentBytes_ += kSlabBytes;
      resident_.Push(s);
    } else {
      Decommit(s);
      released_.Push(s);
    }
  }

  // The pages after the header go back to the system; the header keeps the list links.
  static void Decommit(TSlab* s) noexcept {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    char* from = reinterpret_cast<char*>(s) + page;
    if (page < kSlabBytes) ::madvise(from, kSlabBytes - page, MADV_DONTNEED);
  }

  // A slab from the committed part of the range, committing a further step when needed.
  TSlab* CarveSlab() noexcept {
    if (base_ == nullptr) return nullptr;
    if (carved_ == committed_) {
      if (committed_ == kReserveBytes) return nullptr;
      if (::mprotect(base_ + committed_, kCommitStep, PROT_READ | PROT_WRITE) != 0) return nullptr;
      committed_ += kCommitStep;
    }
    auto* s = reinterpret_cast<TSlab*>(base_ + carved_);
    carved_ += kSlabBytes;
    return s;
  }

  // Asks the helper for slabs ahead, starting it when none runs (under emptyMutex_). A page
  // fault in fresh memory costs the system about as much time as filling the page, so a load
  // into fresh memory hands that work to another core; without one, or when the system cannot
  // populate pages ahead, nothing is done ahead.
  void WantAheadLocked() noexcept {
    if (aheadFailed_ || !prefaultEnabled.load(std::memory_order_relaxed)) return;
    aheadWanted_ = true;
    if (aheadRunning_) {
      // A waiting helper is woken once half of its slabs are taken, not for every one: the
      // wake is a system call on this thread. Once woken it fills up again; while it works the
      // flag alone keeps it going.
      if (preparedCount_ <= kAhead / 2) aheadWake_.notify_one();
      return;
    }
    if (++freshTaken_ < kAheadFrom) return;
    if (std::thread::hardware_concurrency() < 2) {
      aheadFailed_ = true;
      return;
    }
    try {
      std::thread([this] { RunAhead(); }).detach();
      aheadRunning_ = true;
    } catch (const std::system_error&) {
      freshTaken_ = 0;  // no thread to spare now: tried again after as many fresh slabs
    } catch (const std::bad_alloc&) {
      freshTaken_ = 0;
    }
  }

  // The helper: keeps up to kAhead fresh slabs resident while slabs are taken, a slab at a time
  // from the released ones or the range, and ends once none was taken for kAheadIdle.
  void RunAhead() noexcept {
    std::unique_lock lock(emptyMutex_);
    for (;;) {
      if (!aheadWanted_ || preparedCount_ >= kAhead) {
        aheadWanted_ = false;
        if (!aheadWake_.wait_for(lock, kAheadIdle, [this] { return aheadWanted_; })) break;
        continue;
      }
      TSlab* s = released_.Pop();
      if (s == nullptr) s = CarveSlab();
      if (s == nullptr) {  // the range is used up
        aheadWanted_ = false;
        continue;
      }
      const uint64_t releases = releases_;
      lock.unlock();  // the slab is in no list meanwhile: nothing else touches it
      const bool populated = ::madvise(s, kSlabBytes, MADV_POPULATE_WRITE) == 0;
      lock.lock();
      if (releases != releases_) {
        Decommit(s);
        released_.Push(s);
      } else {
        prepared_.Push(s);
        ++preparedCount_;
      }
      if (!populated) {
        aheadFailed_ = true;  // not supported, or out of memory: the faults stay with the user
        break;
      }
    }
    aheadRunning_ = false;
    freshTaken_ = 0;
  }

  char* base_ = nullptr;
  char* limit_ = nullptr;
  TClassState classes_[kClasses];
  std::mutex emptyMutex_;  // the lists and fields below, and the carving
  TSlabList resident_;
  TSlabList released_;
  std::size_t residentBytes_ = 0;
  std::size_t carved_ = 0;
  std::size_t committed_ = 0;
  // Fresh slabs the helper made resident ahead, at most kAhead; not kept memory, but given
  // back with it by ReleaseKept.
  TSlabList prepared_;
  uint32_t preparedCount_ = 0;
  uint64_t releases_ = 0;    // ReleaseKept calls
  uint32_t freshTaken_ = 0;  // fresh slabs taken while no helper ran
  bool aheadWanted_ = false;
  bool aheadRunning_ = false;
  bool aheadFailed_ = false;
  std::condition_variable aheadWake_;
};

// Never destroyed: nodes may be destroyed during the program's exit.
TSlabHeap& Heap() {
  static TSlabHeap* heap = vcl::Immortal(new TSlabHeap());
  return *heap;
}

// Each thread takes the blocks of a class a few at a time, in the order the slab hands them
// out, so that building a tree takes the class's lock once per batch rather than per node. The
// blocks it frees, of whatever class, it chains into runs of one slab each as they come (a
// teardown frees siblings, which sit side by side), touching nothing but the block and the
// thread's list of runs; the runs go back to their slabs kFreedRuns runs or kFreedBatch blocks
// at a time, each in one step, those of a class under one taking of its lock. So a thread holds
// at most kBatch blocks of each class and kFreedBatch freed blocks in all out of their slabs (a
// slab with one of them is not empty, so not kept or given back), until it exits or calls
// ReleaseKeptNodeMemory. Trivially destructible, so that it stays usable (bypassed) after the
// thread's exit handlers have run, and registers no destructor (see vcl/threadexit.h).
constexpr uint32_t kBatch = 16;
constexpr uint32_t kFreedRuns = 16;
constexpr uint32_t kFreedBatch = 256;
struct TBatch {
  void* blocks[kBatch];
  uint32_t next;
  uint32_t count;
};
struct TThreadBatches {
  TBatch classes[kClasses];
  TSlabHeap::TRun freed[kFreedRuns];  // blocks freed on this thread, not yet given back
  uint32_t freedRuns;
  uint32_t lastRun;     // the run a block was last added to
  uint32_t freedCount;  // blocks in them
  bool watched;         // ReturnBatchesAtExit is registered for the thread
  bool closed;          // the thread is exiting: no more batches
};
thread_local TThreadBatches batches;

// Gives the blocks freed on this thread back to their slabs.
void ReturnFreed() noexcept {
  const uint32_t n = batches.freedRuns;
  for (uint32_t i = 0; i < n; ++i) batches.freed[i].cls = batches.freed[i].slab->cls;
  Heap().ReleaseRuns(batches.freed, n);
  batches.freedRuns = 0;
  batches.freedCount = 0;
}

// Gives the calling thread's batches back to their slabs.
void ReturnBatches() noexcept {
  TSlabHeap& heap = Heap();
  for (uint32_t cls = 0; cls < kClasses; ++cls) {
    TBatch& b = batches.classes[cls];
    if (b.next < b.count) heap.ReleaseMany(cls, b.blocks + b.next, b.count - b.next);
    b.next = b.count = 0;
  }
  ReturnFreed();
}

// Gives a thread's batches back when it exits.
void ReturnBatchesAtExit(void*) noexcept {
  batches.closed = true;
  ReturnBatches();
}
// Whether the thread gives its batches back when it ends; registers that on its first batch.
bool ArrangeBatchReturn() noexcept {
  return batches.watched || (batches.watched = vcl::AtThreadExit(ReturnBatchesAtExit, nullptr));
}

// Adds a freed block of the range to the thread's runs: to the run it was last added to when
// of the same slab (siblings), else to another of the same slab or a new run. False when the
// thread cannot arrange to give them back.
bool AddFreed(void* block) noexcept {
  TThreadBatches& t = batches;
  TSlab* const s = TSlabHeap::SlabOf(block);
  uint32_t i = t.lastRun;
  if (i >= t.freedRuns || t.freed[i].slab != s) {
    i = t.freedRuns;
    while (i != 0 && t.freed[i - 1].slab != s) --i;
    if (i == 0) {
      if (t.freedRuns == 0 && !ArrangeBatchReturn()) return false;
      if (t.freedRuns == kFreedRuns) ReturnFreed();
      t.lastRun = t.freedRuns++;
      t.freed[t.lastRun] = {s, block, block, 1, 0};
      if (++t.freedCount == kFreedBatch) ReturnFreed();
      return true;
    }
    t.lastRun = --i;
  }
  TSlabHeap::TRun& run = t.freed[i];
  *static_cast<void**>(block) = run.head;
  run.head = block;
  ++run.count;
  if (++t.freedCount == kFreedBatch) ReturnFreed();
  return true;
}

void* AllocateBatch(std::size_t cls) {
  TSlabHeap& heap = Heap();
  if (!heap.Reserved()) return nullptr;  // no range: malloc without taking the lock
  // Batches only for a thread that gives them back when it ends.
  if (batches.closed || !ArrangeBatchReturn()) return heap.Allocate(cls);
  TBatch& b = batches.classes[cls];
  b.count = heap.AllocateMany(cls, b.blocks, kBatch);
  if (b.count == 0) return nullptr;
  b.next = 1;
  return b.blocks[0];
}

}  // namespace

void* AllocateNode(std::size_t size) {
  if (size <= kMaxBlock) {
    const std::size_t cls = size == 0 ? 1 : (size + kGranule - 1) / kGranule;
    TBatch& b = batches.classes[cls];
    if (b.next < b.count) return b.blocks[b.next++];
    if (void* p = AllocateBatch(cls)) return p;
  }
  return FromMalloc(size);
}

void ReleaseNode(void* memory) noexcept {
  if (memory == nullptr) return;
  const auto at = reinterpret_cast<uintptr_t>(memory);
  if (at < rangeStart || at >= rangeEnd) return std::free(memory);
  if (batches.closed) return Heap().Release(memory);
  if (!AddFreed(memory)) Heap().Release(memory);  // the thread cannot give a batch back
}

void SetRetainedNodeMemory(std::size_t bytes) noexcept { Heap().SetRetainLimit(bytes); }

void ReleaseKeptNodeMemory() noexcept {
  if (!batches.closed) ReturnBatches();
  Heap().ReleaseKept();
}

#else

void* AllocateNode(std::size_t size) { return FromMalloc(size); }
void ReleaseNode(void* memory) noexcept { std::free(memory); }
void SetRetainedNodeMemory(std::size_t bytes) noexcept {
  retainLimit.store(bytes, std::memory_order_relaxed);
}
void ReleaseKeptNodeMemory() noexcept {}

#endif

std::size_t RetainedNodeMemory() noexcept { return retainLimit.load(std::memory_order_relaxed); }

void SetPrefaultNodeMemory(bool enabled) noexcept {
  prefaultEnabled.store(enabled, std::memory_order_relaxed);
}
bool PrefaultNodeMemory() noexcept { return prefaultEnabled.load(std::memory_order_relaxed); }

}  // namespace nodrel::detail
