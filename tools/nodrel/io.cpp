#include "io.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "nodrel/classlist.h"
#include "vcl/application.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace nodreltool {

std::string ReadInput(const std::string& path) {
  if (path == "-") {
    vcl::THandleStream in(STDIN_FILENO);
    std::string bytes;
    char chunk[65536];
    for (int32_t got; (got = in.Read(chunk, sizeof chunk)) > 0;)
      bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
  }
  vcl::TFileStream file(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  // One transfer moves less than 2 GiB: a larger file is read in pieces.
  constexpr size_t kMaxTransfer = std::numeric_limits<int32_t>::max();
  for (size_t done = 0; done < bytes.size();) {
    const size_t n = std::min(bytes.size() - done, kMaxTransfer);
    file.ReadBuffer(bytes.data() + done, static_cast<int32_t>(n));
    done += n;
  }
  return bytes;
}

void WriteOutput(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    vcl::THandleStream out(STDOUT_FILENO);
    out.WriteBuffer(bytes);
    return;
  }
  vcl::TSaveFileStream file(path);
  file.WriteBuffer(bytes);
  file.Commit();
}

std::unique_ptr<nodrel::TNodrel> Load(const std::string& path, const std::string& from,
                                      const std::string& rootClass, std::string* formName) {
  const std::string bytes = ReadInput(path);
  const TForm& form = from.empty() ? DetectForm(bytes) : FindForm(from);
  if (!form.read) throw TBadUsage("the " + form.name + " form cannot be read");
  if (formName != nullptr) *formName = form.name;
  return form.read(bytes, rootClass);
}

void ReportError(std::string_view message) {
  constexpr size_t kLimit = 400, kKeep = 190;
  std::string line = "nodrel: ";
  auto append = [&line](std::string_view part) {
    for (const char ch : part) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        line += escaped;
      } else {
        line += static_cast<char>(c);
      }
    }
  };
  if (message.size() > kLimit) {
    append(message.substr(0, kKeep));
    line += " ... ";
    append(message.substr(message.size() - kKeep));
  } else {
    append(message);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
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

TUnitRun::~TUnitRun() { Finish(); }

void TUnitRun::Finish() {
  if (!running_) return;
  running_ = false;
  nodrel::Finalization();
}

}  // namespace nodreltool
