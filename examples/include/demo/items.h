// Demo item classes: what the samples, the nodrel tool, the tests and the benchmarks use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "nodrel/node.h"
#include "vcl/collection.h"
#include "vcl/compactstring.h"
#include "vcl/persistent.h"
#include "vcl/strings.h"
#include "vcl/typinfo.h"

namespace demo {

// A note: Priority (Integer) and Title (string).
class TNoteItem : public nodrel::TNodrel {
  VCL_CLASS(TNoteItem, nodrel::TNodrel)
 public:
  using TNodrel::TNodrel;

  int32_t GetPriority() const noexcept { return priority_; }
  void SetPriority(int32_t priority) { priority_ = priority; }
  std::string_view GetTitle() const noexcept { return title_.View(); }
  void SetTitle(std::string_view title) { title_.Assign(title); }

 private:
  // The title before the priority: the 4 bytes behind the priority are left to a descendant's
  // members (a task's one-byte fields live there). Most titles are short: 16 bytes hold them.
  vcl::TCompactString title_;
  int32_t priority_ = 0;
};

VCL_ENUM(TTaskFlag, tfUrgent, tfBlocked, tfReview);
VCL_SET(TTaskFlags, TTaskFlag);
VCL_ENUM(TTaskState, tsNew, tsActive, tsDone);

// The look of a task: Bold (Boolean) and Color (Integer).
class TTaskStyle : public vcl::TPersistent {
  VCL_CLASS(TTaskStyle, vcl::TPersistent)
 public:
  TTaskStyle() = default;

  bool GetBold() const noexcept { return bold_; }
  void SetBold(bool bold) { bold_ = bold; }
  int32_t GetColor() const noexcept { return color_; }
  void SetColor(int32_t color) { color_ = color; }
  void Assign(vcl::TPersistent* source) override;

 private:
  // The colour before the flag: an owner holding the style may place a small field of its own
  // behind the flag.
  int32_t color_ = 0;
  bool bold_ = false;
};

// One link of a task: Target (string).
class TLinkItem : public vcl::TCollectionItem {
  VCL_CLASS(TLinkItem, vcl::TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;

  const std::string& GetTarget() const noexcept { return target_; }
  void SetTarget(const std::string& target) { target_ = target; }
  void Assign(vcl::TPersistent* source) override;

 private:
  std::string target_;
};

// A task: a note with every other property kind. Links, Style and Tags are owned objects whose
// setters assign into them. Style is a member; Links and Tags, which most tasks leave empty,
// are made together on first use (reading either property makes them), so that a task without
// them takes no room for them. Streams write an unmade pair as empty lists and leave it unmade
// when they read empty ones.
class TTaskItem : public TNoteItem {
  VCL_CLASS(TTaskItem, TNoteItem)
 public:
  explicit TTaskItem(nodrel::TNodrel* parent = nullptr);
  ~TTaskItem() override;

  bool GetDone() const noexcept { return done_; }
  void SetDone(bool done) { done_ = done; }
  double GetEstimate() const noexcept { return estimate_; }
  void SetEstimate(double estimate) { estimate_ = estimate; }
  TTaskFlags GetFlags() const noexcept { return flags_; }
  void SetFlags(TTaskFlags flags) { flags_ = flags; }
  vcl::TCollection* GetLinks() { return &Lists().links; }
  void SetLinks(vcl::TCollection* links) { Lists().links.Assign(links); }
  // The links if they are made, else nullptr (nothing is made).
  vcl::TCollection* PeekLinks() const noexcept { return lists_ ? &lists_->links : nullptr; }
  char GetMarker() const noexcept { return marker_; }
  void SetMarker(char marker) { marker_ = marker; }
  uint8_t GetProgress() const noexcept { return progress_; }
  void SetProgress(uint8_t progress) { progress_ = progress; }
  uint32_t GetSize() const noexcept { return size_; }
  void SetSize(uint32_t size) { size_ = size; }
  TTaskState GetState() const noexcept { return state_; }
  void SetState(TTaskState state) { state_ = state; }
  TTaskStyle* GetStyle() noexcept { return &style_; }
  void SetStyle(TTaskStyle* style) { style_.Assign(style); }
  vcl::TStrings* GetTags() { return &Lists().tags; }
  void SetTags(vcl::TStrings* tags) { Lists().tags.Assign(tags); }
  // The tags if they are made, else nullptr (nothing is made).
  vcl::TStrings* PeekTags() const noexcept { return lists_ ? &lists_->tags : nullptr; }
  int16_t GetWeight() const noexcept { return weight_; }
  void SetWeight(int16_t weight) { weight_ = weight; }

 private:
  // Ordered so that no byte is padding: the one-byte fields fill the note's tail, the weight
  // the style's.
  bool done_ = false;
  char marker_ = ' ';
  uint8_t progress_ = 0;
  TTaskState state_ = tsNew;
  [[no_unique_address]] TTaskStyle style_;
  int16_t weight_ = 0;
  double estimate_ = 0;
  TTaskFlags flags_;
  uint32_t size_ = 0;

  // The objects made on first use, in node memory beside the tasks that hold them.
  struct TLists {
    explicit TLists(TTaskItem* owner);
    static void* operator new(std::size_t size) { return AllocateHeldMemory(size); }
    static void operator delete(void* memory) noexcept { ReleaseHeldMemory(memory); }
    vcl::TOwnedCollection links;
    vcl::TStringList tags;
  };
  TLists& Lists() { return lists_ ? *lists_ : MakeLists(); }
  TLists& MakeLists();
  std::unique_ptr<TLists> lists_;
};

// Registers the demo classes with the host's class registry and the item class list (the
// nodrel unit must be initialised for the latter; it is initialised here when it is not yet).
void RegisterDemoClasses();

}  // namespace demo
