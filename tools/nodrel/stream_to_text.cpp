#include "stream_to_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <thread>

#include "nodrel/streaming.h"
#include "vcl/stream.h"

namespace nodreltool {

namespace {

// Smaller inputs take the ordinary way: their conversion is over before a thread would pay.
constexpr size_t kSmallestAlongside = size_t{1} << 20;
// The text thread looks for a stop after each window of input (a multiple of a text line).
constexpr size_t kWindowBytes = size_t{4} << 20;

constexpr std::string_view kTextEnd = "\r\n";  // after the text form in a text file

// The thread writing the text of the input. Joined before the output stream can go.
class TInputTextWriter {
 public:
  TInputTextWriter(std::string_view input, bool lineBreaks, vcl::TStream& out) noexcept {
    try {
      thread_ = std::thread([this, input, lineBreaks, &out] { Run(input, lineBreaks, out); });
    } catch (...) {  // no thread: the text is written after the read
    }
  }
  ~TInputTextWriter() {
    stop_.store(true, std::memory_order_relaxed);
    Join();
  }
  TInputTextWriter(const TInputTextWriter&) = delete;
  TInputTextWriter& operator=(const TInputTextWriter&) = delete;

  // Whether the thread has written the whole text of the input, without waiting for it.
  bool Done() const noexcept { return done_.load(std::memory_order_acquire); }
  // Waits for the thread; whether it wrote the whole text of the input.
  bool Finish() {
    Join();
    return complete_;
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  void Run(std::string_view input, bool lineBreaks, vcl::TStream& out) noexcept {
    try {
      for (size_t at = 0; at == 0 || at < input.size(); at += kWindowBytes) {
        if (stop_.load(std::memory_order_relaxed)) return;
        nodrel::WriteTextFormPart(input.substr(at, kWindowBytes), at, input.size(), lineBreaks,
                                  &out);
      }
      out.WriteBuffer(kTextEnd);
      complete_ = true;
      done_.store(true, std::memory_order_release);
    } catch (...) {  // a failed write (a full disk, say) is met again when the text is rewritten
    }
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};  // the text is complete; the thread touches the input no more
  bool complete_ = false;          // read only after the join
};

// Whether bytes are the input's, looked at a window at a time, each window's pages dropped again
// once compared (see TInput::DropPages).
bool SameAsInput(std::string_view bytes, const TInput& input) {
  const std::string_view in = input.Bytes();
  if (bytes.size() != in.size()) return false;
  for (size_t at = 0; at < in.size(); at += kWindowBytes) {
    const size_t n = std::min(kWindowBytes, in.size() - at);
    if (std::memcmp(bytes.data() + at, in.data() + at, n) != 0) return false;
    input.DropPages(at, at + n);
  }
  return true;
}

}  // namespace

std::unique_ptr<nodrel::TNodrel> ConvertStreamToTextAlongside(const TInput& input,
                                                              const std::string& from,
                                                              const std::string& outPath,
                                                              const std::string& rootClass,
                                                              const TWriteOptions& options) {
  const std::string_view bytes = input.Bytes();
  if (outPath == "-" || !input.IsMapped() || bytes.size() < kSmallestAlongside ||
      ReadableForm(bytes, from).name != "stream")
    return nullptr;
  auto root = CreateRoot(rootClass);  // an unknown class fails before any file is made
  WriteOutput(outPath, [&](vcl::TStream& out) {
    // A file: WriteOutput writes standard output only once the bytes are complete.
    const auto& file = dynamic_cast<const vcl::TSaveFileStream&>(out);
    const TRemoveOnInputShrink removeTemporary(file.TempName());
    vcl::TMemoryStream tree;
    {
      TInputTextWriter text(bytes, options.lineBreaks, out);
      nodrel::ReadCollectionFromBytes(root.get(), bytes);
      // The input is needed again only for the comparison: its pages leave the process while
      // the tree's stream form is made, so that input, tree and stream form are never all
      // resident at once. Still being written from, it stays.
      if (text.Done()) input.DropPages(0, bytes.size());
      nodrel::WriteCollectionToStream(root.get(), &tree);
      if (text.Finish() && SameAsInput(tree.View(), input)) return;
    }
    out.SetSize(0);
    out.SetPosition(0);
    nodrel::WriteTextForm(tree.View(), options.lineBreaks, &out);
    out.WriteBuffer(kTextEnd);
  });
  return root;
}

}  // namespace nodreltool
