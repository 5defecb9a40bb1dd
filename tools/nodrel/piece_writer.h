// Writing a text made a piece at a time on a second thread, while the next piece is made.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace vcl {
class TStream;
}

namespace nodreltool {

// Pieces handed over are written to the stream, in order, by a thread of its own, started with
// the first piece handed over (a text of one piece is written by Finish alone). The writing
// overlaps the making of the next piece: for a file, the copy into the file cache and the
// cache's growth are as much work as making the text. A write that fails is raised by the next
// Send or by Finish, with errno as the failed write left it; later pieces are then dropped.
// Without a thread (none could be started) every piece is written where it is handed over.
class TPieceWriter {
 public:
  explicit TPieceWriter(vcl::TStream& stream) noexcept : stream_(stream) {}
  ~TPieceWriter();  // waits for the piece being written; drops those not yet begun
  TPieceWriter(const TPieceWriter&) = delete;
  TPieceWriter& operator=(const TPieceWriter&) = delete;

  // Hands piece over to be written; piece comes back empty, in the memory of an earlier piece.
  // Waits while the piece before it is not yet taken up by the thread.
  void Send(std::string& piece);
  // Writes piece after the others and waits until all are written.
  void Finish(std::string& piece);

 private:
  void Run() noexcept;
  void Stop() noexcept;
  [[noreturn]] void RaiseFailure();

  vcl::TStream& stream_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string slot_;   // the piece handed over, until the thread takes it (then its spare)
  bool full_ = false;  // slot_ holds a piece to write
  bool busy_ = false;  // the thread is writing a piece
  bool stop_ = false;  // no more pieces come
  std::exception_ptr failure_;
  int failureErrno_ = 0;
};

}  // namespace nodreltool
