/*
 * Keeps a list of strings with an object pointer beside each. TStrings builds its text, stream,
 * file and copy operations on primitives such as Get, Insert, Delete and Clear, so a descendant
 * gains them by supplying storage. TStringList holds the items itself, and while sorted it finds
 * strings by binary search, which relies on the order matching CompareStrings. Its edits run
 * between Changing and Changed, whose events stay silent while the update count is above zero, so
 * nested BeginUpdate and EndUpdate calls merge many edits into one pair.
 */
#include "vcl/strings.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "move_item.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"

namespace vcl {

VCL_PUBLISHED(TStrings)
VCL_PUBLISHED(TStringList)

namespace {
// BeginUpdate/EndUpdate for a scope, so that a throwing step still ends the update.
class TUpdateScope {
 public:
  explicit TUpdateScope(TStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  ~TUpdateScope() { strings_.EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  TStrings& strings_;
};
}  // namespace

// ---- TStrings -----------------------------------------------------------------------------

void TStrings::IndexError(int index) { throw EListError(Format(res::SListIndexError, index)); }

TObject* TStrings::GetObject(int /*index*/) const { return nullptr; }

// The base stores no objects: it drops the pointer here and GetObject answers null, so a
// descendant that keeps objects has to override both.
void TStrings::PutObject(int /*index*/, TObject* /*object*/) {}

int TStrings::Add(const std::string& s) {
  const int index = GetCount();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::AddStrings(const TStrings& strings) {
  TUpdateScope update(*this);
  const int count = strings.GetCount();  // fixed first: strings may be this list
  for (int i = 0; i < count; ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::Exchange(int index1, int index2) {
  TUpdateScope update(*this);
  const std::string s1 = Get(index1);
  TObject* const o1 = GetObject(index1);
  const std::string s2 = Get(index2);
  TObject* const o2 = GetObject(index2);
  Put(index1, s2);
  PutObject(index1, o2);
  Put(index2, s1);
  PutObject(index2, o1);
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Checked before anything is removed: a bad target found only by the insert would lose the entry
  // already deleted.
  if (newIndex < 0 || newIndex >= GetCount()) IndexError(newIndex);
  TUpdateScope update(*this);
  const std::string s = Get(curIndex);
  TObject* const object = GetObject(curIndex);
  Delete(curIndex);
  // newIndex counts in the list as it is after the removal. Moving 0 to 2 in a, b, c leaves b, c,
  // and inserting at 2 gives b, c, a.
  InsertObject(newIndex, s, object);
}

std::string TStrings::GetText() const {
  const int count = GetCount();
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  size_t size = 0;
  for (int i = 0; i < count; ++i) {
    lines.push_back(Get(i));
    size += lines.back().size() + 2;
  }
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Replaces the contents with the lines of text, taking CR, LF or CR LF as one line end. "a\r\n\nb"
// gives a, an empty line and b; a line end at the very end adds no further empty line, and empty
// text leaves an empty list.
void TStrings::SetText(std::string_view text) {
  TUpdateScope update(*this);
  Clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    Add(std::string(text.substr(start, end - start)));
    start = end;
    if (start == text.size()) break;
    if (text[start++] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

void TStrings::BeginUpdate() {
  // Signalled while the count is still zero, because TStringList::Changing fires its event only
  // then. If the handler throws, the count has not been raised and no EndUpdate is owed.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  if (updateCount_ == 0) return;  // unbalanced: nothing to end
  // Lowered first, so that Changed sees zero and fires; inner levels only count down.
  if (--updateCount_ == 0) SetUpdateState(false);
}

// Reads until the stream returns zero or less, trimming the buffer to what arrived each time,
// since a short read is not taken as the end. The list is replaced only after the last read, so a
// read that throws leaves it as it was.
void TStrings::LoadFromStream(TStream* stream) {
  std::string text;
  constexpr int32_t kChunk = 64 * 1024;
  for (;;) {
    const size_t old = text.size();
    text.resize(old + kChunk);
    const int32_t n = stream->Read(text.data() + old, kChunk);
    text.resize(old + static_cast<size_t>(std::max(n, 0)));
    if (n <= 0) break;
  }
  SetText(text);
}

void TStrings::SaveToStream(TStream* stream) const { stream->WriteBuffer(GetText()); }

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TStrings::SaveToFile(const std::string& fileName) const {
  TSaveFileStream file(fileName);
  SaveToStream(&file);
  file.Commit();
}

void TStrings::Assign(TPersistent* source) {
  if (auto* strings = dynamic_cast<TStrings*>(source)) {
    if (strings == this) return;
    TUpdateScope update(*this);
    Clear();
    AddStrings(*strings);
    return;
  }
  inherited::Assign(source);
}

// Compares exactly and in order, without CompareStrings, so lists differing only in case are
// unequal; objects are not looked at.
bool TStrings::Equals(const TStrings& strings) const {
  const int count = GetCount();
  if (count != strings.GetCount()) return false;
  for (int i = 0; i < count; ++i)
    if (Get(i) != strings.Get(i)) return false;
  return true;
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return CompareText(a, b);
}

// ---- TStringList --------------------------------------------------------------------------

namespace {
std::atomic<const TListBlockHeap*> listBlockHeap{nullptr};
}  // namespace

const TListBlockHeap* detail::ListBlockHeap() noexcept {
  return listBlockHeap.load(std::memory_order_acquire);
}

bool SetListBlockHeap(const TListBlockHeap* heap) noexcept {
  const TListBlockHeap* none = nullptr;
  // The first non-null heap is kept: the exchange succeeds only while the pointer is still null,
  // so a later call returns false and changes nothing. Its release half pairs with the acquire
  // load in ListBlockHeap, so a reader that sees the pointer also sees what was written to the
  // table before.
  return heap != nullptr &&
         listBlockHeap.compare_exchange_strong(none, heap, std::memory_order_acq_rel);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) IndexError(index);
}

std::string TStringList::Get(int index) const { return At(index); }

const std::string& TStringList::At(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].String;
}

void TStringList::Put(int index, const std::string& s) {
  // A write in place could break the order that Find's binary search depends on.
  if (sorted_) throw EStringListError(std::string(res::SSortedListError));
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].String = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].Object;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].Object = object;
  Changed();
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  if (sorted_) throw EStringListError(std::string(res::SSortedListError));
  if (index < 0 || index > GetCount()) IndexError(index);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  Changing();
  items_.Insert(static_cast<size_t>(index), TItem{s, object}, useListBlockHeap_);
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  items_.Erase(static_cast<size_t>(index));
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.Release();
  Changed();
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) {
  int index = GetCount();
  // Find leaves the insertion position in index even when it fails. On a match dupIgnore returns
  // the existing entry and drops the object passed in, dupError throws, and any other setting
  // inserts before the first equal string. An unsorted list is not tested for duplicates.
  if (sorted_ && Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError(std::string(res::SDuplicateString));
  }
  InsertItem(index, s, object);
  return index;
}

int TStringList::IndexOf(const std::string& s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index = 0;
  return Find(s, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (sorted_) throw EStringListError(std::string(res::SSortedListError));
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Changing();
  detail::MoveItem(items_, curIndex, newIndex);
  Changed();
}

// Requires items ordered by CompareStrings. index receives the first position whose string is not
// less than s: in b, d a search for c sets 1 and returns false, and one for d sets 1 and returns
// true. When all items are less, it equals the count.
bool TStringList::Find(const std::string& s, int& index) const {
  const auto it = std::lower_bound(items_.begin(), items_.end(), s,
                                   [this](const TItem& item, const std::string& key) {
                                     return CompareStrings(item.String, key) < 0;
                                   });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && CompareStrings(it->String, s) == 0;
}

void TStringList::SortItems(const std::function<bool(const TItem&, const TItem&)>& less) {
  Changing();
  std::stable_sort(items_.begin(), items_.end(), less);
  Changed();
}

void TStringList::Sort() {
  SortItems(
      [this](const TItem& a, const TItem& b) { return CompareStrings(a.String, b.String) < 0; });
}

void TStringList::CustomSort(
    const std::function<int(TStringList* list, int index1, int index2)>& compare) {
  // The comparison sees the list as it was before sorting: sort a permutation, then apply it.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(this, a, b) < 0; });
  detail::TLazyVector<TItem> sorted;
  sorted.Reserve(items_.size(), useListBlockHeap_);
  // Copied, not moved, so that items_ is intact if a copy throws; the swap then replaces the
  // contents in one step.
  for (int i : order) sorted.PushBack(items_[static_cast<size_t>(i)]);
  Changing();
  items_.Swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sorted before the flag is set, so that a sort that throws leaves the list marked unsorted.
  // Turning sorting off keeps the current order.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == caseSensitive_) return;
  caseSensitive_ = caseSensitive;
  // The right order changes with the flag: B, a is sorted with case and a, B without, and the
  // binary search needs the matching one.
  if (sorted_) Sort();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

}  // namespace vcl
