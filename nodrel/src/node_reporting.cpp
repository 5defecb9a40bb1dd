// TNodrel: change reports and batches, sorting, and the owner's property name.
#include <array>

#include "nodrel/node.h"

namespace nodrel {

namespace {

constexpr const char* kNoCompare = "Sort needs a comparison function";

int CompareCaptions(TNodrel* a, TNodrel* b) { return vcl::CompareStr(a->Caption(), b->Caption()); }

// A stack that lives inline up to N entries: sorting a sensible order never allocates, a
// pathological one still cannot overflow the call stack.
template <class T, size_t N>
class TSmallStack {
 public:
  void Push(const T& v) {
    if (size_ < N)
      inline_[size_] = v;
    else
      spill_.push_back(v);
    ++size_;
  }
  T Pop() {
    --size_;
    if (size_ < N) return inline_[size_];
    T v = spill_.back();
    spill_.pop_back();
    return v;
  }
  bool Empty() const noexcept { return size_ == 0; }

 private:
  std::array<T, N> inline_{};
  std::vector<T> spill_;
  size_t size_ = 0;
};

}  // namespace

void TNodrel::BeginUpdate() { ++updateCount_; }

void TNodrel::EndUpdate() {
  --updateCount_;
  Changed(false);
}

void TNodrel::Changed(bool membership) {
  TNodrel* parent = parent_;
  if (parent == nullptr || parent->updateCount_ != 0) return;
  parent->Update(membership ? nullptr : this);
}

const TNodrelOnChange& TNodrel::UnassignedHandler() noexcept {
  static const TNodrelOnChange unassigned;
  return unassigned;
}

void TNodrel::Update(TNodrel* item) {
  if (!handler_) return;
  const THandlerRef keep = handler_;  // the handler may replace itself while it runs
  const TNodrelOnChange& fn = keep.Function();
  if (!fn) return;
  if (item != nullptr)
    fn(item);
  else if (parent_ != nullptr)
    fn(parent_);
}

void TNodrel::SetonChange(const TNodrelOnChange& handler) { AssignHandler(THandlerRef(handler)); }

void TNodrel::AssignHandler(const THandlerRef& handler) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): kept alive on purpose
  const THandlerRef h = handler;  // the argument may be the handler of a node below
  // Preorder over the subtree, without recursion.
  TNodrel* n = this;
  for (;;) {
    n->handler_ = h;
    if (n->GetChildren()) {
      n = n->firstChild_;
      continue;
    }
    for (;;) {
      if (n == this) return;
      if (TNodrel* sibling = n->GetNextSibling()) {
        n = sibling;
        break;
      }
      n = n->parent_;
    }
  }
}

// The quicksort of the children and the driver that runs the recursion flag as a loop.
class TNodrelSorter {
 public:
  static void QuickSort(TNodrel* node, TNodrelCompare compare) {
    // The list as it stands at each step: a comparison that adds a child moves the block.
    auto items = [node]() -> TNodrel::TChildList& { return node->kids_->items; };
    node->kids_->indexValid = 0;  // also right when the comparison fails half-way
    struct TFirstChild {          // likewise the first child, however the sort ends
      TNodrel* node;
      ~TFirstChild() { node->SyncFirstChild(); }
    } first{node};  // the sibling links follow each swap
    struct Range {
      int lo, hi;
    };
    TSmallStack<Range, 64> pending;  // the right parts still to do, innermost on top
    pending.Push({0, node->GetCount() - 1});
    while (!pending.Empty()) {
      auto [l, h] = pending.Pop();
      int i = 0;
      do {
        i = l;
        int j = h;
        TNodrel* pivot = items()[static_cast<size_t>((l + h) / 2)];
        do {
          while (compare(items()[static_cast<size_t>(i)], pivot) < 0 && i < h) ++i;
          while (compare(items()[static_cast<size_t>(j)], pivot) > 0 && j > l) --j;
          if (i <= j) {
            std::swap(items()[static_cast<size_t>(i)], items()[static_cast<size_t>(j)]);
            node->RelinkSwapped(static_cast<size_t>(i), static_cast<size_t>(j));
            ++i;
            --j;
          }
        } while (i <= j);
        if (l < j) {
          // Sort l..j first, then carry on with i..h as the loop would after returning.
          if (i < h) pending.Push({i, h});
          h = j;
          i = l;  // keeps the loop going over the left part
          continue;
        }
        l = i;
      } while (i < h);
    }
    node->RenumberAll();
  }

  struct Frame {
    TNodrel* node;
    TNodrelCompare compare;
    int count;  // read once, before going down
    int next;
  };

  // Sorts `node`'s children; with recursion, the Sort of each child that has children is then
  // called in the new order, depth first. Those calls are made from one loop: a TNodrel::Sort
  // reached from the loop sorts its own children and leaves its children to the loop.
  static void Run(TNodrel* node, TNodrelCompare compare, bool recurse) {
    if (compare == nullptr) throw ENodrelError(kNoCompare);
    const bool fromLoop = pending_ == node && driver_ != nullptr;
    pending_ = nullptr;
    if (node->GetChildren()) QuickSort(node, compare);
    if (!recurse) return;
    if (fromLoop) {
      driver_->push_back({node, compare, node->GetCount(), 0});
      return;
    }
    std::vector<Frame> frames;
    frames.push_back({node, compare, node->GetCount(), 0});
    struct Restore {
      std::vector<Frame>* driver;
      ~Restore() {
        driver_ = driver;
        pending_ = nullptr;
      }
    } restore{driver_};
    driver_ = &frames;  // a sort started from a comparison runs its own loop
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.next >= top.count) {
        frames.pop_back();
        continue;
      }
      const int index = top.next++;
      const TNodrelCompare c = top.compare;
      TNodrel* child = top.node->GetItem(index);
      if (child == nullptr) throw vcl::EListError(vcl::Format(vcl::res::SListIndexError, index));
      if (child->GetChildren()) {
        pending_ = child;
        child->Sort(c, true);
        pending_ = nullptr;
      }
    }
  }

 private:
  static thread_local std::vector<Frame>* driver_;
  static thread_local TNodrel* pending_;
};

thread_local std::vector<TNodrelSorter::Frame>* TNodrelSorter::driver_ = nullptr;
thread_local TNodrel* TNodrelSorter::pending_ = nullptr;

void TNodrel::Sort(TNodrelCompare compare, bool recurse) {
  TNodrelSorter::Run(this, compare, recurse);
}

void TNodrel::CustomSort(TNodrelCompare compare, bool recurse) {
  Sort(compare != nullptr ? compare : &CompareCaptions, recurse);
}

void TNodrel::AlphaSort(bool recurse) { CustomSort(nullptr, recurse); }

std::string TNodrel::GetPropName() {
  if (propName_) return *propName_;
  const vcl::TPersistent* owner = GetOwner();
  if (owner == nullptr) return std::string();
  const std::string* found = nullptr;
  for (vcl::PPropInfo prop : vcl::GetPropList(owner)) {
    if (prop->PropType == nullptr || prop->PropType->Kind != vcl::tkClass) continue;
    if (!prop->Access->HasGetter()) continue;
    if (vcl::GetObjectProp(owner, prop) == this) found = &prop->Name;
  }
  if (found == nullptr) return std::string();  // not cached: the next call looks again
  propName_ = std::make_unique<std::string>(*found);
  return *propName_;
}

}  // namespace nodrel
