#include "vcl/application.h"

#include <cstdio>

#include "vcl/typinfo.h"

namespace vcl {

VCL_PUBLISHED(TApplication)

namespace {
int WriteToStderr(const std::string& text, const std::string& caption, int /*flags*/) {
  // One write, so that boxes from several threads do not interleave.
  const std::string line = (caption.empty() ? std::string() : caption + ": ") + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return IDOK;
}
}  // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  TMessageBoxHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  return handler ? handler(text, caption, flags) : WriteToStderr(text, caption, flags);
}

TMessageBoxHandler TApplication::SetMessageBoxHandler(TMessageBoxHandler handler) {
  std::lock_guard lock(mutex_);
  std::swap(handler_, handler);
  return handler;
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), GetTitle(), MB_OK | MB_ICONERROR);
}

std::string TApplication::GetTitle() const {
  std::lock_guard lock(mutex_);
  return title_;
}

void TApplication::SetTitle(const std::string& title) {
  std::lock_guard lock(mutex_);
  title_ = title;
}

TApplication& Application() {
  // Never destroyed: code running during static destruction may still report through it.
  static TApplication* const application = new TApplication(nullptr);
  return *application;
}

}  // namespace vcl
