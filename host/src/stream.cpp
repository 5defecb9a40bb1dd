#include "vcl/stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vcl/sysutils.h"
#include "vcl/threadexit.h"
#include "vcl/typinfo.h"

namespace vcl {

VCL_PUBLISHED(TStream)
VCL_PUBLISHED(TMemoryStream)
VCL_PUBLISHED(THandleStream)
VCL_PUBLISHED(TFileStream)
VCL_PUBLISHED(TSaveFileStream)

namespace {
int32_t ClampCount(int64_t available, int32_t count) {
  return static_cast<int32_t>(std::min<int64_t>(available, count));
}
}  // namespace

// ---- TStream ------------------------------------------------------------------------------

int64_t TStream::GetSize() {
  const int64_t position = Seek(0, soFromCurrent);
  const int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

void TStream::SetSize(int64_t /*size*/) {}

// Both loop over short transfers, so that streams delivering in pieces (pipes) work; a transfer
// that moves nothing ends them.
void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count < 0) throw EReadError(std::string(res::SReadError));
  for (int32_t done = 0; done < count;) {
    const int32_t n = Read(static_cast<char*>(buffer) + done, count - done);
    if (n <= 0) throw EReadError(std::string(res::SReadError));
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count < 0) throw EWriteError(std::string(res::SWriteError));
  for (int32_t done = 0; done < count;) {
    const int32_t n = Write(static_cast<const char*>(buffer) + done, count - done);
    if (n <= 0) throw EWriteError(std::string(res::SWriteError));
    done += n;
  }
}

void TStream::WriteBuffer(std::string_view bytes) {
  // Larger than one transfer can say: write it in pieces.
  constexpr size_t kMax = std::numeric_limits<int32_t>::max();
  while (bytes.size() > kMax) {
    WriteBuffer(bytes.data(), static_cast<int32_t>(kMax));
    bytes.remove_prefix(kMax);
  }
  WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

int64_t TStream::CopyFrom(TStream* source, int64_t count) {
  if (count < 0) throw EReadError(std::string(res::SReadError));
  if (count == 0) {
    source->SetPosition(0);
    count = source->GetSize();
  }
  constexpr int32_t kChunk = 64 * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
  for (int64_t left = count; left > 0;) {
    const int32_t n = ClampCount(left, kChunk);
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

namespace {
// The bytes left after the position, when the stream can tell; 0 when it cannot.
size_t RemainingSize(TStream& stream) {
  try {
    const int64_t position = stream.GetPosition();
    const int64_t size = stream.GetSize();
    return position >= 0 && size > position ? static_cast<size_t>(size - position) : 0;
  } catch (const EStreamError&) {  // a stream that cannot seek
    return 0;
  }
}
}  // namespace

std::string ReadToEnd(TStream& stream) {
  const size_t expected = RemainingSize(stream);
  std::string bytes(expected, '\0');
  size_t used = 0;
  while (used < expected) {
    const auto want = static_cast<int32_t>(
        std::min<size_t>(expected - used, std::numeric_limits<int32_t>::max()));
    const int32_t got = stream.Read(bytes.data() + used, want);
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  bytes.resize(used);
  if (used < expected) return bytes;  // a transfer moved nothing: that was the end
  char chunk[64 * 1024];
  for (int32_t got; (got = stream.Read(chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<size_t>(got));
  return bytes;
}

// ---- TMemoryStream ------------------------------------------------------------------------

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  const int32_t n = ClampCount(size_ - position_, count);
  std::memcpy(buffer, memory_.get() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || position_ < 0 || position_ > std::numeric_limits<int64_t>::max() - count)
    return 0;
  const int64_t end = position_ + count;
  if (end > size_) {
    Reserve(end);
    if (position_ > size_)
      std::memset(memory_.get() + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  std::memcpy(memory_.get() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, uint16_t origin) {
  switch (origin) {
    case soFromBeginning:
      position_ = offset;
      break;
    case soFromCurrent:
      position_ += offset;
      break;
    case soFromEnd:
      position_ = size_ + offset;
      break;
    default:
      break;  // unknown origin: the position stays
  }
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(Format(res::SInvalidStreamSize, size));
  if (size > size_) {
    Reserve(size);
    std::memset(memory_.get() + size_, 0, static_cast<size_t>(size - size_));
  }
  size_ = size;
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Reserve(int64_t needed) {
  if (needed <= capacity_) return;
  // Grow by half again at least, so that a run of small writes costs amortised O(1) each.
  SetCapacity(std::max({needed, capacity_ + capacity_ / 2, int64_t{256}}));
}

namespace {
// Large blocks (whole saved trees) are page-aligned and asked to use huge pages where the
// system offers them on request: filling a fresh block then costs a few hundred page faults
// instead of tens of thousands. The last large block a thread freed is kept for its next large
// stream of about that size, so that a stream filled, dropped and made again (a tree saved over
// and over) does not fault in its memory every time. Sanitizer builds keep nothing, so that a
// use after free is still caught.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBlock = 4 * kHugePage;
constexpr size_t kKeepBlock = size_t{256} << 20;

// Trivially destructible, so that it outlives every destructor of the thread; EndSpare frees
// the kept block when the thread ends and stops keeping from then on.
struct TSpareBlock {
  uint8_t* block;
  size_t capacity;
  bool ended;
  bool watched;  // EndSpare is registered for the thread
};
thread_local TSpareBlock spare{};

void EndSpare(void*) noexcept {
  spare.ended = true;
  std::free(spare.block);
  spare.block = nullptr;
}

struct TNewBlock {
  uint8_t* data;
  size_t capacity;
};

// The kept block, out of keeping, when its capacity lies in [least, most]; null otherwise.
TNewBlock TakeSpare(size_t least, size_t most) noexcept {
  if (spare.block == nullptr || spare.capacity < least || spare.capacity > most) return {};
  const TNewBlock kept{spare.block, spare.capacity};
  spare.block = nullptr;
  spare.capacity = 0;
  return kept;
}

TNewBlock AllocateBlock(size_t capacity) {
  if (capacity < kLargeBlock) return {static_cast<uint8_t*>(std::malloc(capacity)), capacity};
  const size_t rounded = (capacity + kHugePage - 1) / kHugePage * kHugePage;
  if (const TNewBlock kept = TakeSpare(rounded, 2 * rounded); kept.data != nullptr) return kept;
  auto* block = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
#ifdef MADV_HUGEPAGE
  if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return {block, rounded};
}
}  // namespace

void TMemoryStream::TFreeBlock::operator()(uint8_t* block) const noexcept {
  if (!VCL_CHECKED_MEMORY && block != nullptr && capacity >= kLargeBlock &&
      capacity <= kKeepBlock && !spare.ended &&
      (spare.watched || (spare.watched = AtThreadExit(EndSpare, nullptr)))) {
    std::free(spare.block);
    spare.block = block;
    spare.capacity = capacity;
    return;
  }
  std::free(block);
}

TMemoryStream::TBlock TMemoryStream::TakeKeptBlock(size_t minCapacity) noexcept {
  const TNewBlock kept = TakeSpare(minCapacity, std::numeric_limits<size_t>::max());
  return {kept.data, 0, kept.capacity};
}

void TMemoryStream::ReleaseKeptBlock() noexcept {
  std::free(spare.block);
  spare.block = nullptr;
  spare.capacity = 0;
}

bool TMemoryStream::WriteByExchange(TBlock& block) noexcept {
  if (position_ != 0 || block.data == nullptr || block.size == 0 ||
      block.size > static_cast<size_t>(std::numeric_limits<int64_t>::max()) ||
      size_ > static_cast<int64_t>(block.size))
    return false;
  const TBlock previous{memory_.get(), 0, memory_.get_deleter().capacity};
  (void)memory_.release();
  memory_ = std::unique_ptr<uint8_t[], TFreeBlock>(block.data, TFreeBlock{block.capacity});
  size_ = position_ = static_cast<int64_t>(block.size);
  capacity_ = static_cast<int64_t>(block.capacity);
  block = previous;
  return true;
}

void TMemoryStream::SetCapacity(int64_t capacity) {
  capacity = std::max(capacity, size_);
  if (capacity == capacity_) return;
  std::unique_ptr<uint8_t[], TFreeBlock> grown;
  if (capacity > 0) {
    if (static_cast<uint64_t>(capacity) > std::numeric_limits<size_t>::max() / 2)
      throw EStreamError(std::string(res::SMemoryStreamError));
    const TNewBlock block = AllocateBlock(static_cast<size_t>(capacity));
    // A size the address space could hold but the heap cannot give is memory running out.
    if (block.data == nullptr) throw std::bad_alloc();
    grown = std::unique_ptr<uint8_t[], TFreeBlock>(block.data, TFreeBlock{block.capacity});
    if (size_ > 0) std::memcpy(grown.get(), memory_.get(), static_cast<size_t>(size_));
  }
  memory_ = std::move(grown);
  capacity_ = capacity;
}

void TMemoryStream::Clear() noexcept {
  memory_.reset();
  size_ = capacity_ = position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  const int64_t count = stream->GetSize();
  SetSize(count);
  position_ = 0;
  for (int64_t done = 0; done < count;) {
    const int32_t n = ClampCount(count - done, std::numeric_limits<int32_t>::max());
    stream->ReadBuffer(memory_.get() + done, n);
    done += n;
  }
}

void TMemoryStream::SaveToStream(TStream* stream) const { stream->WriteBuffer(View()); }

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  TSaveFileStream file(fileName);
  SaveToStream(&file);
  file.Commit();
}

// ---- THandleStream ------------------------------------------------------------------------

int32_t THandleStream::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::read(handle_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle_, static_cast<const char*>(buffer) + done,
                              static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, uint16_t origin) {
  int whence;
  switch (origin) {
    case soFromBeginning:
      whence = SEEK_SET;
      break;
    case soFromCurrent:
      whence = SEEK_CUR;
      break;
    case soFromEnd:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  return ::lseek(handle_, static_cast<off_t>(offset), whence);
}

void THandleStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(Format(res::SInvalidStreamSize, size));
  const int64_t position = Seek(0, soFromCurrent);
  if (::ftruncate(handle_, static_cast<off_t>(size)) != 0)
    throw EWriteError(std::string(res::SWriteError));
  if (position > size) Seek(size, soFromBeginning);
}

// ---- TFileStream ----------------------------------------------------------------------------

namespace {
bool IsDirectory(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(-1), fileName_(fileName) {
  if (mode == fmCreate) {
    handle_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle_ < 0) throw EFCreateError(Format(res::SFCreateError, fileName));
    return;
  }
  int flags = O_CLOEXEC;
  switch (mode & 0x000F) {
    case fmOpenRead:
      flags |= O_RDONLY;
      break;
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      throw EFOpenError(Format(res::SFOpenError, fileName));
  }
  handle_ = ::open(fileName.c_str(), flags);
  if (handle_ >= 0 && IsDirectory(handle_)) {
    ::close(handle_);
    handle_ = -1;
  }
  if (handle_ < 0) throw EFOpenError(Format(res::SFOpenError, fileName));
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(handle_);
}

// ---- TSaveFileStream ------------------------------------------------------------------------

TSaveFileStream::TSaveFileStream(const std::string& fileName)
    : THandleStream(-1), fileName_(fileName) {
  // A unique name in the target's directory, so that the final rename stays on one file system.
  // Created with 0666 so that the umask applies as it does to a new file.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100 && handle_ < 0; ++attempt) {
    tempName_ = fileName + ".~" + IntToStr(::getpid()) + "-" + IntToStr(counter++) + ".tmp";
    handle_ = ::open(tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle_ < 0 && errno != EEXIST) break;
  }
  if (handle_ < 0) throw EFCreateError(Format(res::SFCreateError, fileName));
  // Replacing an existing file keeps its permission bits.
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    (void)::fchmod(handle_, st.st_mode & 07777);
}

TSaveFileStream::~TSaveFileStream() { Discard(); }

void TSaveFileStream::Discard() noexcept {
  if (handle_ < 0) return;
  ::close(handle_);
  handle_ = -1;
  ::unlink(tempName_.c_str());
}

void TSaveFileStream::Commit() {
  if (handle_ < 0) throw EWriteError(std::string(res::SWriteError));
  if (::fsync(handle_) != 0) {
    Discard();
    throw EWriteError(std::string(res::SWriteError));
  }
  const int fd = handle_;
  handle_ = -1;
  if (::close(fd) != 0) {
    ::unlink(tempName_.c_str());
    throw EWriteError(std::string(res::SWriteError));
  }
  if (::rename(tempName_.c_str(), fileName_.c_str()) != 0) {
    ::unlink(tempName_.c_str());
    throw EFCreateError(Format(res::SFCreateError, fileName_));
  }
}

}  // namespace vcl
