#include "io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

#include "nodrel/classlist.h"
#include "nodrel/streaming.h"
#include "vcl/application.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"

namespace nodreltool {

std::string ReadInput(const std::string& path) {
  if (path == "-") {
    vcl::THandleStream in(STDIN_FILENO);
    return vcl::ReadToEnd(in);
  }
  vcl::TFileStream file(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  return vcl::ReadToEnd(file);
}

void WriteOutput(const std::string& path, const std::string& bytes) {
  // A failed write names the output and, when the system gave one, its reason (a full disk, a
  // file size limit); the temporary is gone once the stream is.
  auto fail = [&path](const vcl::EWriteError& e, int error) {
    std::string message = (path == "-" ? std::string("standard output") : path) + ": " + e.what();
    if (error != 0) message += std::string(" (") + std::strerror(error) + ")";
    throw TBadInput(message);
  };
  errno = 0;
  if (path == "-") {
    vcl::THandleStream out(STDOUT_FILENO);
    try {
      out.WriteBuffer(bytes);
    } catch (const vcl::EWriteError& e) {
      fail(e, errno);
    }
    return;
  }
  vcl::TSaveFileStream file(path);
  try {
    file.WriteBuffer(bytes);
    file.Commit();
  } catch (const vcl::EWriteError& e) {
    fail(e, errno);
  }
}

void TreatFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

std::unique_ptr<nodrel::TNodrel> Load(const std::string& path, const std::string& from,
                                      const std::string& rootClass, std::string* formName) {
  const std::string bytes = ReadInput(path);
  const TForm& form = from.empty() ? DetectForm(bytes) : FindForm(from);
  if (!form.read) throw TBadUsage("the " + form.name + " form cannot be read");
  if (formName != nullptr) *formName = form.name;
  return form.read(bytes, rootClass);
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
