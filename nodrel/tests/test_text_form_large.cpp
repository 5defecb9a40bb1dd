// Large texts are decoded in parts by several threads: the same trees and the same errors as a
// decoding in turn, whatever the layout of the text.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/registry.h"

namespace {

using nodrel::TNodrel;

// A tree whose text is about 12 MB: three children, the middle one with a 6 MB caption of every
// byte value.
const std::string& BigCaption() {
  static const std::string caption = [] {
    std::string bytes(6u << 20, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  }();
  return caption;
}

std::unique_ptr<TNodrel> BigTree() {
  demo::RegisterDemoClasses();
  vcl::RegisterClass(TNodrel::StaticClass());
  auto root = std::make_unique<TNodrel>();
  root->Add("first", "TTaskItem");
  root->Add(BigCaption(), "TTaskItem");
  root->Add("last", "TTaskItem")->Add("inner", "TTaskItem");
  return root;
}

// What loading the text gives: "ok" with the tree as expected, or the error's message.
std::string LoadOutcome(const std::string& text) {
  auto root = std::make_unique<TNodrel>();
  try {
    nodrel::LoadNodrelFromText(root.get(), text);
  } catch (const std::exception& e) {
    return e.what();
  }
  if (root->GetCount() != 3 || root->GetItem(1)->Caption() != BigCaption() ||
      root->GetItem(2)->GetItem(0) == nullptr || root->GetItem(2)->GetItem(0)->Caption() != "inner")
    return "another tree";
  return "ok";
}

TEST(LargeTextForm, EveryLayoutLoadsTheSameTree) {
  const auto tree = BigTree();
  const std::string lines = nodrel::SaveNodrelToText(tree.get(), true);
  ASSERT_GT(lines.size(), 12u << 20);
  const size_t middle = lines.size() / 2 + 1;
  std::string splitPair = lines;  // pairs parted by a line break, where a part may start or not
  for (size_t at : {lines.size() / 8, lines.size() / 4, middle, lines.size() / 4 * 3}) {
    while (splitPair[at] == '\r' || splitPair[at] == '\n') ++at;
    splitPair.insert(at + 1, "\r\n");
  }
  std::string oddBreaks = lines;  // line feeds alone, and lines of other lengths
  for (size_t at = 100; at < oddBreaks.size(); at += 70001) oddBreaks.insert(at, "\n\n");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"in lines", lines},
      {"on one line", nodrel::SaveNodrelToText(tree.get(), false)},
      {"with breaks before and after", "\r\n\n" + lines + "\r\n\r\n"},
      {"with text after the closing brace", lines + "zz"},
      {"with a second text after the first", lines + lines},
      {"with pairs split by breaks", splitPair},
      {"with breaks anywhere", oddBreaks},
      {"without the opening brace", lines.substr(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadOutcome(c.text), "ok") << c.name;
}

TEST(LargeTextForm, ErrorsAreThoseOfTheTextInTurn) {
  const auto tree = BigTree();
  const std::string lines = nodrel::SaveNodrelToText(tree.get(), true);
  ASSERT_GT(lines.size(), 12u << 20);
  size_t digit = lines.size() / 3 * 2;
  while (lines[digit] == '\r' || lines[digit] == '\n') ++digit;

  std::string invalid = lines;
  invalid[digit] = 'g';
  EXPECT_EQ(LoadOutcome(invalid),
            "Tree text has an invalid character at offset " + std::to_string(digit));
  std::string odd = lines;
  odd.erase(digit, 1);
  EXPECT_EQ(LoadOutcome(odd), "Tree text has an odd number of hex digits");
  EXPECT_EQ(LoadOutcome(lines.substr(0, lines.size() - 3)), "Tree text has no closing '}'");
  // A brace within ends the text there: what remains of the tree is too short.
  std::string early = lines;
  early[digit] = '}';
  early[digit + 1] = '0';
  const std::string outcome = LoadOutcome(early);
  EXPECT_NE(outcome, "ok");
  EXPECT_NE(outcome, "another tree");
}

}  // namespace
