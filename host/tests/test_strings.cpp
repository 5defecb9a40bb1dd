/*
 * Checks the string list from its text form to its files: splitting and joining lines, index
 * errors, sorting, change events, and loading and saving. Most tests build a list with Make, act
 * on it and compare a snapshot taken by Lines. The heap test installs a counting allocator for
 * list blocks; that setting is accepted once and stays for the rest of the process, but it affects
 * only lists that ask for it. The file tests use a temporary directory from their fixture and look
 * for two things after a save: the target's bytes and any stray files beside it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "vcl/stream.h"
#include "vcl/strings.h"
#include "vcl/sysutils.h"
#include "vcl/testing/streams.h"

namespace {

namespace fs = std::filesystem;
using vcl::TStringList;

// Takes a copy through the base class, so the result stays comparable after the list changes.
std::vector<std::string> Lines(const vcl::TStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

// The lines come as C strings, so a line with an embedded NUL can't be made here; the list starts
// unsorted.
std::unique_ptr<TStringList> Make(std::initializer_list<const char*> lines) {
  auto list = std::make_unique<TStringList>();
  for (const char* line : lines) list->Add(line);
  return list;
}

TEST(EscapeForMessage, ControlBytesEscapedLongTextCutInTheMiddle) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\r\nbreak\ttab\x1b\x7f", "line\\x0D\\x0Abreak\\x09tab\\x1B\\x7F"},
      {"caf\xc3\xa9 'q' \\", "caf\xc3\xa9 'q' \\"},  // other bytes kept as they are
      {std::string(300, 'x'), std::string(300, 'x')},
      {std::string(150, 'a') + "\n" + std::string(150, 'b'),
       std::string(140, 'a') + " ... " + std::string(140, 'b')},
  };
  // QuoteInput leaves 300 bytes whole but cuts 301: it keeps 140 from each end around " ... ", and
  // the line break in the middle disappears with the cut.
  for (const auto& [in, out] : cases) EXPECT_EQ(vcl::QuoteInput(in), out) << in;
  // The limit counts input bytes before escaping. With 400 it keeps 200 - 10 = 190 from each end,
  // and each line break becomes four characters, so 190 * 4 * 2 + 5 = 1525.
  EXPECT_EQ(vcl::EscapeForMessage(std::string(401, '\n'), 400).size(), 190u * 4 * 2 + 5);
}

// Counts the blocks it holds; the host tests' list block heap.
std::atomic<int> heapBlocks{0};
// Counts only after the allocation succeeded, so a throwing operator new leaves the balance right.
void* CountedAllocate(std::size_t size) {
  void* block = ::operator new(size);
  ++heapBlocks;
  return block;
}
void CountedRelease(void* block) noexcept {
  --heapBlocks;
  ::operator delete(block);
}
// Has static storage because the heap stays installed after the test that sets it has ended.
const vcl::TListBlockHeap kCountedHeap{&CountedAllocate, &CountedRelease};

TEST(StringList, LinesTakeTheListBlockHeapOnlyWhenAsked) {
  // The static keeps the first answer. When tests are repeated in one process, a second call would
  // return false and fail the assertion.
  static const bool set = vcl::SetListBlockHeap(&kCountedHeap);
  ASSERT_TRUE(set);
  const vcl::TListBlockHeap other{&CountedAllocate, &CountedRelease};
  // Refusal matters for lifetime as well: this heap is a local and ends with the test.
  EXPECT_FALSE(vcl::SetListBlockHeap(&other));  // the first heap stays
  EXPECT_FALSE(vcl::SetListBlockHeap(nullptr));

  TStringList plain;
  plain.Add("a");
  EXPECT_EQ(heapBlocks, 0);
  {
    TStringList held;
    held.Add("from operator new");
    held.SetUseListBlockHeap(true);
    EXPECT_EQ(heapBlocks, 0);  // the block stays until it grows
    for (int i = 0; i < 100; ++i) held.Add(std::to_string(i));
    // A hundred additions make the list outgrow its block several times, yet one block is counted.
    // A block not released on growth would raise the number.
    EXPECT_EQ(heapBlocks, 1);  // every growth gave the last block back
    // Compares by bytes, which puts "0" ahead of the other numbers and of the text line. The count
    // must still be 1 afterwards, whatever memory the sort used on the way.
    held.CustomSort([](TStringList* list, int a, int b) {
      return list->At(a) < list->At(b) ? -1 : list->At(a) > list->At(b) ? 1 : 0;
    });
    EXPECT_EQ(heapBlocks, 1);
    EXPECT_EQ(held.At(0), "0");
    EXPECT_EQ(held.GetCount(), 101);
    held.SetUseListBlockHeap(false);
    // Switching the option off affects later blocks only. The held block must still go through
    // CountedRelease, or the count would stay at 1 and the memory would reach the wrong heap.
    held.Clear();  // a block goes back to where it came from
    EXPECT_EQ(heapBlocks, 0);
    held.SetUseListBlockHeap(true);
    held.Add("again");
    EXPECT_EQ(heapBlocks, 1);
  }
  EXPECT_EQ(heapBlocks, 0);
}

TEST(StringList, SetTextSplitsAtEveryLineBreakKind) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    V lines;
  };
  // A break ends a line rather than separating two, so "\n\n" gives two empty lines, while text
  // after the last break still counts as a line. CR LF is one break only in that order.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},  // a trailing break adds no empty line
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\r\rb", {"a", "", "b"}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},  // NUL is data
  };
  for (const Case& c : cases) {
    TStringList list;
    // The earlier line proves that SetText replaces the contents and doesn't append to them.
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(StringList, GetTextEndsEveryLineWithCrLf) {
  EXPECT_EQ(Make({})->GetText(), "");
  EXPECT_EQ(Make({"a", "", "b"})->GetText(), "a\r\n\r\nb\r\n");
  // One empty line and no lines stay distinct: "\r\n" against "". SetText turns "\r\n" back into
  // one empty line, so the difference survives a round trip.
  EXPECT_EQ(Make({""})->GetText(), "\r\n");
}

TEST(StringList, IndexErrorsLeaveTheListAlone) {
  auto owned = Make({"a", "b"});
  TStringList& list = *owned;
  // Exchange and Move pair a valid index with a bad one, so both must be checked before anything
  // is moved. The lambdas refer to the list, which is compared after each call so that a failure
  // names the operation that caused it.
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"Get", [&] { list.Get(2); }},
      {"Put", [&] { list.Put(-1, "x"); }},
      {"GetObject", [&] { list.GetObject(2); }},
      {"PutObject", [&] { list.PutObject(2, nullptr); }},
      {"Insert", [&] { list.Insert(3, "x"); }},
      {"Delete", [&] { list.Delete(2); }},
      {"Exchange", [&] { list.Exchange(0, 2); }},
      {"Move", [&] { list.Move(0, 2); }},
      {"MoveFrom", [&] { list.Move(-1, 0); }},
  };
  for (const auto& [name, op] : ops) {
    EXPECT_THROW(op(), vcl::EListError) << name;
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"})) << name;
  }
}

TEST(StringList, EditingKeepsObjectsWithTheirLines) {
  TStringList list;
  // The list holds bare pointers to objects on the stack, so it must not delete them.
  vcl::TObject o1, o2;
  list.AddObject("one", &o1);
  list.Add("two");
  list.InsertObject(0, "zero", &o2);
  list.Exchange(0, 2);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"two", "one", "zero"}));
  EXPECT_EQ(list.GetObject(1), &o1);
  EXPECT_EQ(list.GetObject(2), &o2);
  // Move takes the line out and inserts it again, shifting the others: two, one, zero becomes
  // zero, two, one. An exchange of the same indices would have given zero, one, two.
  list.Move(2, 0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"zero", "two", "one"}));
  EXPECT_EQ(list.GetObject(0), &o2);
  EXPECT_EQ(list.IndexOfObject(&o1), 2);
  EXPECT_EQ(list.IndexOf("TWO"), 1);  // case-insensitive by default
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("TWO"), -1);
  list.Put(1, "2");
  list.Delete(0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"2", "one"}));
}

TEST(StringList, SortedListFindsAndAppliesDuplicates) {
  auto owned = Make({"pear", "Apple", "fig"});
  TStringList& list = *owned;
  // Turning sorting on reorders the existing lines at once, and from then on Add picks the place
  // and returns it.
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Apple", "fig", "pear"}));
  EXPECT_EQ(list.Add("banana"), 1);
  int index = -1;
  EXPECT_TRUE(list.Find("APPLE", index));
  EXPECT_EQ(index, 0);
  // On a miss the index still carries meaning: "grape" belongs after "fig" at 2, so it gets 3, the
  // place now held by "pear".
  EXPECT_FALSE(list.Find("grape", index));
  EXPECT_EQ(index, 3);  // where it would go

  EXPECT_EQ(list.Add("FIG"), 2);  // dupIgnore: the existing index, nothing added
  EXPECT_EQ(list.Count(), 4);
  list.SetDuplicates(vcl::dupAccept);
  list.Add("FIG");
  EXPECT_EQ(list.Count(), 5);
  // The stricter rule applies to additions only; the duplicate accepted just before stays. The
  // refused line must not change the count.
  list.SetDuplicates(vcl::dupError);
  EXPECT_THROW(list.Add("fig"), vcl::EStringListError);
  EXPECT_EQ(list.Count(), 5);

  // Positional edits would break the order.
  EXPECT_THROW(list.Insert(0, "z"), vcl::EStringListError);
  EXPECT_THROW(list.Put(0, "z"), vcl::EStringListError);
  EXPECT_THROW(list.Move(0, 1), vcl::EStringListError);
  EXPECT_EQ(list.Get(0), "Apple");

  list.SetCaseSensitive(true);  // re-sorts by byte
  EXPECT_EQ(list.Get(0), "Apple");
  // Ignoring case, "banana" was second. By byte value capitals precede small letters, so "FIG"
  // moves ahead of it.
  EXPECT_EQ(list.Get(1), "FIG");
}

TEST(StringList, CustomSortIsStableAndSeesTheUnsortedList) {
  auto owned = Make({"bb", "a", "cc", "d"});
  TStringList& list = *owned;
  // The comparison receives indices and looks the lines up in the list, which works only while the
  // lines keep their original places during the sort. Sizes are cast to int because an unsigned
  // difference would wrap instead of going negative.
  list.CustomSort([](TStringList* l, int i, int j) {
    return static_cast<int>(l->At(i).size()) - static_cast<int>(l->At(j).size());
  });
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "d", "bb", "cc"}));
}

TEST(StringList, ChangeEventsAreBatchedByUpdates) {
  TStringList list;
  std::string log;
  // Each '[' marks a notice before a change and each ']' one after, so the log shows both number
  // and order.
  list.OnChanging = [&](vcl::TObject* sender) {
    EXPECT_EQ(sender, &list);
    log += '[';
  };
  list.OnChange = [&](vcl::TObject*) { log += ']'; };
  list.Add("a");
  list.Delete(0);
  EXPECT_EQ(log, "[][]");
  log.clear();
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("a");
  list.Add("b");
  list.EndUpdate();
  // Two additions inside nested updates have produced one opening notice so far. The closing one
  // waits for the EndUpdate that matches the outermost BeginUpdate.
  EXPECT_EQ(log, "[");
  list.EndUpdate();
  EXPECT_EQ(log, "[]");
  log.clear();
  list.SetText("x\ny\nz");  // one batch
  EXPECT_EQ(log, "[]");
  list.EndUpdate();  // unbalanced: ignored
  // The extra call must not push the counter to -1, which would throw off the next BeginUpdate.
  EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(StringList, AssignCopiesLinesAndObjectsAndEqualsComparesLines) {
  vcl::TObject o;
  TStringList a;
  a.AddObject("x", &o);
  a.Add("y");
  auto owned = Make({"old"});
  TStringList& b = *owned;
  b.Assign(&a);
  EXPECT_EQ(Lines(b), Lines(a));
  // The object pointer is copied along with its line, so both lists now refer to the same object.
  EXPECT_EQ(b.GetObject(0), &o);
  EXPECT_TRUE(b.Equals(a));
  b.Put(1, "Y");
  EXPECT_FALSE(b.Equals(a));  // byte-wise, unlike IndexOf
  vcl::TPersistent other;
  EXPECT_THROW(b.Assign(&other), vcl::EConvertError);
}

TEST(StringList, LoadFromStreamReadsFromThePositionToTheEnd) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(std::string_view("skip\r\none\ntwo\r\n"));
  // "skip" and its CR LF take six bytes, so loading starts exactly at "one".
  stream.SetPosition(6);
  TStringList list;
  list.LoadFromStream(&stream);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two"}));

  // A stream that cannot seek and delivers a byte at a time.
  vcl::TReadOnlyStream pipe("a\r\nb", 1);
  // With one byte per read, CR and LF arrive separately and must still count as a single break.
  list.LoadFromStream(&pipe);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringList, SaveToStreamWritesTextAtThePosition) {
  vcl::TWriteOnlyStream sink;
  sink.WriteBuffer(std::string_view("head:"));
  Make({"a", "b"})->SaveToStream(&sink);
  EXPECT_EQ(sink.Data(), "head:a\r\nb\r\n");
  // The text needs six bytes and the sink takes three, so the short write surfaces as an exception
  // instead of a silently cut text.
  vcl::TWriteOnlyStream full(3);
  EXPECT_THROW(Make({"a", "b"})->SaveToStream(&full), vcl::EWriteError);
}

class StringListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "morvane-strings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory iteration has no defined order, so the names are sorted to make the comparison
    // stable.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir;
};

TEST_F(StringListFileTest, SaveAndLoadFile) {
  const std::string name = (dir / "list.txt").string();
  { std::ofstream(name) << "stale content that is longer than the new one"; }
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Make({"a", "b"})->SaveToFile(name);
  EXPECT_EQ(Read(name), "a\r\nb\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"list.txt"}));
  // Replacing keeps the old file's permissions.
  EXPECT_EQ(fs::status(name).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(Lines(back), (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(back.LoadFromFile((dir / "missing").string()), vcl::EFOpenError);
}

TEST_F(StringListFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
  // The target is a directory: the temporary is written, the rename over it fails.
  fs::create_directory(dir / "target");
  { std::ofstream(dir / "target" / "inside") << "kept"; }
  // The rename can't put a file over a directory. The entries checked next show that the temporary
  // was cleaned up after that late failure.
  EXPECT_THROW(Make({"new"})->SaveToFile((dir / "target").string()), vcl::EFCreateError);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"target"}));
  EXPECT_EQ(Read(dir / "target" / "inside"), "kept");

  // A write that fails half way.
  struct THalfWritten : TStringList {
    // SaveToFile writes through this virtual method, so the override makes a save fail after some
    // bytes have already gone out.
    void SaveToStream(vcl::TStream* stream) const override {
      stream->WriteBuffer(std::string_view("half"));
      throw vcl::EWriteError("disk full");
    }
  };
  const fs::path file = dir / "file.txt";
  { std::ofstream(file) << "old"; }
  THalfWritten failing;
  // The exception raised while writing reaches the caller as it was, not turned into
  // EFCreateError.
  EXPECT_THROW(failing.SaveToFile(file.string()), vcl::EWriteError);
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"file.txt", "target"}));

  // No directory to create the temporary in.
  EXPECT_THROW(Make({"x"})->SaveToFile((dir / "none" / "f.txt").string()), vcl::EFCreateError);

  // An unwritable directory (root may write anyway).
  if (::geteuid() != 0) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(Make({"x"})->SaveToFile(file.string()), vcl::EFCreateError);
    // Write permission must come back before TearDown, which couldn't delete the directory's
    // contents otherwise. EXPECT_THROW doesn't leave the test on failure, so this line is reached
    // either way.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Read(file), "old");
  }
}

}  // namespace
