/*
 * Routes message boxes and exception reports through one process-wide application object. An
 * exception goes to the installed exception hook, or else becomes an error box. A box goes to the
 * installed handler, else to the default display, else to stderr. Hooks and title share one mutex,
 * which is released before a hook runs.
 */
#include "vcl/application.h"
#include "vcl/detail/immortal.h"

#include <cstdio>

#include "vcl/sysutils.h"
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
    // Copied under the lock but called after it, so a handler can replace itself or open another
    // box without finding the mutex held by its own call.
    handler = handler_ ? handler_ : display_;
  }
  return handler ? handler(text, caption, flags) : WriteToStderr(text, caption, flags);
}

TMessageBoxHandler TApplication::SetDefaultMessageBox(TMessageBoxHandler display) {
  std::lock_guard lock(mutex_);
  // The swap leaves the previous display in the parameter, so the caller gets it back and can
  // restore it later.
  std::swap(display_, display);
  return display;
}

TMessageBoxHandler TApplication::SetMessageBoxHandler(TMessageBoxHandler handler) {
  std::lock_guard lock(mutex_);
  std::swap(handler_, handler);
  return handler;
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), GetTitle(), MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(const std::exception& e) noexcept {
  // EAbort ends an operation silently: neither the hook nor a box sees it.
  if (dynamic_cast<const EAbort*>(&e) != nullptr) return;
  try {
    std::function<void(const std::exception&)> handler;
    {
      std::lock_guard lock(mutex_);
      handler = onException_;
    }
    if (handler)
      handler(e);
    else
      ShowException(e);
  } catch (...) {  // reporting failed (out of memory, say): nothing more can be shown
  }
}

void TApplication::SetOnException(std::function<void(const std::exception&)> handler) {
  std::lock_guard lock(mutex_);
  onException_ = std::move(handler);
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
  static TApplication* const application = Immortal(new TApplication(nullptr));
  return *application;
}

}  // namespace vcl
