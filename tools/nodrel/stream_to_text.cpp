#include "stream_to_text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "drop_behind.h"
#include "nodrel/streaming.h"
#include "ordered_pieces.h"
#include "same_as_input.h"
#include "vcl/stream.h"

namespace nodreltool {

namespace {

// Smaller inputs take the ordinary way: their conversion is over before a thread would pay.
constexpr size_t kSmallestAlongside = size_t{1} << 20;
// The text is made and written a window of input at a time (a multiple of a text line), and
// a stop is looked for before each.
constexpr size_t kWindowBytes = size_t{1} << 20;

constexpr std::string_view kTextEnd = "\r\n";  // after the text form in a text file

// A stream appending what is written to a string: a window's text, made apart from the file.
class TAppendStream : public vcl::TStream {
 public:
  explicit TAppendStream(std::string& text) noexcept : text_(text) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override {
    if (count <= 0) return 0;
    text_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  int64_t Seek(int64_t offset, uint16_t origin) override {
    if (offset != 0 || origin == vcl::soFromBeginning)
      throw vcl::EStreamError("a text piece cannot seek");
    return static_cast<int64_t>(text_.size());
  }

 private:
  std::string& text_;
};

// The thread writing the text of the input. Joined before the output stream can go.
class TInputTextWriter {
 public:
  TInputTextWriter(const TInput& input, bool lineBreaks, vcl::TStream& out) noexcept {
    try {
      thread_ = std::thread([this, &input, lineBreaks, &out] { Run(input, lineBreaks, out); });
    } catch (...) {  // no thread: the text is written after the read
    }
  }
  ~TInputTextWriter() {
    stop_.store(true, std::memory_order_relaxed);
    Join();
  }
  TInputTextWriter(const TInputTextWriter&) = delete;
  TInputTextWriter& operator=(const TInputTextWriter&) = delete;

  // The tree is read: from now on the thread drops the input's pages behind it (until then a
  // TDropBehindReader drops them behind both).
  void TreeRead() noexcept { treeRead_.store(true, std::memory_order_relaxed); }
  // Waits for the thread; whether it wrote the whole text of the input.
  bool Finish() {
    Join();
    return complete_;
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // A worker makes the text of each window while the writer (this thread) writes the one
  // before: the writing, into the file cache, is the larger part.
  void Run(const TInput& input, bool lineBreaks, vcl::TStream& out) noexcept {
    const std::string_view bytes = input.Bytes();
    const size_t windows = std::max<size_t>(1, (bytes.size() + kWindowBytes - 1) / kWindowBytes);
    size_t written = 0;  // windows written, by this thread alone
    try {
      MakeAndWriteInOrder(
          {PieceWorkers(1), 3},
          [&](size_t i, std::string& text) {
            if (i >= windows || stop_.load(std::memory_order_relaxed)) return false;
            TAppendStream piece(text);
            nodrel::WriteTextFormPart(bytes.substr(i * kWindowBytes, kWindowBytes),
                                      i * kWindowBytes, bytes.size(), lineBreaks, &piece);
            return true;
          },
          [&](std::string& text) {
            out.WriteBuffer(text);
            const size_t at = written++ * kWindowBytes;
            if (treeRead_.load(std::memory_order_relaxed))
              input.DropPages(at, std::min(bytes.size(), at + kWindowBytes));
          });
      if (written < windows) return;  // stopped
      out.WriteBuffer(kTextEnd);
      complete_ = true;
    } catch (...) {  // a failed write (a full disk, say) is met again when the text is rewritten
    }
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> treeRead_{false};
  bool complete_ = false;  // read only after the join
};

}  // namespace

bool ConvertStreamToTextAlongside(const TInput& input, const std::string& from,
                                  const std::string& outPath, const std::string& rootClass,
                                  const TWriteOptions& options) {
  const std::string_view bytes = input.Bytes();
  if (outPath == "-" || !input.IsMapped() || bytes.size() < kSmallestAlongside ||
      ReadableForm(bytes, from).name != "stream")
    return false;
  auto root = CreateRoot(rootClass);  // an unknown class fails before any file is made
  WriteOutput(outPath, [&](vcl::TStream& out) {
    // A file: WriteOutput writes standard output only once the bytes are complete.
    const auto& file = dynamic_cast<const vcl::TSaveFileStream&>(out);
    const TRemoveOnInputShrink removeTemporary(file.TempName());
    {
      TInputTextWriter text(input, options.lineBreaks, out);
      {
        const TDropBehindReader dropBehind(input);
        nodrel::ReadCollectionFromBytes(root.get(), bytes);
      }
      text.TreeRead();
      // The input is needed again only where the text thread has not yet been and for the
      // comparison, which holds a window of the tree's stream form at a time: input, tree and
      // stream form are never all resident at once.
      input.DropPages(0, bytes.size());
      TSameAsInput compare(input);
      nodrel::WriteCollectionToSink(root.get(), compare);
      if (text.Finish() && compare.Same()) {
        KeepUntilExit(std::move(root));  // its work is done
        return;
      }
    }
    out.SetSize(0);
    out.SetPosition(0);
    nodrel::SaveNodrelToText(root.get(), options.lineBreaks, &out);
    out.WriteBuffer(kTextEnd);
  });
  return true;
}

}  // namespace nodreltool
