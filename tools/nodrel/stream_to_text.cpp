#include "stream_to_text.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "drop_behind.h"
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
  void Run(const TInput& input, bool lineBreaks, vcl::TStream& out) noexcept {
    const std::string_view bytes = input.Bytes();
    try {
      for (size_t at = 0; at == 0 || at < bytes.size(); at += kWindowBytes) {
        if (stop_.load(std::memory_order_relaxed)) return;
        const std::string_view window = bytes.substr(at, kWindowBytes);
        nodrel::WriteTextFormPart(window, at, bytes.size(), lineBreaks, &out);
        if (treeRead_.load(std::memory_order_relaxed)) input.DropPages(at, at + window.size());
      }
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

// Compares a tree's stream form, as a save hands it on, with the input, dropping the input's
// pages behind it. A length not yet filled in when its piece was handed on is zero there and
// differs from the input's; those bytes are owed, and settled by the patch that fills them in.
class TSameAsInput final : public nodrel::TStreamFormSink {
 public:
  explicit TSameAsInput(const TInput& input) noexcept : input_(input) {}
  void Append(const void* bytes, size_t n) override {
    const std::string_view in = input_.Bytes();
    if (!same_ || n > in.size() - at_) {
      same_ = false;
      return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (std::memcmp(p, in.data() + at_, n) != 0)
      for (size_t i = 0; i < n && same_; ++i)
        if (p[i] != static_cast<uint8_t>(in[at_ + i])) Owe(at_ + i, p[i]);
    input_.DropPages(at_, at_ + n);
    at_ += n;
  }
  void Patch(size_t at, const void* bytes, size_t n) override {
    if (!same_ || at + n > at_) {  // past what was compared: the form ran past the input
      same_ = false;
      return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    const std::string_view in = input_.Bytes();
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != static_cast<uint8_t>(in[at + i])) same_ = false;
      owed_.erase(at + i);
    }
    // The page read here came back with its neighbours (the system maps a few around a fault).
    const size_t around = at / kFaultAround * kFaultAround;
    input_.DropPages(around, std::min(around + kFaultAround, at_));
  }
  // Whether the whole form is the input.
  bool Same() const noexcept { return same_ && at_ == input_.Bytes().size() && owed_.empty(); }

 private:
  // A handed-on length is a few bytes per block then open; more owed means another tree.
  static constexpr size_t kMostOwed = size_t{1} << 16;
  static constexpr size_t kFaultAround = size_t{64} << 10;
  void Owe(size_t at, uint8_t appended) {
    if (appended != 0 || owed_.size() >= kMostOwed)
      same_ = false;
    else
      owed_.insert(at);
  }

  const TInput& input_;
  size_t at_ = 0;
  bool same_ = true;
  std::set<size_t> owed_;
};

// Destroys a tree on a thread of its own (inline when none starts); the destructor waits.
class TTreeRelease {
 public:
  TTreeRelease() = default;
  ~TTreeRelease() {
    if (thread_.joinable()) thread_.join();
  }
  TTreeRelease(const TTreeRelease&) = delete;
  TTreeRelease& operator=(const TTreeRelease&) = delete;
  void Start(std::unique_ptr<nodrel::TNodrel> tree) noexcept {
    try {
      thread_ = std::thread([tree = std::move(tree)]() mutable { tree.reset(); });
    } catch (...) {  // the tree went with the thread that did not start
    }
  }

 private:
  std::thread thread_;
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
  // Once the tree's stream form is made, the tree is destroyed beside the comparison and the
  // commit; the stream form's memory is given back beside the tree's.
  TTreeRelease release;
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
        release.Start(std::move(root));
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
