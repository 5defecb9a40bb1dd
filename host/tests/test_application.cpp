/*
 * Checks where message boxes go: to an installed handler, whose answer is returned, or to standard
 * error when there is none. The first test changes the shared application object and must restore
 * it; the others use an instance of their own. The last one swaps handlers while other threads are
 * calling them.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vcl/application.h"
#include "vcl/sysutils.h"

namespace {

struct TShown {
  std::string text, caption;
  int flags;
};

TEST(Application, MessageBoxGoesToTheInstalledHandler) {
  std::vector<TShown> shown;
  vcl::TMessageBoxHandler previous = vcl::Application().SetMessageBoxHandler(
      [&](const std::string& text, const std::string& caption, int flags) {
        shown.push_back({text, caption, flags});
        return vcl::IDNO;
      });
  EXPECT_EQ(vcl::Application().MessageBox("Save?", "Editor", vcl::MB_YESNO), vcl::IDNO);
  vcl::Application().SetTitle("Demo");
  // ShowException takes the application title as its caption, so the title is set first.
  vcl::Application().ShowException(vcl::EListError("List index out of bounds (3)"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Save?");
  EXPECT_EQ(shown[0].caption, "Editor");
  EXPECT_EQ(shown[0].flags, vcl::MB_YESNO);
  EXPECT_EQ(shown[1].text, "List index out of bounds (3)");
  EXPECT_EQ(shown[1].caption, "Demo");
  EXPECT_EQ(shown[1].flags, vcl::MB_OK | vcl::MB_ICONERROR);
  // Other tests see the same application object, and the handler refers to the local vector, so
  // neither may outlive this test.
  vcl::Application().SetTitle("");
  vcl::Application().SetMessageBoxHandler(std::move(previous));
}

TEST(Application, DefaultWritesToStandardErrorAndAnswersOk) {
  vcl::TApplication app(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(app.MessageBox("Disk full", "Save", vcl::MB_OKCANCEL), vcl::IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Save"), std::string::npos);
  EXPECT_NE(err.find("Disk full"), std::string::npos);
  // A handler installed and then removed gives the default back.
  app.SetMessageBoxHandler([](const std::string&, const std::string&, int) { return 7; });
  // Installing a handler returns the one it replaces, so a true result shows that the lambda was
  // in place.
  EXPECT_TRUE(app.SetMessageBoxHandler(nullptr));
  testing::internal::CaptureStderr();
  EXPECT_EQ(app.MessageBox("x", "y", 0), vcl::IDOK);
  testing::internal::GetCapturedStderr();
}

TEST(Application, HandlerMayBeReplacedWhileOtherThreadsShowBoxes) {
  vcl::TApplication app(nullptr);
  // Four threads may run the handler at once, so the counter has to be atomic.
  std::atomic<int> count{0};
  auto counting = [&](const std::string&, const std::string&, int) {
    ++count;
    return vcl::IDOK;
  };
  app.SetMessageBoxHandler(counting);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) app.MessageBox("m", "c", 0);
    });
  // Each replacement does the same counting, so the total is 4 * 200 = 800 whichever copy serves a
  // call.
  for (int i = 0; i < 200; ++i) app.SetMessageBoxHandler(counting);
  // The threads use app and count by reference and must end before the total is read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(count, 800);
}

}  // namespace
