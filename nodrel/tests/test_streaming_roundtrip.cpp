// Generated trees of the demo classes, with every property kind and extreme values, come back
// unchanged through the stream form, the text form and Assign.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "demo/items.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/testing/streams.h"

namespace {

using demo::TLinkItem;
using demo::TNoteItem;
using demo::TTaskItem;
using nodrel::TNodrel;

// The view belongs to the local stream, so the bytes are copied into a string before that stream
// goes away.
std::string Save(TNodrel* node) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(node, &stream);
  return std::string(stream.View());
}

// Strings of 0, 1, 255, 256 and 300 bytes, with bytes above 0x7F and zeros.
std::string SomeString(std::mt19937& rng) {
  // 255 is the largest count that fits in one byte and 256 the first that doesn't, so both sides
  // of that limit are drawn.
  static const size_t lengths[] = {0, 1, 255, 256, 300};
  std::string s(lengths[rng() % 5], '\0');
  for (char& c : s) c = static_cast<char>(rng() % 256);
  return s;
}

// No NaN is in the table: ExpectSameTree compares with ==, which a NaN fails even against itself.
// The modulus must stay equal to the number of entries.
double SomeDouble(std::mt19937& rng) {
  static const double values[] = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min() * 12345,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  0.1,
                                  -2.5e-300};
  return values[rng() % 10];
}

// Gives the minimum, the maximum, zero or a random value, one draw choosing which. For unsigned
// types the minimum is zero too, so zero comes up in about half the calls.
template <class T>
T Extreme(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return std::numeric_limits<T>::min();
    case 1:
      return std::numeric_limits<T>::max();
    case 2:
      return 0;
    default:
      // The cast keeps the low bits of the draw: 0x12345678 becomes 0x78 as uint8_t.
      return static_cast<T>(rng());
  }
}

// The two tests are not alternatives. A task is also a note, so it gets its priority and title
// from the first block and the rest from the second; a plain TNodrel gets nothing. The order of
// the draws is part of what a seed means, so moving a line changes every generated tree.
void Fill(TNodrel* node, std::mt19937& rng) {
  if (auto* note = dynamic_cast<TNoteItem*>(node)) {
    note->SetPriority(Extreme<int32_t>(rng));
    note->SetTitle(SomeString(rng));
  }
  if (auto* task = dynamic_cast<TTaskItem*>(node)) {
    task->SetCaption(SomeString(rng));
    task->SetDone(rng() % 2 == 1);
    task->SetEstimate(SomeDouble(rng));
    // Three bits give every combination of the flags numbered 0 to 2; 5, for example, sets flags 0
    // and 2.
    task->SetFlags(demo::TTaskFlags(vcl::TSet<demo::TTaskFlag>::FromBits(rng() % 8)));
    // The count, 0 to 2, is drawn once at the start, so empty lists occur as well.
    for (int i = static_cast<int>(rng() % 3); i > 0; --i)
      static_cast<TLinkItem*>(task->GetLinks()->Add())->SetTarget(SomeString(rng));
    task->SetMarker(static_cast<char>(rng() % 256));
    task->SetProgress(Extreme<uint8_t>(rng));
    task->SetSize(Extreme<uint32_t>(rng));
    task->SetState(static_cast<demo::TTaskState>(rng() % 3));
    task->GetStyle()->SetBold(rng() % 2 == 1);
    task->GetStyle()->SetColor(Extreme<int32_t>(rng));
    for (int i = static_cast<int>(rng() % 3); i > 0; --i) task->GetTags()->Add(SomeString(rng));
    task->SetWeight(Extreme<int16_t>(rng));
  }
}

// Builds the same tree for the same seed. The root is a task because the test loads into TTaskItem
// objects and the comparison wants equal classes.
std::unique_ptr<TNodrel> Generate(unsigned seed, int nodes) {
  std::mt19937 rng(seed);
  auto root = std::make_unique<TTaskItem>();
  Fill(root.get(), rng);
  std::vector<TNodrel*> all{root.get()};
  static const char* const classes[] = {"TNodrel", "TNoteItem", "TTaskItem"};
  for (int i = 0; i < nodes; ++i) {
    // Any node made so far can be the parent, the root included, so the trees vary in both depth
    // and width. With 60 nodes the result has 61.
    TNodrel* parent = all[rng() % all.size()];
    TNodrel* child = parent->Add("", classes[rng() % 3]);
    Fill(child, rng);
    all.push_back(child);
  }
  return root;
}

// Every node's class and published values, compared through the accessors (not the bytes).
void ExpectSameTree(TNodrel* a, TNodrel* b) {
  // Pairs still to be compared wait on an explicit stack instead of in recursive calls.
  std::vector<std::pair<TNodrel*, TNodrel*>> todo{{a, b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // These two checks must stop the function: equal classes make the static_casts below valid,
    // and equal counts keep GetItem in range for both nodes.
    ASSERT_EQ(x->ClassType(), y->ClassType());
    ASSERT_EQ(x->GetCount(), y->GetCount());
    if (auto* nx = dynamic_cast<TNoteItem*>(x)) {
      auto* ny = static_cast<TNoteItem*>(y);
      EXPECT_EQ(nx->GetPriority(), ny->GetPriority());
      EXPECT_EQ(nx->GetTitle(), ny->GetTitle());
    }
    if (auto* tx = dynamic_cast<TTaskItem*>(x)) {
      auto* ty = static_cast<TTaskItem*>(y);
      EXPECT_EQ(tx->Caption(), ty->Caption());
      EXPECT_EQ(tx->GetDone(), ty->GetDone());
      const double ex = tx->GetEstimate(), ey = ty->GetEstimate();
      // 0.0 == -0.0 holds, so the sign bit is compared as well to notice a lost minus sign.
      EXPECT_TRUE(ex == ey && std::signbit(ex) == std::signbit(ey)) << ex << " vs " << ey;
      EXPECT_EQ(tx->GetFlags(), ty->GetFlags());
      ASSERT_EQ(tx->GetLinks()->Count(), ty->GetLinks()->Count());
      for (int i = 0; i < tx->GetLinks()->Count(); ++i)
        EXPECT_EQ(static_cast<TLinkItem*>(tx->GetLinks()->GetItem(i))->GetTarget(),
                  static_cast<TLinkItem*>(ty->GetLinks()->GetItem(i))->GetTarget());
      EXPECT_EQ(tx->GetMarker(), ty->GetMarker());
      EXPECT_EQ(tx->GetProgress(), ty->GetProgress());
      EXPECT_EQ(tx->GetSize(), ty->GetSize());
      EXPECT_EQ(tx->GetState(), ty->GetState());
      EXPECT_EQ(tx->GetStyle()->GetBold(), ty->GetStyle()->GetBold());
      EXPECT_EQ(tx->GetStyle()->GetColor(), ty->GetStyle()->GetColor());
      EXPECT_TRUE(tx->GetTags()->Equals(*ty->GetTags()));
      EXPECT_EQ(tx->GetWeight(), ty->GetWeight());
    }
    for (int i = 0; i < x->GetCount(); ++i) todo.emplace_back(x->GetItem(i), y->GetItem(i));
  }
}

TEST(StreamingRoundTrip, GeneratedTreesThroughEveryForm) {
  demo::RegisterDemoClasses();
  // Generate also adds plain TNodrel nodes by class name, so the base class is registered before
  // the first tree is built.
  vcl::RegisterClass(TNodrel::StaticClass());
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    auto tree = Generate(seed, 60);
    const std::string bytes = Save(tree.get());

    TTaskItem fromStream;
    vcl::TReadOnlyStream pipe(bytes, 97);
    nodrel::ReadCollectionFromStream(&fromStream, &pipe);
    ExpectSameTree(tree.get(), &fromStream);

    TTaskItem fromText;
    // Even seeds save the text in lines, odd seeds on one line, so both layouts are loaded.
    nodrel::LoadNodrelFromText(&fromText, nodrel::SaveNodrelToText(tree.get(), seed % 2 == 0));
    ExpectSameTree(tree.get(), &fromText);

    TTaskItem copy;
    copy.Assign(tree.get());
    ExpectSameTree(tree.get(), &copy);
    // Saving the copy again also covers whatever the stream form holds that ExpectSameTree doesn't
    // look at, such as the caption of a node that isn't a task.
    EXPECT_EQ(Save(&copy), bytes);
  }
}

}  // namespace
