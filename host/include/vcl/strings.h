// TStrings, the host's abstract list of strings with attached objects, and TStringList.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/detail/lazy_vector.h"
#include "vcl/persistent.h"
#include "vcl/sysutils.h"
#include "vcl/typinfo.h"

namespace vcl {

class TStream;

// What a sorted TStringList does when a string it already holds is added: keeps the one it
// has (answering its index), adds it again, or raises EStringListError.
enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// Sets the heap that string lists asking for it (TStringList::SetUseListBlockHeap) take their
// lines' blocks from. The first heap set stays for the life of the process (blocks taken from
// it may be live): later calls change nothing and answer false.
bool SetListBlockHeap(const TListBlockHeap* heap) noexcept;

// Lines are byte strings, each with an optional attached object the list does not own. Every
// index outside the list raises EListError (SListIndexError with the index).
class TStrings : public TPersistent {
  VCL_CLASS(TStrings, TPersistent)
 public:
  TStrings() = default;

  // ---- What a descendant implements ----
  virtual int GetCount() const = 0;                          // the number of lines
  virtual std::string Get(int index) const = 0;              // the line at index
  virtual void Put(int index, const std::string& s) = 0;     // replaces the line, keeps its object
  virtual TObject* GetObject(int index) const;               // default: no objects (nullptr)
  virtual void PutObject(int index, TObject* object);        // default: ignored
  virtual void Insert(int index, const std::string& s) = 0;  // 0..Count
  virtual void Delete(int index) = 0;  // removes the line (its object is not freed)
  virtual void Clear() = 0;            // removes every line

  // ---- Built on those ----
  int Count() const { return GetCount(); }                        // GetCount
  std::string operator[](int index) const { return Get(index); }  // Get
  virtual int Add(const std::string& s);                          // the index it landed at
  // Add or Insert, then attaches object to the new line.
  //@{
  virtual int AddObject(const std::string& s, TObject* object);
  virtual void InsertObject(int index, const std::string& s, TObject* object);
  //@}
  // Adds strings' lines with their objects, in one update (strings may be this list).
  void AddStrings(const TStrings& strings);
  // First line equal to s by CompareStrings, or -1.
  virtual int IndexOf(const std::string& s) const;
  int IndexOfObject(const TObject* object) const;  // first line with object attached, or -1
  virtual void Exchange(int index1, int index2);   // swaps two lines with their objects
  // Takes the line with its object out and reinserts it at newIndex (0..Count-1).
  virtual void Move(int curIndex, int newIndex);

  // Every line followed by CR LF.
  virtual std::string GetText() const;
  // Replaces the lines: breaks are CR LF, CR or LF; a break at the end adds no empty line.
  // Bytes are data, a NUL included.
  virtual void SetText(std::string_view text);

  // Nested updates; descendants hear of the first BeginUpdate and the last EndUpdate through
  // SetUpdateState. UpdateCount is the nesting depth.
  //@{
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const noexcept { return updateCount_; }
  //@}

  // From the stream's position to its end (seeking is not needed).
  virtual void LoadFromStream(TStream* stream);
  // Writes Text at the stream's position.
  virtual void SaveToStream(TStream* stream) const;
  // LoadFromStream of the file; EFOpenError when it cannot be opened.
  void LoadFromFile(const std::string& fileName);
  // Atomic: a failure leaves the old file as it was (see TSaveFileStream).
  void SaveToFile(const std::string& fileName) const;

  // From another TStrings: its lines and objects; otherwise as TPersistent.
  void Assign(TPersistent* source) override;
  // Same count and byte-equal lines (objects are not compared).
  bool Equals(const TStrings& strings) const;

 protected:
  // An update begins (true) or ends (false); nothing here.
  virtual void SetUpdateState(bool /*updating*/) {}
  // The comparison of IndexOf, sorting and Find: case-insensitive (ASCII) by default.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
  [[noreturn]] static void IndexError(int index);  // raises EListError for index

 private:
  int updateCount_ = 0;
};

// The host's list of strings, in memory; optionally kept sorted, by CompareStrings, which is
// case-insensitive unless CaseSensitive is set.
class TStringList : public TStrings {
  VCL_CLASS(TStringList, TStrings)
 private:
  // Declared first, so that they fill the 4 bytes behind TStrings' update count.
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool useListBlockHeap_ = false;

 public:
  TStringList() = default;

  int GetCount() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  const std::string& At(int index) const;                 // Get without the copy
  void Put(int index, const std::string& s) override;     // EStringListError on a sorted list
  TObject* GetObject(int index) const override;           // the line's object, or nullptr
  void PutObject(int index, TObject* object) override;    // attaches object (not owned)
  void Insert(int index, const std::string& s) override;  // EStringListError on a sorted list
  void InsertObject(int index, const std::string& s, TObject* object) override;  // as Insert
  void Delete(int index) override;
  void Clear() override;
  // A sorted list places s by order and applies Duplicates (dupError: EStringListError).
  int Add(const std::string& s) override;
  int AddObject(const std::string& s, TObject* object) override;  // as Add
  int IndexOf(const std::string& s) const override;               // by Find when sorted
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;  // EStringListError on a sorted list

  // Binary search of a sorted list: true when s is present; index gets its first position,
  // or where it would be inserted.
  bool Find(const std::string& s, int& index) const;
  virtual void Sort();  // by CompareStrings, stable
  // Sorts by compare(list, i, j) (<0, 0, >0), stable.
  void CustomSort(const std::function<int(TStringList* list, int index1, int index2)>& compare);

  // Keeps the list in order (false at first); setting it sorts the list.
  //@{
  bool GetSorted() const noexcept { return sorted_; }
  void SetSorted(bool sorted);
  //@}
  // What adding a string already present does to a sorted list (dupIgnore at first).
  //@{
  TDuplicates GetDuplicates() const noexcept { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) noexcept { duplicates_ = duplicates; }
  //@}
  // Compare with regard to case (false at first); a sorted list sorts again.
  //@{
  bool GetCaseSensitive() const noexcept { return caseSensitive_; }
  void SetCaseSensitive(bool caseSensitive);
  //@}

  // Whether the lines' block is taken from the list block heap (SetListBlockHeap), when one is
  // set, instead of operator new (false at first): for lists held by objects that live in that
  // heap. Lines already held stay in their block until it next grows.
  //@{
  bool GetUseListBlockHeap() const noexcept { return useListBlockHeap_; }
  void SetUseListBlockHeap(bool use) noexcept { useListBlockHeap_ = use; }
  //@}

  // Fired around every change while no update is in progress, and once around an update.
  TNotifyEvent OnChange;    // after the change
  TNotifyEvent OnChanging;  // before the change

 protected:
  void SetUpdateState(bool updating) override;  // Changing at the start, Changed at the end
  int CompareStrings(std::string_view a, std::string_view b) const override;
  virtual void Changed();   // fires OnChange outside updates
  virtual void Changing();  // fires OnChanging outside updates

 private:
  struct TItem {
    std::string String;
    TObject* Object = nullptr;
  };
  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string& s, TObject* object);
  void SortItems(const std::function<bool(const TItem&, const TItem&)>& less);

  detail::TLazyVector<TItem> items_;  // made with the first line
};

}  // namespace vcl
