// TCompactString: short text in place, long text on the heap, and changes that read the old
// text (self-assignment of a part) across both forms.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vcl/compactstring.h"

namespace {

using vcl::TCompactString;

// Every in-place length and those just past it, each byte different (so that a byte copied to
// the wrong place shows), a NUL byte, and a long text.
const std::vector<std::string> kTexts = [] {
  std::vector<std::string> texts;
  for (size_t n = 0; n <= 17; ++n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i);
    texts.push_back(text);
  }
  texts.emplace_back("a\0b", 3);
  texts.emplace_back(1000, 'z');
  return texts;
}();

TEST(CompactString, HoldsEveryLengthAndChangesBetweenForms) {
  static_assert(sizeof(TCompactString) == 16);
  for (const std::string& from : kTexts) {
    for (const std::string& to : kTexts) {
      SCOPED_TRACE(std::to_string(from.size()) + " -> " + std::to_string(to.size()));
      TCompactString s(from);
      EXPECT_EQ(s.View(), from);
      const TCompactString copy(s);
      s.Assign(to);
      EXPECT_EQ(s.View(), to);
      EXPECT_EQ(copy.View(), from);  // the copy owns its text
      TCompactString moved(std::move(s));
      EXPECT_EQ(moved.View(), to);
      EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): a moved-from string is empty
      moved = copy;
      EXPECT_EQ(moved.Str(), from);
    }
  }
}

TEST(CompactString, AssignsAPartOfItsOwnText) {
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text.size());
    TCompactString s(text);
    s.Assign(s.View().substr(text.size() / 2));
    EXPECT_EQ(s.View(), text.substr(text.size() / 2));
  }
  TCompactString s(std::string(40, 'q') + "tail");
  s.Assign(s.View().substr(40));  // from the heap into place
  EXPECT_EQ(s.View(), "tail");
}

}  // namespace
