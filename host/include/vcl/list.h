// TList (a list of untyped pointers) and TThreadList (a TList behind a lock).
#pragma once

#include <mutex>
#include <vector>

#include "vcl/object.h"

namespace vcl {

// A list of untyped pointers. Every index outside 0..Count-1 raises EListError
// (SListIndexError with the index) and leaves the list as it was.
class TList : public TObject {
  VCL_CLASS(TList, TObject)
 public:
  TList() = default;

  int Count() const noexcept { return static_cast<int>(items_.size()); }  // entries
  // Grows with nullptr entries or truncates; a negative count raises EListError (SListCountError).
  void SetCount(int count);
  int Capacity() const noexcept { return static_cast<int>(items_.capacity()); }  // room held
  // Never drops items: a capacity below Count raises EListError (SListCountError).
  void SetCapacity(int capacity);

  int Add(void* item);                           // index of the new item
  void Insert(int index, void* item);            // 0..Count
  void Delete(int index);                        // the entries after it move down
  int Remove(void* item);                        // the index it had, or -1 when absent
  int IndexOf(const void* item) const noexcept;  // first occurrence, or -1
  void Move(int curIndex, int newIndex);         // takes the entry out and reinserts it at newIndex
  void Exchange(int index1, int index2);         // swaps two entries
  void Clear() noexcept;                         // removes every entry

  // The entry at index: read, replaced, read; First and Last raise EListError when empty.
  //@{
  void* Get(int index) const;
  void Put(int index, void* item);
  void* operator[](int index) const { return Get(index); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  //@}

  // Drops the nullptr entries.
  void Pack();

  const std::vector<void*>& List() const noexcept { return items_; }  // the entries, read-only

 private:
  void CheckIndex(int index) const;

  std::vector<void*> items_;
};

// A TList guarded by a re-entrant lock: the thread that holds it may lock it again.
class TThreadList : public TObject {
  VCL_CLASS(TThreadList, TObject)
 public:
  TThreadList() = default;

  // Blocks until the lock is free, then returns the list; pair each call with UnlockList.
  TList* LockList();
  void UnlockList();  // releases one LockList of this thread

  // Adds item unless it is already in the list (the host's default, duplicates ignored).
  void Add(void* item);
  void Remove(void* item);  // the first occurrence, if any; under the lock
  void Clear();             // every entry; under the lock

 private:
  std::recursive_mutex mutex_;
  TList list_;
};

// Holds a TThreadList's lock for a scope: TLockedList locked(threads); locked->Add(p);
class TLockedList {
 public:
  // Locks list (blocking) until the destructor unlocks it.
  explicit TLockedList(TThreadList& list) : owner_(list), list_(list.LockList()) {}
  ~TLockedList() { owner_.UnlockList(); }
  TLockedList(const TLockedList&) = delete;
  TLockedList& operator=(const TLockedList&) = delete;

  // The locked list.
  //@{
  TList* operator->() const noexcept { return list_; }
  TList& operator*() const noexcept { return *list_; }
  //@}

 private:
  TThreadList& owner_;
  TList* list_;
};

}  // namespace vcl
