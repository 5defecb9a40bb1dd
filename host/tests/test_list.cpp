/*
 * Exercises the pointer list and its locked variant, using addresses of static ints as items, so
 * comparing contents means comparing addresses. The fixture starts its tests with four known
 * items, and the editing test then carries one list through a chain of changes, each expectation
 * depending on the steps before it. The threaded tests reach the inner list through a lock, and
 * the last one uses a second thread to show that the lock is held until every LockList has its
 * UnlockList.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "vcl/list.h"
#include "vcl/sysutils.h"

namespace {

using vcl::TList;

// The ints are never read; only their addresses matter, so P takes 0 to 7.
int slots[8];
void* P(int i) { return &slots[i]; }

std::vector<void*> Items(const TList& list) { return list.List(); }

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Add(P(i)), i);
  }
  TList list;
};

TEST_F(ListTest, EditingOperations) {
  list.Insert(1, P(5));
  list.Insert(5, P(6));  // at Count: appends
  EXPECT_EQ(Items(list), (std::vector<void*>{P(0), P(5), P(1), P(2), P(3), P(6)}));
  // Remove returns the index the item had: P(2) stood fourth, hence 3. An item that is absent
  // gives -1.
  EXPECT_EQ(list.Remove(P(2)), 3);
  EXPECT_EQ(list.Remove(P(7)), -1);
  list.Delete(0);
  EXPECT_EQ(Items(list), (std::vector<void*>{P(5), P(1), P(3), P(6)}));
  // The target index counts after the item is taken out: without P(5) three items remain, so 3
  // puts it at the end.
  list.Move(0, 3);
  EXPECT_EQ(Items(list), (std::vector<void*>{P(1), P(3), P(6), P(5)}));
  list.Move(3, 1);
  EXPECT_EQ(Items(list), (std::vector<void*>{P(1), P(5), P(3), P(6)}));
  list.Exchange(0, 3);
  list.Put(1, nullptr);
  EXPECT_EQ(Items(list), (std::vector<void*>{P(6), nullptr, P(3), P(1)}));
  EXPECT_EQ(list.First(), P(6));
  EXPECT_EQ(list.Last(), P(1));
  EXPECT_EQ(list.IndexOf(P(3)), 2);
  list.Pack();
  EXPECT_EQ(Items(list), (std::vector<void*>{P(6), P(3), P(1)}));
  // Growing fills the new places with null; shrinking cuts from the end.
  list.SetCount(5);
  EXPECT_EQ(Items(list), (std::vector<void*>{P(6), P(3), P(1), nullptr, nullptr}));
  list.SetCount(1);
  EXPECT_EQ(Items(list), (std::vector<void*>{P(6)}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.First(), vcl::EListError);
}

TEST_F(ListTest, BadIndexRaisesAndLeavesTheListAlone) {
  const std::vector<void*> before = Items(list);
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"Get(-1)", [&] { list.Get(-1); }},
      {"Get(4)", [&] { list.Get(4); }},
      {"Put(4)", [&] { list.Put(4, P(7)); }},
      {"Insert(-1)", [&] { list.Insert(-1, P(7)); }},
      {"Insert(5)", [&] { list.Insert(5, P(7)); }},
      {"Delete(4)", [&] { list.Delete(4); }},
      {"Move(0,4)", [&] { list.Move(0, 4); }},
      {"Move(-1,0)", [&] { list.Move(-1, 0); }},
      {"Exchange(1,9)", [&] { list.Exchange(1, 9); }},
      {"Exchange(-2,1)", [&] { list.Exchange(-2, 1); }},
  };
  for (const auto& [name, op] : ops) {
    EXPECT_THROW(op(), vcl::EListError) << name;
    // Compared after each call, so an operation that changed the list before throwing is caught
    // under its own name.
    EXPECT_EQ(Items(list), before) << name;
  }
  try {
    list.Delete(7);
    FAIL();
  } catch (const vcl::EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
  EXPECT_THROW(list.SetCount(-1), vcl::EListError);
  // The list holds four items, so a capacity of 2 is refused.
  EXPECT_THROW(list.SetCapacity(2), vcl::EListError);
  EXPECT_EQ(Items(list), before);
}

TEST(List, CapacityNeverDropsItems) {
  TList list;
  list.SetCapacity(100);
  EXPECT_GE(list.Capacity(), 100);
  list.Add(P(0));
  list.SetCapacity(1);
  EXPECT_EQ(list.Capacity(), 1);
  EXPECT_EQ(list.First(), P(0));
}

TEST(ThreadList, AddIgnoresDuplicatesAndRemoveClear) {
  vcl::TThreadList threads;
  threads.Add(P(0));
  threads.Add(P(1));
  threads.Add(P(0));
  {
    vcl::TLockedList locked(threads);
    EXPECT_EQ(locked->Count(), 2);
  }
  threads.Remove(P(0));
  EXPECT_EQ(vcl::TLockedList(threads)->First(), P(1));
  threads.Clear();
  EXPECT_EQ(vcl::TLockedList(threads)->Count(), 0);
}

TEST(ThreadList, LockIsReentrantAndExcludesOtherThreads) {
  vcl::TThreadList threads;
  TList* list = threads.LockList();
  // Same thread: locking again and the locking helpers do not deadlock.
  EXPECT_EQ(threads.LockList(), list);
  threads.Add(P(0));
  // Undoes only the second LockList; the first still keeps the other thread out.
  threads.UnlockList();

  std::atomic<bool> started{false}, done{false};
  std::thread other([&] {
    started = true;
    threads.Add(P(1));  // must wait for the outer lock
    done = true;
  });
  while (!started) std::this_thread::yield();
  // Gives the other thread time to reach Add.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  EXPECT_EQ(list->Count(), 1);
  // Must come before join, since the other thread cannot finish while this lock is held.
  threads.UnlockList();
  other.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(vcl::TLockedList(threads)->Count(), 2);
}

}  // namespace
