// The JSON text made in pieces by several threads is the text made in one piece, wherever the
// pieces fall; and the pieces of any text go out whole, in order, with the first failure raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "demo/items.h"
#include "forms.h"
#include "nodrel/node.h"
#include "ordered_pieces.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

using demo::TTaskItem;

class JsonPieces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo::RegisterDemoClasses();
    vcl::RegisterClass(nodrel::TNodrel::StaticClass());
  }
};

std::string Json(nodrel::TNodrel* root, size_t nodesPerPiece, size_t workers) {
  vcl::TMemoryStream out;
  nodreltool::WriteJson(root, out, nodesPerPiece, workers);
  return std::string(out.View());
}

TTaskItem* AddTask(nodrel::TNodrel* parent, int n) {
  auto* task = static_cast<TTaskItem*>(parent->Add("task " + std::to_string(n), "TTaskItem"));
  task->SetEstimate(n * 0.5);
  if (n % 3 == 0) task->GetTags()->Add("tag \"" + std::to_string(n) + "\"");
  return task;
}

// Trees whose pieces start at every kind of place: under the root, deep in a chain past the
// indentation's limit, on a first child and on a later one, after a subtree that closes many
// levels at once.
std::unique_ptr<nodrel::TNodrel> Shaped(const std::string& shape) {
  auto root = std::make_unique<nodrel::TNodrel>();
  int n = 0;
  if (shape == "chain") {
    nodrel::TNodrel* at = root.get();
    for (int i = 0; i < 60; ++i) at = AddTask(at, n++);
  } else if (shape == "wide") {
    for (int i = 0; i < 50; ++i) AddTask(root.get(), n++);
  } else {  // mixed: chains of several depths between leaves, at several levels
    for (int i = 0; i < 6; ++i) {
      nodrel::TNodrel* at = AddTask(root.get(), n++);
      for (int d = 0; d < i * 9; ++d) {
        at = AddTask(at, n++);
        if (d % 4 == 0) AddTask(at, n++);
      }
    }
    AddTask(root.get(), n++);
  }
  return root;
}

TEST_F(JsonPieces, PiecesWriteTheTextOfOnePieceWhereverTheyFall) {
  for (const std::string shape : {"chain", "wide", "mixed"}) {
    const auto root = Shaped(shape);
    const std::string whole = Json(root.get(), 1u << 20, 0);
    ASSERT_EQ(whole.substr(0, 2), "{\n");
    for (const size_t nodesPerPiece : {1u, 2u, 3u, 7u, 64u}) {
      for (const size_t workers : {0u, 1u, 3u}) {
        SCOPED_TRACE(shape + ", " + std::to_string(nodesPerPiece) + " nodes a piece, " +
                     std::to_string(workers) + " workers");
        EXPECT_EQ(Json(root.get(), nodesPerPiece, workers), whole);
      }
    }
  }
}

TEST_F(JsonPieces, ASubtreeIsWrittenWithoutItsSiblings) {
  const auto root = Shaped("mixed");
  nodrel::TNodrel* inner = root->GetItem(3);
  ASSERT_NE(inner->GetNextSibling(), nullptr);
  size_t nodes = 0;
  for (const nodrel::TNodrel* n = inner; n != inner->GetNextSibling(); n = n->GetNext()) ++nodes;
  const std::string whole = Json(inner, 1u << 20, 0);
  size_t objects = 0;
  for (size_t at = whole.find("\"class\""); at != std::string::npos;
       at = whole.find("\"class\"", at + 1))
    ++objects;
  EXPECT_EQ(objects, nodes);
  EXPECT_EQ(whole.substr(whole.size() - 2), "}\n");
  for (const size_t nodesPerPiece : {1u, 4u}) EXPECT_EQ(Json(inner, nodesPerPiece, 3), whole);
}

TEST_F(JsonPieces, TheFirstFailureInTreeOrderIsRaised) {
  const auto root = Shaped("wide");
  static_cast<TTaskItem*>(root->GetItem(20))->SetEstimate(std::numeric_limits<double>::quiet_NaN());
  static_cast<TTaskItem*>(root->GetItem(40))->SetEstimate(std::numeric_limits<double>::infinity());
  std::string sequential;
  try {
    Json(root.get(), 1u << 20, 0);
  } catch (const nodreltool::TBadInput& e) {
    sequential = e.what();
  }
  ASSERT_NE(sequential.find("Estimate"), std::string::npos) << sequential;
  for (int run = 0; run < 20; ++run) {
    try {
      Json(root.get(), 1, 3);
      ADD_FAILURE() << "no failure raised";
    } catch (const nodreltool::TBadInput& e) {
      EXPECT_EQ(e.what(), sequential);
    }
  }
}

// A text of a megabyte or more is compacted on a thread ahead of the parser: the same tree,
// and the same errors, as a small one read on the parser's thread.
TEST_F(JsonPieces, ALargeTextReadsAsASmallOne) {
  auto root = std::make_unique<nodrel::TNodrel>();
  for (int g = 0; g < 80; ++g) {
    nodrel::TNodrel* group = AddTask(root.get(), g);
    for (int i = 0; i < 150; ++i) AddTask(group, g * 150 + i);
  }
  const std::string text = Json(root.get(), 1024, 3);
  ASSERT_GT(text.size(), size_t{6} << 20);  // several of the compacting thread's blocks
  const auto read = nodreltool::ReadJson(text, "TNodrel");
  EXPECT_EQ(Json(read.get(), 1024, 3), text);

  // A value refused far into the text, and a syntax error there (read again from the text as
  // it is, for its line and column).
  std::string refused = text;
  const size_t at = refused.rfind("\"class\": \"TTaskItem\"");
  refused.replace(at, 21, "\"class\": \"TNoSuchOne\"");
  EXPECT_THROW(
      {
        try {
          nodreltool::ReadJson(refused, "TNodrel");
        } catch (const std::exception& e) {
          EXPECT_NE(std::string(e.what()).find("TNoSuchOne"), std::string::npos) << e.what();
          throw;
        }
      },
      std::exception);
  const auto comma = static_cast<std::ptrdiff_t>(text.size() - 10);
  std::string broken = text;
  broken.insert(static_cast<size_t>(comma), ",");
  std::string message;
  try {
    nodreltool::ReadJson(broken, "TNodrel");
  } catch (const std::exception& e) {
    message = e.what();
  }
  const auto line = 1 + std::count(text.begin(), text.begin() + comma, '\n');
  EXPECT_NE(message.find("at line " + std::to_string(line) + ","), std::string::npos) << message;
}

// Pieces made at uneven speeds by several workers: written whole, in order, never more than
// the window held at once; a failing piece is raised after every piece before it is written.
TEST(OrderedPieces, PiecesGoOutInOrderWithinTheWindow) {
  for (const size_t workers : {0u, 1u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    constexpr size_t kPieces = 200;
    constexpr size_t kWindow = 3;
    std::atomic<int> held{0};
    std::atomic<int> mostHeld{0};
    std::vector<std::string> written;
    nodreltool::MakeAndWriteInOrder(
        {workers, kWindow},
        [&](size_t i, std::string& text) {
          if (i >= kPieces) return false;
          const int now = ++held;
          for (int most = mostHeld; now > most && !mostHeld.compare_exchange_weak(most, now);) {
          }
          if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          EXPECT_TRUE(text.empty());
          text = "piece " + std::to_string(i);
          return true;
        },
        [&](std::string& text) {
          written.push_back(text);
          --held;
        });
    ASSERT_EQ(written.size(), kPieces);
    for (size_t i = 0; i < kPieces; ++i) EXPECT_EQ(written[i], "piece " + std::to_string(i));
    EXPECT_LE(mostHeld, static_cast<int>(kWindow));
  }
}

TEST(OrderedPieces, AFailureStopsTheTextAfterThePiecesBeforeIt) {
  for (const size_t workers : {0u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    std::vector<std::string> written;
    std::atomic<size_t> highestMade{0};
    auto run = [&](size_t failing, bool inWrite) {
      written.clear();
      highestMade = 0;
      nodreltool::MakeAndWriteInOrder(
          {workers, 4},
          [&](size_t i, std::string& text) {
            if (i >= 1000) return false;
            for (size_t h = highestMade; i > h && !highestMade.compare_exchange_weak(h, i);) {
            }
            if (!inWrite && i >= failing) throw std::runtime_error("piece " + std::to_string(i));
            text = std::to_string(i);
            return true;
          },
          [&](std::string& text) {
            if (inWrite && text == std::to_string(failing)) throw std::runtime_error("write");
            written.push_back(text);
          });
    };
    EXPECT_THROW(run(50, false), std::runtime_error);
    try {
      run(50, false);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "piece 50");  // the first in order, whichever failed first
    }
    EXPECT_EQ(written.size(), 50u);
    EXPECT_THROW(run(30, true), std::runtime_error);
    EXPECT_EQ(written.size(), 30u);
    EXPECT_LT(highestMade, 30u + 4u);  // nothing made past the window
  }
}

}  // namespace
