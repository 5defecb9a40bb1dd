/*
 * Hands text to a writing thread through a single slot, so one piece can wait while another is
 * written. Both sides share one mutex and one condition variable, each waiting on the flags.
 * Finish must come last, since stopping alone drops a waiting piece.
 */
#include "piece_writer.h"

#include <cerrno>

#include "vcl/stream.h"

namespace nodreltool {

TPieceWriter::~TPieceWriter() { Stop(); }

void TPieceWriter::Stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TPieceWriter::RaiseFailure() {
  // Joining first lets the failure be read without the lock.
  Stop();
  errno = failureErrno_;  // the reason of the write that failed, for the message that names it
  std::rethrow_exception(failure_);
}

void TPieceWriter::Send(std::string& piece) {
  // Testing stop_ keeps a failed start from being tried again.
  if (!thread_.joinable() && !stop_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {  // no thread: pieces are written as they come
      stop_ = true;
    }
  }
  if (!thread_.joinable()) {
    stream_.WriteBuffer(piece);
    piece.clear();
    return;
  }
  // The first swap brings back a string that never held a piece, so the room is reserved again.
  const size_t capacity = piece.capacity();
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !full_ || failure_ != nullptr; });
    if (failure_ != nullptr) {
      // Stop locks mutex_ too, so still holding it here would deadlock.
      lock.unlock();
      RaiseFailure();
    }
    slot_.swap(piece);
    full_ = true;
  }
  changed_.notify_all();
  piece.clear();
  piece.reserve(capacity);
}

void TPieceWriter::Finish(std::string& piece) {
  if (!thread_.joinable()) {
    stream_.WriteBuffer(piece);
    piece.clear();
    return;
  }
  Send(piece);
  bool failed;
  {
    std::unique_lock lock(mutex_);
    // full_ clears when the thread takes the piece, before it is written, so busy_ must be clear
    // too.
    changed_.wait(lock, [this] { return (!full_ && !busy_) || failure_ != nullptr; });
    failed = failure_ != nullptr;
  }
  if (failed) RaiseFailure();
  Stop();
}

void TPieceWriter::Run() noexcept {
  std::string writing;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return full_ || stop_; });
      if (stop_) return;
      writing.swap(slot_);  // the slot keeps the memory of the piece written last
      full_ = false;
      busy_ = true;
    }
    changed_.notify_all();
    try {
      stream_.WriteBuffer(writing);
    } catch (...) {
      // errno is per thread and later calls may change it, so it is copied first.
      const int error = errno;
      const std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      failureErrno_ = error;
      busy_ = false;
      changed_.notify_all();
      return;
    }
    writing.clear();
    {
      const std::lock_guard lock(mutex_);
      busy_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace nodreltool
