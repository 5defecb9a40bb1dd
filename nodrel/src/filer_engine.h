// The one-pass writer and the copy-free reader of the tree stream format. TNodrelFiler, the
// stream functions and Assign run them; neither recurses per nesting level, so any depth the
// tree model can build is written, and reading stops at a configurable depth.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filer_bytes.h"
#include "filer_plan.h"
#include "vcl/threadexit.h"
#include "vcl/typinfo.h"

namespace vcl {
class TObject;
class TPersistent;
class TCollection;
class TStrings;
}  // namespace vcl

namespace nodrel {
class TNodrel;
}

namespace nodrel::detail {

// Writes into a buffer. Every failure met inside a property walk (at any nesting) surfaces as
// ENodrelError with the invalid-property-value text; others pass unchanged.
class TTreeWriter {
 public:
  explicit TTreeWriter(TOutBuffer& out);
  ~TTreeWriter();
  TTreeWriter(const TTreeWriter&) = delete;
  TTreeWriter& operator=(const TTreeWriter&) = delete;

  void WriteObject(vcl::TObject* obj);  // body length, then the body
  void WriteCollection(vcl::TCollection* collection);
  void WriteStrings(vcl::TStrings* strings);
  void WriteNodrel(TNodrel* node);
  // End offset and value of one property; position 0 of the body is at buffer index bodyStart
  // (negative when the body began before the buffer).
  void WriteProperty(vcl::TObject* obj, vcl::PPropInfo prop, int64_t bodyStart);

 private:
  enum TKind : uint8_t { kObject, kCollection, kChildren };
  enum TPhase : uint8_t { kWalk, kContent, kDone };
  struct TFrame {
    TKind kind;
    TPhase phase;
    vcl::TObject* obj;
    const TClassPlan* plan;  // object: its class's plan
    int64_t bodyStart;       // object: buffer index of the body
    size_t patchAt;          // end offset of the property record holding this value, or kNoPatch
    int64_t patchBase;       // body start of that record's object
    uint32_t index;          // next property, item or child
    uint32_t count;          // items or children
  };
  static constexpr size_t kNoPatch = std::numeric_limits<size_t>::max();

  void PushObject(vcl::TObject* obj, const TClassPlan& plan, size_t patchAt, int64_t patchBase);
  // Writes the count; pushes a frame for a list with entries (true then).
  bool PushList(TKind kind, vcl::TObject* list, size_t patchAt, int64_t patchBase);
  // Writes a value; true when it pushed a frame that patches the end offset when done.
  bool WriteValue(vcl::TObject* obj, const TClassPlan& plan, const TPropStep& step, size_t endAt,
                  int64_t bodyStart);
  // The value of an object-valued property after its tag-less start: a collection, an object
  // block, or nothing for an object that is not persistent; true as WriteValue.
  bool WriteHeld(vcl::TObject* held, const TClassPlan& heldPlan, size_t endAt, int64_t bodyStart);
  void WriteStringsBody(vcl::TStrings* strings, uint8_t traits);
  // An object block of a leaf class, written at once (it cannot nest, so it needs no frame).
  void WriteLeafObject(vcl::TObject* obj, const TClassPlan& plan);
  template <class Start>
  void Run(Start start);
  void Step();
  bool Proceed(TFrame& f);
  void Continue(TFrame& f);
  bool Walk(TFrame& f);
  void Finish(TFrame& f);

  TOutBuffer& out_;
  std::vector<TFrame> stack_;
  int walks_ = 0;  // frames in their property walk
  TPlanCache plans_;
  TRecentPlans<2> children_;
  TRecentPlans<4> held_;  // of held objects
};

// The thread lends each writer and reader the frame stack the last one used (up to
// kKeepFrames frames of capacity): a deep tree saved or loaded again then neither regrows its
// stack nor faults in fresh pages for it.
inline constexpr size_t kKeepFrames = size_t{1} << 20;

// The thread's kept stack is reached through trivially destructible state (see
// vcl/threadexit.h) and made when first kept; when that fails, nothing is kept.
template <class Frame>
struct TSpareFrames {
  std::vector<Frame>* frames;
  bool watched;  // DropSpareFrames is registered for the thread
  bool ended;    // the thread is ending: nothing is kept any more
};
template <class Frame>
TSpareFrames<Frame>& SpareFrames() noexcept {
  thread_local TSpareFrames<Frame> spare{};
  return spare;
}
template <class Frame>
void DropSpareFrames(void*) noexcept {
  TSpareFrames<Frame>& spare = SpareFrames<Frame>();
  spare.ended = true;
  delete std::exchange(spare.frames, nullptr);
}
template <class Frame>
void BorrowFrames(std::vector<Frame>& stack) noexcept {
  TSpareFrames<Frame>& spare = SpareFrames<Frame>();
  if (spare.frames != nullptr) stack.swap(*spare.frames);
}
template <class Frame>
void ReturnFrames(std::vector<Frame>& stack) noexcept {
  TSpareFrames<Frame>& spare = SpareFrames<Frame>();
  if (spare.ended || stack.capacity() == 0 || stack.capacity() > kKeepFrames) return;
  if (spare.frames == nullptr) {
    if (!spare.watched && !(spare.watched = vcl::AtThreadExit(DropSpareFrames<Frame>, nullptr)))
      return;
    spare.frames = new (std::nothrow) std::vector<Frame>();
    if (spare.frames == nullptr) return;
  }
  if (spare.frames->capacity() == 0) {
    stack.clear();
    stack.swap(*spare.frames);
  }
}

// The classes of the last few child class entries read (within one read), by the entry's
// bytes: siblings mostly share a handful of classes, and the registry lookup takes a lock and a
// case-insensitive search. An entry of up to 16 bytes is compared as two masked words.
class TChildClassCache {
 public:
  // What is known of a class entry: its class, and the class's plan once looked up.
  struct TEntry {
    vcl::TClass cls = nullptr;
    const TClassPlan* plan = nullptr;
    uint64_t words[2] = {};
    uint64_t masks[2] = {};
    std::string record;
  };

  // The entry at the reader's position, or nullptr.
  TEntry* Find(const TSpanReader& in) noexcept {
    if (in.Remaining() >= kWords) {
      uint64_t w[2];
      std::memcpy(w, in.Here(), sizeof w);
      for (TEntry& e : entries_) {
        if (e.cls != nullptr &&
            (((w[0] ^ e.words[0]) & e.masks[0]) | ((w[1] ^ e.words[1]) & e.masks[1])) == 0 &&
            (e.masks[0] != 0 || in.StartsWith(e.record)))
          return &e;
      }
      return nullptr;
    }
    for (TEntry& e : entries_)
      if (e.cls != nullptr && in.StartsWith(e.record)) return &e;
    return nullptr;
  }
  void Remember(std::string_view record, vcl::TClass cls) {
    TEntry& e = entries_[next_];
    next_ = (next_ + 1) % kSlots;
    e.record.assign(record);
    e.cls = cls;
    e.plan = nullptr;
    uint8_t bytes[kWords] = {};
    uint8_t mask[kWords] = {};
    if (record.size() <= kWords) {  // a longer one keeps zero masks: compared in full
      std::memcpy(bytes, record.data(), record.size());
      std::memset(mask, 0xFF, record.size());
    }
    std::memcpy(e.words, bytes, sizeof bytes);
    std::memcpy(e.masks, mask, sizeof mask);
  }

 private:
  static constexpr size_t kSlots = 4;
  static constexpr size_t kWords = 2 * sizeof(uint64_t);
  TEntry entries_[kSlots];
  size_t next_ = 0;
};

// Input bytes per child slot reserved ahead: an entry takes at least 5 (an empty class name
// and a block length), and a slot is a pointer, so the reservation never outgrows the input.
inline constexpr size_t kChildReserveBytes = sizeof(void*) > 5 ? sizeof(void*) : 5;

// Reads from a byte range. Position 0 of the range's first body is wherever the reader starts;
// Pos() afterwards is just after what was read.
class TTreeReader {
 public:
  // maxDepth bounds the nesting of object blocks (0: no bound).
  TTreeReader(TSpanReader& in, int maxDepth);
  ~TTreeReader();
  TTreeReader(const TTreeReader&) = delete;
  TTreeReader& operator=(const TTreeReader&) = delete;

  void ReadObject(vcl::TObject* obj);  // one object block into an existing instance
  void ReadCollection(vcl::TCollection* collection);
  void ReadStrings(vcl::TStrings* strings);
  void ReadNodrel(TNodrel* node);
  // One property record (or bare value when oldMethod) into obj; bodyStart as for the writer.
  void ReadProperty(vcl::TObject* obj, vcl::PPropInfo prop, bool oldMethod);
  // Moves past one named record; its end offset counts from bodyStart (an input index, may be
  // negative) and must land after the record's start and inside the current limit.
  void SkipProperty(int64_t bodyStart);

 private:
  enum TKind : uint8_t { kObject, kCollection, kChildren };
  enum TPhase : uint8_t { kWalk, kContent, kDone };
  struct TFrame {
    TKind kind;
    TPhase phase;
    bool oldMethod;
    bool open;  // list: BeginUpdate done, EndUpdate due
    vcl::TObject* obj;
    const TClassPlan* plan;  // object: its class's plan
    int64_t bodyStart;
    size_t savedLimit;
    uint32_t index;
    int32_t remaining;
  };

  void PushObject(vcl::TObject* obj, const TClassPlan& plan, int32_t length);
  // Reads the count and starts the list's batch; pushes a frame for a list with entries (true
  // then), an empty one is done at once. traits: those of list's plan, when known.
  bool PushList(TKind kind, vcl::TObject* list, uint8_t traits = 0);
  // The value of step's property; the record's name and end offset are consumed already.
  bool ReadValue(vcl::TObject* obj, const TClassPlan& plan, const TPropStep& step);
  bool ReadRun(TFrame& f);
  void CheckDepth() const {
    if (maxDepth_ > 0 && depth_ >= maxDepth_) RaiseTooDeep();
  }
  [[noreturn]] void RaiseTooDeep() const;
  // An object block of a leaf class, read at once (it cannot nest, so it needs no frame).
  void ReadLeafObject(vcl::TObject* obj, const TClassPlan& plan, int32_t length);
  void ReadSet(vcl::TObject* obj, const TClassPlan& plan, const TPropStep& step);
  bool ReadClassValue(vcl::TObject* obj, const TPropStep& step);
  // The block of held, an object of heldPlan's class, after its length: a leaf's read at once,
  // else on a frame pushed for it (true then).
  bool ReadHeldBlock(vcl::TObject* held, const TClassPlan& heldPlan, int32_t length);
  void ReadStringsBody(vcl::TStrings* strings, uint8_t traits);
  template <class Start>
  void Run(Start start);
  void Step();
  void Continue(TFrame& f);
  bool Walk(TFrame& f);
  void AddChild(TFrame& f);  // f: the list frame, stale afterwards
  void ReadEntry(vcl::TObject* obj, const TClassPlan& plan, int32_t length);
  bool ReadContent(TFrame& f);
  void Unwind() noexcept;

  TSpanReader& in_;
  int maxDepth_;
  int depth_ = 0;
  int walks_ = 0;
  std::vector<TFrame> stack_;
  TPlanCache plans_;
  TRecentPlans<4> held_;  // of held objects
  TChildClassCache classes_;
  std::string text_;  // a short string value on its way to a setter
};

}  // namespace nodrel::detail
