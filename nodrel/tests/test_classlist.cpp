// The item class list, its lock across threads, and the start-up and shut-down of the unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include "nodrel/classlist.h"
#include "nodrel/levels.h"
#include "nodrel/node.h"
#include "vcl/application.h"
#include "vcl/component.h"
#include "vcl/registry.h"

namespace fake {
// Another class that calls itself TNodrel.
class TNodrel : public vcl::TPersistent {
  VCL_CLASS(TNodrel, vcl::TPersistent)
};
}  // namespace fake

VCL_PUBLISHED(fake::TNodrel)

namespace nodrel {
namespace {

using Classes = std::vector<vcl::TClass>;

Classes Listed() {
  vcl::TList* list = LockNodrelClassList();
  Classes out;
  for (int i = 0; i < list->Count(); ++i) out.push_back(ClassAt(*list, i));
  UnLockNodrelClassList();
  return out;
}

// Captures message boxes for the lifetime of the object.
struct TCapturedBoxes {
  struct Box {
    std::string text, caption;
    int flags;
  };
  std::vector<Box> boxes;
  vcl::TMessageBoxHandler previous;
  TCapturedBoxes() {
    previous = vcl::Application().SetMessageBoxHandler(
        [this](const std::string& text, const std::string& caption, int flags) {
          boxes.push_back({text, caption, flags});
          return vcl::IDOK;
        });
  }
  ~TCapturedBoxes() { vcl::Application().SetMessageBoxHandler(previous); }
};

// Runs the unit for one test (nested inside any start-up made elsewhere in the process).
class ClassList : public ::testing::Test {
 protected:
  void SetUp() override {
    initialization();
    for (vcl::TClass listed : Listed()) UnRegisterNodrelClass(listed);
  }
  void TearDown() override { Finalization(); }
  TCapturedBoxes quiet;
  const vcl::TClass a = TNodrel::StaticClass();
  const vcl::TClass b = TLevels::StaticClass();
  const vcl::TClass c = vcl::TPersistent::StaticClass();
};

TEST_F(ClassList, RegistrationKeepsOrderAndSkipsDuplicatesAndNull) {
  RegisterNodrelClass(a);
  RegisterNodrelClass(b);
  RegisterNodrelClass(a);
  RegisterNodrelClass(nullptr);
  EXPECT_EQ(Listed(), (Classes{a, b}));

  const vcl::TClass array[] = {c, nullptr, b, c};
  RegisterNodrelClasses(array, 3);
  EXPECT_EQ(Listed(), (Classes{a, b, c}));
  RegisterNodrelClasses(array, -1);
  EXPECT_EQ(Listed(), (Classes{a, b, c}));
}

TEST_F(ClassList, SpanOverloadsTakeEveryClassInOrder) {
  const vcl::TClass all[] = {c, nullptr, a, c};
  RegisterNodrelClasses(std::span(all));
  EXPECT_EQ(Listed(), (Classes{c, a}));
  UnRegisterNodrelClasses(std::span(all).first(1));
  EXPECT_EQ(Listed(), (Classes{a}));
  RegisterNodrelClasses(std::span<const vcl::TClass>());
  EXPECT_EQ(Listed(), (Classes{a}));
}

TEST_F(ClassList, UnregisteringClosesTheGapAndReRegisteringAppends) {
  const vcl::TClass all[] = {a, b, c};
  RegisterNodrelClasses(all, 2);
  UnRegisterNodrelClass(vcl::TComponent::StaticClass());  // not listed
  UnRegisterNodrelClass(nullptr);
  EXPECT_EQ(Listed(), (Classes{a, b, c}));
  UnRegisterNodrelClass(a);
  RegisterNodrelClass(a);
  EXPECT_EQ(Listed(), (Classes{b, c, a}));
  const vcl::TClass some[] = {c, b};
  UnRegisterNodrelClasses(some, 1);
  EXPECT_EQ(Listed(), (Classes{a}));
  UnRegisterNodrelClasses(some, -1);
  EXPECT_EQ(Listed(), (Classes{a}));
}

TEST_F(ClassList, TheLockIsReentrantForItsHolder) {
  vcl::TList* list = LockNodrelClassList();
  RegisterNodrelClass(a);  // same thread: completes at once
  EXPECT_EQ(list->Count(), 1);
  UnLockNodrelClassList();
}

TEST(ClassListUnit, StartUpAndShutDownAreCounted) {
  if (IsUnitRunning()) GTEST_SKIP() << "the unit was started elsewhere in this process";
  TCapturedBoxes boxes;
  Finalization();  // without a start-up: nothing, and the next start-up still starts the unit
  initialization();
  EXPECT_TRUE(IsUnitRunning());
  initialization();
  RegisterNodrelClass(TNodrel::StaticClass());
  Finalization();
  EXPECT_TRUE(IsUnitRunning());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Listed(), Classes{TNodrel::StaticClass()});
  Finalization();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_FALSE(IsUnitRunning());
  EXPECT_THROW(Listed(), ENodrelError);
  EXPECT_THROW(RegisterNodrelClass(TNodrel::StaticClass()), ENodrelError);
  EXPECT_EQ(vcl::GetClass("TNodrel"), TNodrel::StaticClass());  // stays registered

  // The notice: caption, then three lines joined by CR LF, with flags 64.
  const TCapturedBoxes::Box box = boxes.boxes[0];  // a copy: more boxes follow
  EXPECT_EQ(box.flags, 64);
  EXPECT_EQ(box.caption.size(), 21u);
  const size_t first = box.text.find("\r\n");
  const size_t second = box.text.find("\r\n", first + 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(box.text.find("\r\n", second + 2), std::string::npos);
  EXPECT_EQ(first, 15u);
  EXPECT_EQ(second - first - 2, 34u);
  EXPECT_EQ(box.text.size() - second - 2, 50u);
  EXPECT_EQ(box.text.find('\0'), std::string::npos);

  // A new load starts with a new, empty list and shows the notice again at its end.
  initialization();
  EXPECT_TRUE(Listed().empty());
  Finalization();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, box.text);
  EXPECT_EQ(boxes.boxes[1].caption, box.caption);
}

TEST(ClassListUnit, StartUpKeepsAClassAlreadyRegisteredUnderTheName) {
  if (IsUnitRunning()) GTEST_SKIP() << "the unit was started elsewhere in this process";
  TCapturedBoxes boxes;
  vcl::UnRegisterClass(TNodrel::StaticClass());
  vcl::RegisterClass(fake::TNodrel::StaticClass());
  initialization();
  EXPECT_EQ(vcl::GetClass("TNodrel"), fake::TNodrel::StaticClass());
  EXPECT_TRUE(Listed().empty());
  Finalization();
  vcl::UnRegisterClass(fake::TNodrel::StaticClass());
  initialization();
  EXPECT_EQ(vcl::GetClass("TNodrel"), TNodrel::StaticClass());
  Finalization();
}

// ---- Several threads at once (CI runs this suite under ThreadSanitizer).

class ClassListThreads : public ClassList {};

TEST_F(ClassListThreads, AnotherThreadWaitsForTheHolder) {
  vcl::TList* list = LockNodrelClassList();
  std::atomic<bool> done{false};
  std::thread other([&] {
    RegisterNodrelClass(a);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(list->Count(), 0);
  // A null class does not take the lock, so it does not wait either.
  std::async(std::launch::async, [] { RegisterNodrelClass(nullptr); }).get();
  UnLockNodrelClassList();
  other.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(Listed(), Classes{a});
}

// The scale of the contention test, from the environment: CI runs it under ThreadSanitizer at
// NODREL_CLASSLIST_THREADS=16, NODREL_CLASSLIST_OPERATIONS=100000 (operations per thread); the
// default suite keeps it small. Unset: fallback; not a count from 1 to 10^7: 0.
int ScaleFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 1 && value <= 10'000'000 ? static_cast<int>(value) : 0;
}

// Every thread registers, unregisters and, holding the lock, reads the list and registers again.
// While a thread holds the lock the list changes only by what that thread does.
TEST_F(ClassListThreads, RegistrationsAndReadersHoldingTheLock) {
  const int threads = ScaleFromEnvironment("NODREL_CLASSLIST_THREADS", 4);
  const int operations = ScaleFromEnvironment("NODREL_CLASSLIST_OPERATIONS", 2000);
  ASSERT_GT(threads, 0) << "NODREL_CLASSLIST_THREADS is not a count";
  ASSERT_GT(operations, 0) << "NODREL_CLASSLIST_OPERATIONS is not a count";
  const vcl::TClass pool[] = {
      TNodrel::StaticClass(),          TLevels::StaticClass(),
      vcl::TPersistent::StaticClass(), vcl::TObject::StaticClass(),
      vcl::TComponent::StaticClass(),  vcl::TList::StaticClass(),
      vcl::TThreadList::StaticClass(), fake::TNodrel::StaticClass(),
  };
  constexpr int kPool = 8;
  std::atomic<int> badReads{0};
  std::atomic<int> changedUnderLock{0};
  // Reads the list under the lock: no null, no class twice, at most the pool.
  auto readHeld = [&](vcl::TList* list) {
    Classes seen;
    for (int i = 0; i < list->Count(); ++i) seen.push_back(ClassAt(*list, i));
    Classes sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    if (seen.size() > kPool || std::find(seen.begin(), seen.end(), nullptr) != seen.end() ||
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
      ++badReads;
    return seen;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int round = 0; round < operations; ++round) {
        const vcl::TClass cls = pool[(t + round) % kPool];
        switch (round % 5) {
          case 0: {  // hold the lock, read, register on the holding thread, read again
            vcl::TList* list = LockNodrelClassList();
            Classes before = readHeld(list);
            RegisterNodrelClass(cls);
            if (std::find(before.begin(), before.end(), cls) == before.end()) before.push_back(cls);
            if (readHeld(list) != before) ++changedUnderLock;
            UnLockNodrelClassList();
            break;
          }
          case 2:
            UnRegisterNodrelClass(cls);
            break;
          case 4:  // three or two classes at once (the second argument is the last index)
            if (round % 10 == 4)
              RegisterNodrelClasses(pool + (t + round) % (kPool - 2), 2);
            else
              UnRegisterNodrelClasses(pool + (t + round) % (kPool - 2), 1);
            break;
          default:
            RegisterNodrelClass(cls);
        }
      }
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(changedUnderLock.load(), 0);
  const Classes listed = Listed();
  EXPECT_EQ(std::set<vcl::TClass>(listed.begin(), listed.end()).size(), listed.size());
  EXPECT_LE(listed.size(), static_cast<size_t>(kPool));
}

}  // namespace
}  // namespace nodrel
