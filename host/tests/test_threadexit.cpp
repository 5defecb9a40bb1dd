// Clean-ups at a thread's end: run in reverse order when the thread ends, refused once the
// thread's slots are used up.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vcl/threadexit.h"

namespace {

TEST(AtThreadExit, RunsInReverseOrderWhenTheThreadEnds) {
  std::vector<int> ran;
  auto record = [](void* arg) { static_cast<std::vector<int>*>(arg)->push_back(1); };
  auto recordTwo = [](void* arg) { static_cast<std::vector<int>*>(arg)->push_back(2); };
  int accepted = 0;
  std::thread([&] {
    accepted += vcl::AtThreadExit(record, &ran);
    accepted += vcl::AtThreadExit(recordTwo, &ran);
    EXPECT_TRUE(ran.empty());
  }).join();
  EXPECT_EQ(accepted, 2);
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST(AtThreadExit, RefusedWhenTheSlotsAreUsedUp) {
  int ran = 0, accepted = 0;
  std::thread([&] {
    while (vcl::AtThreadExit([](void* arg) { ++*static_cast<int*>(arg); }, &ran) && accepted < 100)
      ++accepted;
  }).join();
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 100);
  EXPECT_EQ(ran, accepted);  // each accepted clean-up ran once, and only those
}

}  // namespace
