// The item class list, its lock across threads, and the start-up and shut-down of the unit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
  initialization();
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

TEST_F(ClassListThreads, RegistrationsAndAReaderHoldingTheLock) {
  const vcl::TClass pool[] = {
      TNodrel::StaticClass(),          TLevels::StaticClass(),
      vcl::TPersistent::StaticClass(), vcl::TObject::StaticClass(),
      vcl::TComponent::StaticClass(),  vcl::TList::StaticClass(),
      vcl::TThreadList::StaticClass(), fake::TNodrel::StaticClass(),
  };
  constexpr int kPool = 8;
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!stop) {
      vcl::TList* list = LockNodrelClassList();
      std::set<vcl::TClass> seen;
      for (int i = 0; i < list->Count(); ++i) {
        vcl::TClass cls = ClassAt(*list, i);
        if (cls == nullptr || !seen.insert(cls).second) ++badReads;
      }
      RegisterNodrelClass(pool[0]);  // nested, on the holding thread
      UnLockNodrelClassList();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        const vcl::TClass cls = pool[(t + round) % kPool];
        if (round % 3 == 2)
          UnRegisterNodrelClass(cls);
        else if (round % 7 == 0)
          RegisterNodrelClasses(pool, kPool - 1);
        else
          RegisterNodrelClass(cls);
      }
    });
  for (std::thread& w : writers) w.join();
  stop = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
  const Classes listed = Listed();
  EXPECT_EQ(std::set<vcl::TClass>(listed.begin(), listed.end()).size(), listed.size());
  EXPECT_LE(listed.size(), static_cast<size_t>(kPool));
}

}  // namespace
}  // namespace nodrel
