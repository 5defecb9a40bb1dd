// A mapped input: a window of it held behind its reader, a file that shrinks under it, and a
// tree's stream form compared with it as a save hands the form on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/items.h"
#include "drop_behind.h"
#include "io.h"
#include "nodrel/streaming.h"
#include "same_as_input.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace {

namespace fs = std::filesystem;
using nodreltool::TInput;

fs::path WriteFile(const std::string& name, std::string_view bytes) {
  fs::path path = fs::temp_directory_path() / (name + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A file of n bytes, each its offset's low byte mixed with a higher one.
fs::path MakeFile(const std::string& name, size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i ^ (i >> 12));
  return WriteFile(name, bytes);
}

// The bytes of [data, data + n) that are mapped in the process now.
size_t MappedBytes(const char* data, size_t n) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (map < 0) return SIZE_MAX;
  std::vector<uint64_t> entries(n / page);
  const auto at = static_cast<off_t>(reinterpret_cast<uintptr_t>(data) / page * sizeof(uint64_t));
  const ssize_t got = ::pread(map, entries.data(), entries.size() * sizeof(uint64_t), at);
  ::close(map);
  if (got != static_cast<ssize_t>(entries.size() * sizeof(uint64_t))) return SIZE_MAX;
  size_t mapped = 0;
  for (uint64_t e : entries) mapped += (e >> 63) * page;
  return mapped;
}

TEST(MappedInput, OnlyAWindowBehindTheReaderStaysMapped) {
  constexpr size_t kSize = size_t{48} << 20;
  const fs::path path = MakeFile("nodrel_input_", kSize);
  {
    const TInput input(path.string());
    ASSERT_TRUE(input.IsMapped());
    const std::string_view bytes = input.Bytes();
    size_t mostMapped = 0;
    bool same = true;
    {
      const nodreltool::TDropBehindReader dropBehind(input);
      // Read front to back at about a megabyte a millisecond, slower than a tree reader.
      for (size_t at = 0; at < kSize; at += size_t{1} << 20) {
        for (size_t i = at; i < at + (size_t{1} << 20); i += 512)
          same = same && bytes[i] == static_cast<char>(i ^ (i >> 12));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mostMapped = std::max(mostMapped, MappedBytes(bytes.data(), kSize));
      }
    }
    EXPECT_TRUE(same);
    EXPECT_LT(mostMapped, size_t{24} << 20) << "more than a window of the input was mapped";
    // What left comes back as it was when read again.
    for (size_t i = 0; i < kSize; i += 4096)
      same = same && bytes[i] == static_cast<char>(i ^ (i >> 12));
    EXPECT_TRUE(same);
  }
  fs::remove(path);
}

TEST(MappedInputDeathTest, AFileThatShrinksEndsTheToolAndRemovesTheTemporary) {
  const fs::path path = MakeFile("nodrel_shrinking_", size_t{1} << 20);
  const std::string temp =
      (fs::temp_directory_path() / ("nodrel_temp_" + std::to_string(getpid()))).string();
  std::ofstream(temp) << "half written";
  EXPECT_EXIT(
      {
        const TInput input(path.string());
        const nodreltool::TRemoveOnInputShrink removeTemporary(temp);
        fs::resize_file(path, 0);
        volatile char c = input.Bytes()[size_t{1} << 19];
        (void)c;
      },
      ::testing::ExitedWithCode(1), "the input file shrank while it was read");
  EXPECT_FALSE(fs::exists(temp));
  fs::remove(path);
}

TEST(SameAsInput, TheFormHandedOnInPiecesAgainstInputsThatDiffer) {
  demo::RegisterDemoClasses();
  vcl::RegisterClass(nodrel::TNodrel::StaticClass());
  nodrel::TNodrel root;
  for (int g = 0; g < 40; ++g) {
    nodrel::TNodrel* group = root.Add("", "TNoteItem");
    for (int i = 0; i < 400; ++i)
      static_cast<demo::TNoteItem*>(group->Add("", "TNoteItem"))
          ->SetTitle("item " + std::to_string(i));
  }
  vcl::TMemoryStream saved;
  nodrel::WriteCollectionToStream(&root, &saved);
  const std::string form(saved.View());
  ASSERT_GT(form.size(), size_t{512} << 10);  // several pieces of the smallest window
  const auto changed = [&form](size_t at, char to) {
    std::string bytes = form;
    bytes[at] = to;
    return bytes;
  };
  const struct {
    const char* what;
    std::string input;
    bool same;
  } cases[] = {
      {"the form itself", form, true},
      {"a byte more", form + "x", false},
      {"a byte fewer", form.substr(0, form.size() - 1), false},
      {"a byte in the middle",
       changed(form.size() / 2, static_cast<char>(form[form.size() / 2] ^ 1)), false},
      // The root's length is filled in last, in a piece long handed on.
      {"the root's length", changed(1, static_cast<char>(form[1] ^ 1)), false},
      {"the root's length zero", changed(1, '\0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = WriteFile("nodrel_same_", c.input);
    {
      const TInput input(path.string());
      nodreltool::TSameAsInput compare(input);
      nodrel::WriteCollectionToSink(&root, compare, 0);
      EXPECT_EQ(compare.Same(), c.same);
    }
    fs::remove(path);
  }
}

}  // namespace
