// The host's stream family: TStream and its memory, descriptor, file and safe-save streams.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "vcl/object.h"
#include "vcl/sysutils.h"

namespace vcl {

// Seek origins: the offset counts from the start, from the position, from the end.
//@{
inline constexpr uint16_t soFromBeginning = 0;
inline constexpr uint16_t soFromCurrent = 1;
inline constexpr uint16_t soFromEnd = 2;
//@}

// File open modes: one access mode or'ed with one share mode, or fmCreate alone.
//@{
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t fmCreate = 0xFFFF;  // create or truncate, then read and write
//@}

// A sequence of bytes with a position. Streams implement Read, Write and Seek; the rest is built
// on them.
class TStream : public TObject {
  VCL_CLASS(TStream, TObject)
 public:
  TStream() = default;

  // Transfer up to count bytes at the position and advance it; they answer the number moved
  // (0 for count <= 0) and raise only for faults the stream cannot report as a short count.
  //@{
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  //@}
  // Answers the new position. Non-seekable streams raise EStreamError (SSeekNotImplemented).
  virtual int64_t Seek(int64_t offset, uint16_t origin) = 0;

  // The position in bytes from the start, by Seek (which raises for non-seekable streams).
  //@{
  int64_t GetPosition() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t position) { Seek(position, soFromBeginning); }
  //@}
  // By seeking to the end and back; streams that know their size override it.
  virtual int64_t GetSize();
  // Streams of fixed size ignore it.
  virtual void SetSize(int64_t size);

  // Exactly count bytes, in as many transfers as the stream needs, or EReadError / EWriteError
  // when a transfer moves nothing (and for count < 0).
  //@{
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  void WriteBuffer(std::string_view bytes);  // all of bytes, whatever their number
  //@}

  // Copies count bytes from source's position; count 0 copies all of source from its start.
  // Answers the number of bytes copied. EReadError when source has fewer or count < 0.
  int64_t CopyFrom(TStream* source, int64_t count);
};

// Everything from the stream's position to its end. A stream that can tell its size is read
// in one transfer of the bytes left (and then to its end, should it have grown); any other is
// read in chunks until a transfer moves nothing.
std::string ReadToEnd(TStream& stream);

// A stream over a growable block of memory. Seeking past the end is allowed; a write there
// zero-fills the gap. A negative position reads and writes nothing.
class TMemoryStream : public TStream {
  VCL_CLASS(TMemoryStream, TStream)
 public:
  TMemoryStream() = default;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Any position, past the end or negative, is taken; an unknown origin leaves it as it is.
  int64_t Seek(int64_t offset, uint16_t origin) override;
  int64_t GetSize() override { return size_; }
  // New bytes are zero; the position moves back to the end when it was past the new size. A
  // negative size raises EStreamError (SInvalidStreamSize).
  void SetSize(int64_t size) override;

  // The content, GetSize bytes (nullptr when the stream holds no memory). It moves when the
  // stream grows past its capacity, on SetCapacity, Clear and WriteByExchange.
  //@{
  void* Memory() noexcept { return memory_.get(); }
  const void* Memory() const noexcept { return memory_.get(); }
  //@}
  // The content as bytes, valid while Memory stays where it is.
  std::string_view View() const noexcept {
    return {reinterpret_cast<const char*>(memory_.get()), static_cast<size_t>(size_)};
  }
  int64_t Capacity() const noexcept { return capacity_; }  // bytes it can hold without growing
  // Never below the size. A capacity the address space cannot hold raises EStreamError
  // (SMemoryStreamError), one the heap cannot give std::bad_alloc.
  void SetCapacity(int64_t capacity);
  void Clear() noexcept;  // frees the memory: size, capacity and position 0

  // A block of bytes from malloc or realloc: size bytes in use of capacity.
  struct TBlock {
    uint8_t* data = nullptr;  // freed with free
    size_t size = 0;          // bytes in use
    size_t capacity = 0;      // bytes allocated
  };
  // Writes a block built elsewhere by taking its memory over instead of copying it, when that
  // leaves the stream exactly as WriteBuffer would: at position 0, replacing all the content
  // (the size is at most block.size, which is not 0). Memory() changes. block then holds the
  // stream's previous memory (its size 0; possibly null), for the caller to reuse or free.
  // False, and nothing taken, otherwise.
  bool WriteByExchange(TBlock& block) noexcept;
  // The block this thread keeps from the last large memory stream it freed (kept for the next
  // large stream), taken out of keeping for the caller to use or free, when its capacity is at
  // least minCapacity; null (and the block still kept) otherwise.
  static TBlock TakeKeptBlock(size_t minCapacity) noexcept;
  // Frees the block this thread keeps (nothing when none is kept).
  static void ReleaseKeptBlock() noexcept;

  // Replaces the content by all of stream (read from its start); the position becomes 0.
  void LoadFromStream(TStream* stream);
  // Writes the whole content at stream's position.
  void SaveToStream(TStream* stream) const;
  // Replaces the content by the file's; EFOpenError when it does not open.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;  // atomically, as TSaveFileStream

 private:
  void Reserve(int64_t needed);
  // Frees a block; a large one is kept for the thread's next large stream instead (see
  // stream.cpp), which is why the deleter knows the block's size.
  struct TFreeBlock {
    size_t capacity;  // value-initialised (0) by the empty unique_ptr
    void operator()(uint8_t* block) const noexcept;
  };
  std::unique_ptr<uint8_t[], TFreeBlock> memory_;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
};

// A stream over a POSIX file descriptor it does not own.
class THandleStream : public TStream {
  VCL_CLASS(THandleStream, TStream)
 public:
  explicit THandleStream(int handle) : handle_(handle) {}  // an open descriptor, or -1

  // Interrupted calls are retried; an error or the end of the file ends the transfer early, and
  // the count answers what was moved before it.
  //@{
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  //@}
  // Answers -1 when the descriptor cannot seek there (the position is unchanged then).
  int64_t Seek(int64_t offset, uint16_t origin) override;
  // Truncates or extends the file; the position moves back to the end when it was past it.
  // EStreamError (SInvalidStreamSize) for a negative size, EWriteError when the file refuses.
  void SetSize(int64_t size) override;
  int Handle() const noexcept { return handle_; }  // the descriptor, -1 when none is open

 protected:
  int handle_;  // derived streams that open the descriptor set it, and close it
};

// A file opened by name with the host's open modes. POSIX has no mandatory share modes: the share
// flags are accepted and not enforced. A name that does not open, or names a directory, raises
// EFOpenError (EFCreateError with fmCreate).
class TFileStream : public THandleStream {
  VCL_CLASS(TFileStream, THandleStream)
 public:
  // fmCreate creates the file (permissions 0666 less the umask) or truncates it; the other
  // modes open an existing file for the access mode in their low four bits (an access mode
  // beyond fmOpenReadWrite raises EFOpenError).
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;                                            // closes the file
  const std::string& FileName() const noexcept { return fileName_; }  // as given

 protected:
  std::string fileName_;  // as given
};

// Saves a file without ever leaving it partly written: the bytes go to a new temporary file
// beside the target, and Commit() flushes it and renames it over the target. Destroyed without a
// successful Commit (an exception while writing), the temporary is removed and the old file
// stays as it was. Failing to create the temporary or to replace the target raises EFCreateError,
// failing to write or flush it EWriteError. A symbolic link at the name is replaced, not followed.
class TSaveFileStream : public THandleStream {
  VCL_CLASS(TSaveFileStream, THandleStream)
 public:
  // Creates the temporary beside fileName (named fileName.~PID-N.tmp), with the permission bits
  // of the file it will replace, or 0666 less the umask when there is none.
  explicit TSaveFileStream(const std::string& fileName);
  ~TSaveFileStream() override;  // removes the temporary unless committed
  // Flushes the temporary to disk, closes it and renames it over the target; on failure the
  // temporary is removed. Once only: WriteBuffer after it, and a second Commit, raise EWriteError.
  void Commit();
  const std::string& FileName() const noexcept { return fileName_; }  // the target, as given
  const std::string& TempName() const noexcept { return tempName_; }  // gone after Commit

 private:
  void Discard() noexcept;
  std::string fileName_;
  std::string tempName_;
};

}  // namespace vcl
