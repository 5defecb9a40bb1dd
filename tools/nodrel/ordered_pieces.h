// A text made in pieces on worker threads and written in order by the calling thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace nodreltool {

// How a text in pieces is made.
struct TPiecePlan {
  size_t workers = 0;  // threads beside the calling one (fewer when some cannot start)
  size_t window = 1;   // pieces made or held at once, the one being written included (>= 1)
};

// Makes pieces 0, 1, ... with make(i, text), text coming empty with the memory of an earlier
// piece, and hands each to write(text) on the calling thread in order. make returns false for
// the first index past the last piece (and for any later one). Pieces are made by the workers
// and, when every worker is busy, by the calling thread; at most plan.window of them are held
// at once, so memory stays bounded by the largest pieces. The first failure in piece order (of
// a make, or of a write) is raised after the workers have stopped: the pieces before it are
// written, those after it dropped. Without workers the calling thread makes and writes each
// piece in turn.
void MakeAndWriteInOrder(const TPiecePlan& plan,
                         const std::function<bool(size_t, std::string&)>& make,
                         const std::function<void(std::string&)>& write);

// Worker threads worth starting beside the calling one for a text made in pieces: one fewer
// than the processors, at most cap.
size_t PieceWorkers(size_t cap);

}  // namespace nodreltool
