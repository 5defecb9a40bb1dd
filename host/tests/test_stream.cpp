/*
 * Exercises memory, handle and file streams, along with limited read-only and write-only ones,
 * through GoogleTest. The memory tests cover seeking, zero-filled gaps and the large block a freed
 * stream leaves for a later one; that kept block outlives a single test, so the test that inspects
 * it first empties the store. The tests of ReadBuffer, WriteBuffer, CopyFrom and ReadToEnd then
 * run the same calls over seekable streams, streams that deliver in pieces and a real pipe. The
 * file tests work in a temporary directory owned by their fixture and read results back with
 * std::ifstream, independently of the streams under test.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vcl/stream.h"
#include "vcl/sysutils.h"
#include "vcl/testing/streams.h"

namespace {

namespace fs = std::filesystem;
using vcl::soFromBeginning;
using vcl::soFromCurrent;
using vcl::soFromEnd;

// Trims the buffer to the count Read returned, so one string comparison checks both how many bytes
// came and what they were. A short read gives a shorter string, and a read at the end gives an
// empty one.
std::string ReadAll(vcl::TStream& s, int32_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  out.resize(static_cast<size_t>(s.Read(out.data(), count)));
  return out;
}

TEST(MemoryStream, SeekOriginsAndReadWrite) {
  vcl::TMemoryStream s;
  s.WriteBuffer(std::string_view("0123456789"));
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(s.GetPosition(), 10);
  EXPECT_EQ(s.Seek(3, soFromBeginning), 3);
  EXPECT_EQ(ReadAll(s, 2), "34");
  // The two-byte read moved the position from 3 to 5, so the relative seeks go 5 + 2 = 7 and 7 - 4
  // = 3; from the end, 10 - 1 = 9.
  EXPECT_EQ(s.Seek(2, soFromCurrent), 7);
  EXPECT_EQ(s.Seek(-4, soFromCurrent), 3);
  EXPECT_EQ(s.Seek(-1, soFromEnd), 9);
  EXPECT_EQ(ReadAll(s, 5), "9");  // short at the end
  EXPECT_EQ(ReadAll(s, 5), "");
  EXPECT_EQ(s.Seek(0, 7), 10);  // unknown origin: stays
  s.SetPosition(2);
  s.WriteBuffer(std::string_view("ab"));
  // Writing in the middle overwrites "23" in place and leaves the size at 10.
  EXPECT_EQ(s.View(), "01ab456789");
  // A negative position moves nothing.
  s.Seek(-20, soFromEnd);
  // The seek asked for 10 - 20 = -10. Transfers from there report 0 bytes instead of raising, and
  // the contents stay whole. A file stream differs: it refuses such a seek with -1.
  char c = 'x';
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_EQ(s.Write(&c, 1), 0);
  EXPECT_EQ(s.View(), "01ab456789");
}

TEST(MemoryStream, WritingPastTheEndZeroFillsTheGap) {
  vcl::TMemoryStream s;
  s.WriteBuffer(std::string_view("abcdef"));
  s.SetSize(2);  // the old bytes beyond must not come back
  // Shrinking pulled the position back from 6 to the new end.
  EXPECT_EQ(s.GetPosition(), 2);
  s.Seek(3, soFromEnd);
  s.WriteBuffer(std::string_view("Z"));
  // Position 2 + 3 = 5, so the write leaves bytes 2 to 4 as a gap and the size becomes 6. The
  // explicit length is needed because a plain literal would stop at the first NUL.
  EXPECT_EQ(s.View(), std::string_view("ab\0\0\0Z", 6));
  s.SetSize(8);
  EXPECT_EQ(s.View(), std::string_view("ab\0\0\0Z\0\0", 8));
  s.Clear();
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.GetPosition(), 0);
  EXPECT_THROW(s.SetSize(-1), vcl::EStreamError);
}

// Large blocks are kept for the next large stream: what one stream held never shows through
// another, however they are sized, filled or dropped.
TEST(MemoryStream, LargeBlocksPassNothingOnToTheNextStream) {
  constexpr int64_t kLarge = int64_t{12} << 20;
  // The filler is non-zero, so a single byte left over in a reused block would fail the checks for
  // zeros.
  const std::string marks(static_cast<size_t>(kLarge), '\xAB');
  // Later rounds start with whatever memory the round before left behind. The inner scope frees
  // the first stream before the second is sized, since only a freed block can be handed on.
  for (int round = 0; round < 3; ++round) {
    {
      vcl::TMemoryStream first;
      first.WriteBuffer(marks);
    }
    vcl::TMemoryStream second;
    second.SetSize(kLarge);  // new bytes are zero
    EXPECT_EQ(second.View().find_first_not_of('\0'), std::string_view::npos);
    // Seeking 10 bytes past the end and writing one byte forces growth, so bytes kLarge to kLarge
    // + 9 become a gap that nobody wrote.
    second.Seek(kLarge + 10, soFromBeginning);
    second.WriteBuffer(std::string_view("x"));  // and so is a gap
    EXPECT_EQ(second.View().substr(static_cast<size_t>(kLarge), 10), std::string(10, '\0'));
    second.Clear();
    vcl::TMemoryStream third;
    // Capacity is only room: the size stays 0 until the write, so the view holds just "y" although
    // megabytes are reserved behind it.
    third.SetCapacity(kLarge / 2);
    third.WriteBuffer(std::string_view("y"));
    EXPECT_EQ(third.View(), "y");
  }
}

TEST(MemoryStream, WriteByExchangeTakesTheBlockOnlyWhereWriteBufferWouldReplaceAll) {
  // Builds a block with malloc because ownership crosses between test and stream, and the test
  // ends up calling free on memory that came from the stream. Capacity is three more than size, so
  // the two can't be confused.
  const auto block = [](const char* text) {
    const size_t n = std::strlen(text);
    auto* data = static_cast<uint8_t*>(std::malloc(n + 3));
    std::memcpy(data, text, n);
    return vcl::TMemoryStream::TBlock{data, n, n + 3};
  };
  vcl::TMemoryStream s;
  s.WriteBuffer(std::string_view("abc"));
  vcl::TMemoryStream::TBlock b = block("wxyz");
  // The position is 3 after the write. A refused exchange leaves the block with the caller, who
  // offers the same one again below.
  EXPECT_FALSE(s.WriteByExchange(b));  // not at the start
  s.SetPosition(0);
  ASSERT_TRUE(s.WriteByExchange(b));
  EXPECT_EQ(s.View(), "wxyz");
  EXPECT_EQ(s.GetPosition(), 4);
  ASSERT_NE(b.data, nullptr);  // the stream's previous memory, now the caller's
  // The exchange is a swap: the old bytes are still in the memory handed back, although its size
  // reads 0. The caller must free it.
  EXPECT_EQ(std::memcmp(b.data, "abc", 3), 0);
  EXPECT_EQ(b.size, 0u);
  std::free(b.data);
  s.SetPosition(0);
  vcl::TMemoryStream::TBlock shorter = block("q");
  // One byte offered against four held: taking the block would drop three bytes that WriteBuffer
  // would have kept. After the refusal the caller still has to free it.
  EXPECT_FALSE(s.WriteByExchange(shorter));  // would leave "xyz" behind
  EXPECT_EQ(s.View(), "wxyz");
  std::free(shorter.data);
  s.Seek(0, soFromEnd);
  s.WriteBuffer(std::string_view("!"));  // the adopted block grows as any other
  EXPECT_EQ(s.View(), "wxyz!");
}

// The block kept from a freed large stream goes to whoever takes it, once, and only when it
// is large enough; sanitizer builds keep nothing.
TEST(MemoryStream, KeptBlockIsTakenOnceAndOnlyWhenLargeEnough) {
  constexpr size_t kLarge = size_t{12} << 20;
  (void)vcl::TMemoryStream::TakeKeptBlock(0);  // whatever earlier tests left
  // A minimum of 0 accepts a block of any capacity, so a null answer here means nothing is being
  // kept. The checks below depend on starting from that state.
  EXPECT_EQ(vcl::TMemoryStream::TakeKeptBlock(0).data, nullptr);
  {
    vcl::TMemoryStream large;
    large.SetSize(static_cast<int64_t>(kLarge));
  }
  if (VCL_CHECKED_MEMORY) {
    EXPECT_EQ(vcl::TMemoryStream::TakeKeptBlock(0).data, nullptr);
    return;
  }
  // Asking for 48 MiB when about 12 MiB is kept returns null without dropping the block, which is
  // why the next call can still get it.
  EXPECT_EQ(vcl::TMemoryStream::TakeKeptBlock(kLarge * 4).data, nullptr);  // too small: kept
  const vcl::TMemoryStream::TBlock kept = vcl::TMemoryStream::TakeKeptBlock(kLarge);
  ASSERT_NE(kept.data, nullptr);
  EXPECT_GE(kept.capacity, kLarge);
  EXPECT_EQ(kept.size, 0u);
  EXPECT_EQ(vcl::TMemoryStream::TakeKeptBlock(0).data, nullptr);  // taken out of keeping
  // Capacity, not size, bounds what the new owner may write, because size is 0 for a block taken
  // from keeping.
  std::memset(kept.data, 0x5A, kept.capacity);                    // the caller's now
  std::free(kept.data);
  {
    vcl::TMemoryStream large;
    large.SetSize(static_cast<int64_t>(kLarge));
  }
  vcl::TMemoryStream::ReleaseKeptBlock();  // freed, out of keeping
  EXPECT_EQ(vcl::TMemoryStream::TakeKeptBlock(0).data, nullptr);
  vcl::TMemoryStream::ReleaseKeptBlock();  // nothing kept: nothing done
}

// Counts changes of the buffer's address over 100000 one-byte writes. Doubling would need about 17
// steps, since 2^17 = 131072, while growing by a fixed 1 KiB would need about 98, so the limit of
// 40 separates the two kinds of growth. Growth that extends the block in place isn't counted.
TEST(MemoryStream, GrowthIsAmortised) {
  vcl::TMemoryStream s;
  int reallocations = 0;
  const void* last = nullptr;
  for (int i = 0; i < 100000; ++i) {
    s.WriteBuffer(&i, 1);
    if (s.Memory() != last) {
      ++reallocations;
      last = s.Memory();
    }
  }
  EXPECT_EQ(s.GetSize(), 100000);
  EXPECT_LT(reallocations, 40);
}

TEST(Stream, ShortTransfersRaise) {
  vcl::TMemoryStream s;
  s.WriteBuffer(std::string_view("abc"));
  s.SetPosition(0);
  char buf[8];
  // Only three of the four bytes exist. The failed call still consumes them, so the one-byte read
  // further down finds the stream at its end and raises too.
  EXPECT_THROW(s.ReadBuffer(buf, 4), vcl::EReadError);
  EXPECT_THROW(s.ReadBuffer(buf, -1), vcl::EReadError);
  s.ReadBuffer(buf, 0);  // nothing to do is fine
  try {
    s.ReadBuffer(buf, 1);
    // Without FAIL a call that raised nothing would skip the catch block and pass unnoticed.
    FAIL();
  } catch (const vcl::EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }

  vcl::TWriteOnlyStream sink(5);
  sink.WriteBuffer("abc", 3);
  EXPECT_THROW(sink.WriteBuffer("def", 3), vcl::EWriteError);  // only 2 of 3 fit
  // A failed WriteBuffer isn't rolled back: the two bytes that fitted stay in the sink.
  EXPECT_EQ(sink.Data(), "abcde");
  EXPECT_THROW(sink.WriteBuffer("x", -1), vcl::EWriteError);
  vcl::TReadOnlyStream source("abc");
  EXPECT_THROW(source.WriteBuffer("x", 1), vcl::EWriteError);
  try {
    source.WriteBuffer("x", 1);
  } catch (const vcl::EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST(Stream, NonSeekableStreamsAnswerOnlyThePositionQuery) {
  vcl::TReadOnlyStream in("abcdef", 4);
  char buf[8];
  EXPECT_EQ(in.Read(buf, 8), 4);  // delivered in pieces, as by a pipe
  EXPECT_EQ(in.Read(buf, 8), 2);
  EXPECT_EQ(in.GetPosition(), 6);
  vcl::TReadOnlyStream pieces("abcdef", 4);
  // Read may return less than asked, but ReadBuffer keeps reading until the count is met, here 4 +
  // 2. It raises only when the data runs out.
  pieces.ReadBuffer(buf, 6);  // gathers the pieces
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_THROW(pieces.ReadBuffer(buf, 1), vcl::EReadError);
  EXPECT_THROW(in.Seek(0, soFromBeginning), vcl::EStreamError);
  EXPECT_THROW(in.Seek(1, soFromCurrent), vcl::EStreamError);
  EXPECT_THROW(in.GetSize(), vcl::EStreamError);
  EXPECT_THROW(in.SetSize(0), vcl::EStreamError);

  vcl::TWriteOnlyStream out;
  out.WriteBuffer(std::string_view("xyz"));
  EXPECT_EQ(out.GetPosition(), 3);
  // Reading from a write-only stream counts as having no data, so Read gives 0 and raises nothing.
  EXPECT_EQ(out.Read(buf, 1), 0);
  try {
    out.SetPosition(0);
    FAIL();
  } catch (const vcl::EStreamError& e) {
    EXPECT_STREQ(e.what(), "Stream does not support seeking");
  }
}

TEST(Stream, CopyFrom) {
  vcl::TMemoryStream source;
  source.WriteBuffer(std::string_view("0123456789"));
  source.SetPosition(4);
  vcl::TMemoryStream dest;
  EXPECT_EQ(dest.CopyFrom(&source, 3), 3);  // from the position
  EXPECT_EQ(dest.View(), "456");
  // The source stands at 7 after the first copy. A count of 0 goes back to its start and ignores
  // that position, while the destination just continues from its own, giving 3 + 10 bytes.
  EXPECT_EQ(dest.CopyFrom(&source, 0), 10);  // 0: all of it, from the start
  EXPECT_EQ(dest.View(), "4560123456789");
  source.SetPosition(8);
  // From position 8 only two bytes remain, so an explicit count of 3 can't be met.
  EXPECT_THROW(dest.CopyFrom(&source, 3), vcl::EReadError);

  // Larger than one internal chunk, from a stream that cannot seek.
  std::string big(200000, 'q');
  // One odd byte in a uniform text exposes chunks that are swapped, repeated or lost, which equal
  // bytes would hide.
  big[123456] = 'X';
  vcl::TReadOnlyStream pipe(big, 1000);
  vcl::TWriteOnlyStream sink;
  EXPECT_EQ(sink.CopyFrom(&pipe, static_cast<int64_t>(big.size())), 200000);
  EXPECT_EQ(sink.Data(), big);
}

TEST(Stream, ReadToEndTakesTheRestOfSeekableAndNonSeekableStreams) {
  std::string big(200000, 'q');
  big[123456] = 'X';
  vcl::TMemoryStream memory;
  memory.WriteBuffer(big);
  memory.SetPosition(100);
  EXPECT_EQ(vcl::ReadToEnd(memory), big.substr(100));
  EXPECT_EQ(memory.GetPosition(), 200000);
  EXPECT_EQ(vcl::ReadToEnd(memory), "");
  memory.SetPosition(300000);  // past the end
  EXPECT_EQ(vcl::ReadToEnd(memory), "");

  vcl::TReadOnlyStream pieces(big, 1000);  // cannot tell its size
  EXPECT_EQ(vcl::ReadToEnd(pieces), big);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Fourteen bytes fit in the pipe's buffer, so one thread can write them before reading. The
  // write end must be closed before ReadToEnd runs, or the read would wait for more data instead
  // of seeing the end.
  ASSERT_EQ(::write(fds[1], "through a pipe", 14), 14);
  ::close(fds[1]);
  vcl::THandleStream pipe(fds[0]);  // its seeks fail without raising
  EXPECT_EQ(vcl::ReadToEnd(pipe), "through a pipe");
  ::close(fds[0]);
}

// Gives each test its own fresh directory, so file names can't clash between tests or parallel
// runs.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place and therefore needs a writable string. If it fails, the
    // ASSERT in SetUp keeps the test body from running.
    std::string templ = (fs::temp_directory_path() / "morvane-stream-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const char* name) const { return (dir / name).string(); }
  // Reads in binary and byte for byte, whitespace included. A file that can't be opened gives an
  // empty string, not an error.
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir;
};

TEST_F(FileStreamTest, CreateWriteReopenAndSeek) {
  const std::string name = Path("data.bin");
  {
    vcl::TFileStream f(name, vcl::fmCreate);
    f.WriteBuffer(std::string_view("hello world"));
    EXPECT_EQ(f.GetSize(), 11);
    f.SetPosition(6);
    EXPECT_EQ(ReadAll(f, 3), "wor");  // fmCreate also reads
  }
  {
    vcl::TFileStream f(name, vcl::fmOpenReadWrite | vcl::fmShareExclusive);
    EXPECT_EQ(f.Seek(-5, soFromEnd), 6);
    f.WriteBuffer(std::string_view("WORLD!"));
    // Six bytes written at 6 extend the file from 11 to 12, so three back is 9.
    EXPECT_EQ(f.Seek(-3, soFromCurrent), 9);
    EXPECT_EQ(f.Seek(-1, soFromBeginning), -1);  // refused; the position stays
    EXPECT_EQ(f.GetPosition(), 9);
    // Truncating below the position moves it from 9 to the new end.
    f.SetSize(5);
    EXPECT_EQ(f.GetPosition(), 5);
  }
  EXPECT_EQ(Read(name), "hello");
  {
    vcl::TFileStream f(name, vcl::fmOpenRead | vcl::fmShareDenyNone);
    char c = 0;
    EXPECT_THROW(f.WriteBuffer(&c, 1), vcl::EWriteError);  // opened for reading only
    EXPECT_EQ(ReadAll(f, 100), "hello");
  }
  {
    vcl::TFileStream f(name, vcl::fmCreate);  // truncates
    EXPECT_EQ(f.GetSize(), 0);
  }
}

TEST_F(FileStreamTest, OpenAndCreateFailures) {
  const struct {
    std::string name;
    uint16_t mode;
    bool create;
  } cases[] = {
      {Path("missing"), vcl::fmOpenRead, false},  {Path("missing"), vcl::fmOpenReadWrite, false},
      {dir.string(), vcl::fmOpenRead, false},  // a directory is not a file
      {Path("no/such/dir"), vcl::fmCreate, true}, {dir.string(), vcl::fmCreate, true},
  };
  // A case fails if the file opens, if the exception class doesn't match its create flag, or if
  // the message lacks the name. ADD_FAILURE lets the remaining cases run.
  for (const auto& c : cases) {
    try {
      vcl::TFileStream f(c.name, c.mode);
      ADD_FAILURE() << c.name << " opened";
    } catch (const vcl::EFCreateError& e) {
      EXPECT_TRUE(c.create) << c.name;
      EXPECT_EQ(e.Message(), "Cannot create file " + c.name);
    } catch (const vcl::EFOpenError& e) {
      EXPECT_FALSE(c.create) << c.name;
      EXPECT_EQ(e.Message(), "Cannot open file " + c.name);
    }
  }
}

TEST_F(FileStreamTest, MemoryStreamFilesAndAtomicSave) {
  const std::string name = Path("mem.bin");
  vcl::TMemoryStream m;
  m.WriteBuffer(std::string_view("abc\0def", 7));
  m.SaveToFile(name);
  vcl::TMemoryStream back;
  // The old content is longer than the seven bytes loaded, so a load that only overwrote the front
  // would leave a visible tail.
  back.WriteBuffer(std::string_view("previous content"));
  back.LoadFromFile(name);
  EXPECT_EQ(back.View(), m.View());
  EXPECT_EQ(back.GetPosition(), 0);

  {
    vcl::TSaveFileStream save(name);
    save.WriteBuffer(std::string_view("partial"));
    EXPECT_EQ(Read(name), std::string("abc\0def", 7));  // nothing visible before Commit
    EXPECT_TRUE(fs::exists(save.TempName()));
  }  // destroyed without Commit
  EXPECT_EQ(Read(name), std::string("abc\0def", 7));
  // A single directory entry shows that the abandoned save also removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
