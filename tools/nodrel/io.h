// Reading the tool's input and writing its output: paths, or "-" for standard input and output.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "forms.h"

namespace vcl {
class TStream;
}

namespace nodreltool {

// The whole of an input. A regular file is mapped (its pages are the system's file cache: no
// copy is made); anything else is read to its end (vcl::ReadToEnd). Should a mapped file shrink
// while it is read, the tool ends with exit status 1 and a one-line message (having written
// nothing, or removing the temporary it was writing: TRemoveOnInputShrink).
class TInput {
 public:
  explicit TInput(const std::string& path);
  ~TInput();
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;
  std::string_view Bytes() const noexcept {
    return mapped_ != nullptr ? std::string_view(mapped_, size_) : std::string_view(data_);
  }
  bool IsMapped() const noexcept { return mapped_ != nullptr; }
  // A mapped input's whole pages within [from, to) leave the process's memory; the bytes stay
  // as they were and are read back from the file cache when next touched. Nothing for an input
  // that is not mapped.
  void DropPages(size_t from, size_t to) const noexcept;
  // A mapped input's pages enter the process as they are first read; this maps them all now,
  // which is quicker for an input read whole (see TDropBehindReader for one that is not).
  void MakeResident() const noexcept;

 private:
  bool Map(int handle, size_t size);
  std::string data_;  // what was read, when not mapped
  char* mapped_ = nullptr;
  size_t size_ = 0;  // of the mapping
};

// While one lives, the end of the tool on a mapped input that shrank (see TInput) also removes
// the named temporary: an output written while its input is still being read.
class TRemoveOnInputShrink {
 public:
  explicit TRemoveOnInputShrink(const std::string& tempName) noexcept;
  ~TRemoveOnInputShrink();
  TRemoveOnInputShrink(const TRemoveOnInputShrink&) = delete;
  TRemoveOnInputShrink& operator=(const TRemoveOnInputShrink&) = delete;
};

// Runs fill with the stream the output goes to. Files are written through a temporary renamed
// over the target as fill writes: whole or not at all. Standard output gets the bytes once
// fill has written them all. A failed write raises TBadInput naming the output.
void WriteOutput(const std::string& path, const std::function<void(vcl::TStream& out)>& fill);
void WriteOutput(const std::string& path, std::string_view bytes);
// The tree in the form at path, as WriteOutput writes.
void WriteOutput(const std::string& path, const TForm& form, nodrel::TNodrel* root,
                 const TWriteOptions& options);
// A write past the file size limit (ulimit -f) fails like any other write instead of ending the
// process by SIGXFSZ, which would leave the temporary behind.
void TreatFileSizeLimitAsWriteError();
// Reads a tree from path in form `from` (detected when empty); form names the form read.
std::unique_ptr<nodrel::TNodrel> Load(const std::string& path, const std::string& from,
                                      const std::string& rootClass, std::string* form = nullptr);
// The same from an input already read.
std::unique_ptr<nodrel::TNodrel> Load(const TInput& input, const std::string& from,
                                      const std::string& rootClass, std::string* form = nullptr);
// Keeps a tree, unreleased, to the end of the process, for a tree whose work is done: the
// system takes its memory back at exit at once, where destroying a large tree node by node
// takes about as long as writing it. A node holds nothing that needs its destructor (no file,
// no lock). One tree is kept; another one is destroyed here.
void KeepUntilExit(std::unique_ptr<nodrel::TNodrel> tree) noexcept;
// The form an input is read in: from when given, else detected (DetectForm); TBadUsage for a
// form that cannot be read.
const TForm& ReadableForm(std::string_view bytes, const std::string& from);
// Writes "nodrel: <message>" as one line on standard error: bytes that are not printable
// (line breaks, NUL, other controls) as \xNN, and a message longer than 400 bytes cut in the
// middle, so that input quoted in a message never breaks or floods the line.
void ReportError(std::string_view message);
// Writes "nodrel: out of memory" on standard error without allocating.
void ReportOutOfMemory() noexcept;

// Adds --max-depth LEVELS to command: how deep a tree read in any form may nest (the root is
// level 1; 0 for no bound). Run SetReadDepth with it once the command line is parsed.
void AddMaxDepthOption(CLI::App& command, int& levels);
void SetReadDepth(int levels);

// TBadUsage unless rootClass is a registered tree node class.
void CheckRootClass(const std::string& rootClass);

// The tree unit runs for the tool's whole life. Its shut-down shows a notice in a message box,
// which a command-line run has no one to show to: with quiet, boxes are dropped, so that
// standard error carries only the tool's own error line. A shut-down in the destructor that
// fails (the notice finding no memory) is dropped: the tool's work is done by then.
class TUnitRun {
 public:
  explicit TUnitRun(bool quiet);
  ~TUnitRun();
  TUnitRun(const TUnitRun&) = delete;
  TUnitRun& operator=(const TUnitRun&) = delete;
  // Shuts the unit down now (while a GUI can still show the notice); the destructor then
  // does nothing.
  void Finish();

 private:
  bool running_ = true;
};

}  // namespace nodreltool
