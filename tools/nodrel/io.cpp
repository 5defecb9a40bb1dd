#include "io.h"

#include <unistd.h>

#include <cstdio>

#include "nodrel/classlist.h"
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
  const std::string line = "nodrel: " + vcl::EscapeForMessage(message, 400) + "\n";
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
