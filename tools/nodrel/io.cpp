#include "io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

#include "drop_behind.h"
#include "nodrel/classlist.h"
#include "nodrel/streaming.h"
#include "replaced_pages.h"
#include "vcl/application.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"

namespace nodreltool {

namespace {

// The bytes left after the position of a regular file open at handle, or 0 when that is not
// known (a pipe, a terminal).
size_t RegularFileRest(int handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  return at >= 0 && info.st_size > at ? static_cast<size_t>(info.st_size - at) : 0;
}

// The temporary of an output written while its input is still read (TRemoveOnInputShrink).
std::atomic<const char*> temporaryOnShrink{nullptr};

// A mapped input that shrinks under the reader (another program truncating it) faults on the
// pages past its new end. The tool ends at once with the reason, leaving no temporary behind;
// only async-signal-safe calls here.
void InputShrank(int) {
  if (const char* temp = temporaryOnShrink.load()) ::unlink(temp);
  constexpr std::string_view kLine = "nodrel: the input file shrank while it was read\n";
  (void)!::write(STDERR_FILENO, kLine.data(), kLine.size());
  ::_exit(1);
}

// A file saved through a temporary that starts writing each few megabytes back to disk as
// soon as they are written: the disk works while the tool goes on, and the flush that commits
// the file has little left to wait for. Seeks (a writer patching what it wrote) are followed.
class TEarlyFlushSaveStream : public vcl::TSaveFileStream {
 public:
  using vcl::TSaveFileStream::TSaveFileStream;
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t done = vcl::TSaveFileStream::Write(buffer, count);
    end_ += done;
    if (end_ - flushed_ >= kFlushBytes) {
      ::sync_file_range(Handle(), flushed_, end_ - flushed_, SYNC_FILE_RANGE_WRITE);
      flushed_ = end_;
    }
    return done;
  }
  int64_t Seek(int64_t offset, uint16_t origin) override {
    const int64_t at = vcl::TSaveFileStream::Seek(offset, origin);
    if (at >= 0) end_ = at;
    if (flushed_ > end_) flushed_ = end_;
    return at;
  }

 private:
  static constexpr int64_t kFlushBytes = int64_t{8} << 20;
  int64_t end_ = 0;      // the position
  int64_t flushed_ = 0;  // the writes before this offset were sent on their way to disk
};

// How many inputs are mapped, and the SIGBUS action in force before the first.
int mappedInputs = 0;
struct sigaction previousBusAction {};

}  // namespace

bool TInput::Map(int handle, size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, handle, 0);
  if (p == MAP_FAILED) return false;
  if (mappedInputs++ == 0) {
    struct sigaction action {};
    action.sa_handler = InputShrank;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
  }
  mapped_ = static_cast<char*>(p);
  size_ = size;
  return true;
}

void TInput::DropPages(size_t from, size_t to) const noexcept {
  if (mapped_ == nullptr) return;
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const auto roundUp = [page](size_t n) { return (n + page - 1) / page * page; };
  // The mapping's last page is all the process's even where the file ends inside it.
  const size_t first = roundUp(from);
  const size_t end = to >= size_ ? roundUp(size_) : to / page * page;
  if (first < end) ::madvise(mapped_ + first, end - first, MADV_DONTNEED);
}

void TInput::MakeResident() const noexcept {
  if (mapped_ == nullptr) return;
#ifndef MADV_POPULATE_READ
  constexpr int MADV_POPULATE_READ = 22;  // Linux 5.14
#endif
  // An older kernel refuses it; the file is then read ahead, and its pages mapped as met.
  if (::madvise(mapped_, size_, MADV_POPULATE_READ) != 0) ::madvise(mapped_, size_, MADV_WILLNEED);
}

TInput::~TInput() {
  if (mapped_ == nullptr) return;
  ::munmap(mapped_, size_);
  if (--mappedInputs == 0) ::sigaction(SIGBUS, &previousBusAction, nullptr);
}

TInput::TInput(const std::string& path) {
  std::unique_ptr<vcl::THandleStream> in;
  if (path == "-")
    in = std::make_unique<vcl::THandleStream>(STDIN_FILENO);
  else
    in = std::make_unique<vcl::TFileStream>(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // A file's size is known and it is mapped; anything else (or a file that cannot be mapped)
  // is read as streams are read to their end.
  const size_t size = RegularFileRest(in->Handle());
  // Mapped from the start of the file: only where the position is 0 (standard input may stand
  // further on).
  if (size > 0 && ::lseek(in->Handle(), 0, SEEK_CUR) == 0 && Map(in->Handle(), size)) return;
  data_ = vcl::ReadToEnd(*in);
}

void WriteOutput(const std::string& path, const std::function<void(vcl::TStream& out)>& fill) {
  // A failed write names the output and, when the system gave one, its reason (a full disk, a
  // file size limit); the temporary is gone once the stream is.
  auto fail = [&path](const vcl::EWriteError& e, int error) {
    std::string message = (path == "-" ? std::string("standard output") : path) + ": " + e.what();
    if (error != 0) message += std::string(" (") + std::strerror(error) + ")";
    throw TBadInput(message);
  };
  if (path == "-") {
    vcl::TMemoryStream bytes;
    fill(bytes);
    vcl::THandleStream out(STDOUT_FILENO);
    errno = 0;
    try {
      out.WriteBuffer(bytes.View());
    } catch (const vcl::EWriteError& e) {
      fail(e, errno);
    }
    return;
  }
  const TDropReplacedPages replaced(path);
  TEarlyFlushSaveStream file(path);
  try {
    errno = 0;
    fill(file);
    file.Commit();
  } catch (const vcl::EWriteError& e) {
    fail(e, errno);
  }
}

void WriteOutput(const std::string& path, std::string_view bytes) {
  WriteOutput(path, [bytes](vcl::TStream& out) { out.WriteBuffer(bytes); });
}

void WriteOutput(const std::string& path, const TForm& form, nodrel::TNodrel* root,
                 const TWriteOptions& options) {
  WriteOutput(path, [&](vcl::TStream& out) { form.write(root, options, out); });
}

void TreatFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

TRemoveOnInputShrink::TRemoveOnInputShrink(const std::string& tempName) noexcept {
  temporaryOnShrink.store(tempName.c_str());
}

TRemoveOnInputShrink::~TRemoveOnInputShrink() { temporaryOnShrink.store(nullptr); }

const TForm& ReadableForm(std::string_view bytes, const std::string& from) {
  const TForm& form = from.empty() ? DetectForm(bytes) : FindForm(from);
  if (!form.read) throw TBadUsage("the " + form.name + " form cannot be read");
  return form;
}

std::unique_ptr<nodrel::TNodrel> Load(const TInput& input, const std::string& from,
                                      const std::string& rootClass, std::string* formName) {
  const std::string_view bytes = input.Bytes();
  const TForm& form = ReadableForm(bytes, from);
  if (formName != nullptr) *formName = form.name;
  const TDropBehindReader dropBehind(input);
  return form.read(bytes, rootClass);
}

std::unique_ptr<nodrel::TNodrel> Load(const std::string& path, const std::string& from,
                                      const std::string& rootClass, std::string* formName) {
  const TInput input(path);  // freed once the tree is read, before anything is written
  return Load(input, from, rootClass, formName);
}

void KeepUntilExit(std::unique_ptr<nodrel::TNodrel> tree) noexcept {
  // Reachable from here until the end, so a leak checker does not count it as lost.
  static std::atomic<nodrel::TNodrel*> kept{nullptr};
  nodrel::TNodrel* expected = nullptr;
  if (kept.compare_exchange_strong(expected, tree.get())) (void)tree.release();
}

void ReportError(std::string_view message) {
  const std::string line = "nodrel: " + vcl::EscapeForMessage(message, 400) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void AddMaxDepthOption(CLI::App& command, int& levels) {
  command
      .add_option("--max-depth", levels,
                  "Deepest tree read, in levels (root 1; 0: no bound; default " +
                      std::to_string(nodrel::kDefaultStreamNestingLimit) +
                      "); a level costs 0.35 to 0.9 KB of memory by form")
      ->check(CLI::NonNegativeNumber);
}

void SetReadDepth(int levels) { nodrel::SetStreamNestingLimit(levels); }

void ReportOutOfMemory() noexcept {
  constexpr std::string_view kLine = "nodrel: out of memory\n";
  (void)!::write(STDERR_FILENO, kLine.data(), kLine.size());
}

void CheckRootClass(const std::string& rootClass) {
  vcl::TClass cls = vcl::GetClass(rootClass);
  if (cls == nullptr || !cls->InheritsFrom(nodrel::TNodrel::StaticClass()))
    throw TBadUsage("--root-class: " + rootClass + " is not a registered tree node class");
}

TUnitRun::TUnitRun(bool quiet) {
  if (quiet)
    vcl::Application().SetMessageBoxHandler(
        [](const std::string&, const std::string&, int) { return vcl::IDOK; });
  nodrel::initialization();
}

TUnitRun::~TUnitRun() {
  try {
    Finish();
  } catch (...) {
  }
}

void TUnitRun::Finish() {
  if (!running_) return;
  running_ = false;
  nodrel::Finalization();
}

}  // namespace nodreltool
