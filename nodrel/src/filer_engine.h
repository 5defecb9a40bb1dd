// The one-pass writer and the copy-free reader of the tree stream format. TNodrelFiler, the
// stream functions and Assign run them; neither recurses per nesting level, so any depth the
// tree model can build is written, and reading stops at a configurable depth.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "filer_bytes.h"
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

// What the format needs to know of an object's class, memoised per class.
enum : uint8_t { kPersistent = 1, kCollectionClass = 2, kNodeClass = 4, kStringsClass = 8 };
uint8_t ClassTraits(vcl::TClass cls) noexcept;
class TTraitsCache {
 public:
  uint8_t Of(const vcl::TObject* obj) noexcept;

 private:
  static constexpr size_t kSlots = 16;
  struct TEntry {
    vcl::TClass cls = nullptr;
    uint8_t traits = 0;
  };
  TEntry entries_[kSlots];
};

// Writes into a buffer. Every failure met inside a property walk (at any nesting) surfaces as
// ENodrelError with the invalid-property-value text; others pass unchanged.
class TTreeWriter {
 public:
  explicit TTreeWriter(TOutBuffer& out) : out_(out) {}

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
    int64_t bodyStart;  // object: buffer index of the body
    size_t patchAt;     // end offset of the property record holding this value, or kNoPatch
    int64_t patchBase;  // body start of that record's object
    uint32_t index;     // next property, item or child
    uint32_t count;     // items or children
  };
  static constexpr size_t kNoPatch = std::numeric_limits<size_t>::max();

  void PushObject(vcl::TObject* obj, size_t patchAt, int64_t patchBase);
  void PushList(TKind kind, vcl::TObject* list, size_t patchAt, int64_t patchBase);
  // Writes a value; true when it pushed a frame that patches the end offset when done.
  bool WriteValue(vcl::TObject* obj, vcl::PPropInfo prop, size_t endAt, int64_t bodyStart);
  void WriteStringsBody(vcl::TStrings* strings);
  template <class Start>
  void Run(Start start);
  void Step();
  void Finish(TFrame& f);

  TOutBuffer& out_;
  std::vector<TFrame> stack_;
  int walks_ = 0;  // frames in their property walk
  TTraitsCache traits_;
};

// Reads from a byte range. Position 0 of the range's first body is wherever the reader starts;
// Pos() afterwards is just after what was read.
class TTreeReader {
 public:
  // maxDepth bounds the nesting of object blocks (0: no bound).
  TTreeReader(TSpanReader& in, int maxDepth) : in_(in), maxDepth_(maxDepth) {}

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
    int64_t bodyStart;
    size_t savedLimit;
    uint32_t index;
    int32_t remaining;
  };

  void PushObject(vcl::TObject* obj, int32_t length);
  void PushList(TKind kind, vcl::TObject* list);
  bool ReadValue(vcl::TObject* obj, vcl::PPropInfo prop, bool oldMethod);
  void ReadSet(vcl::TObject* obj, vcl::PPropInfo prop);
  bool ReadClassValue(vcl::TObject* obj, vcl::PPropInfo prop);
  void ReadStringsBody(vcl::TStrings* strings);
  template <class Start>
  void Run(Start start);
  void Step();
  void Unwind() noexcept;

  TSpanReader& in_;
  int maxDepth_;
  int depth_ = 0;
  int walks_ = 0;
  std::vector<TFrame> stack_;
  TTraitsCache traits_;
};

}  // namespace nodrel::detail
