/*
 * Reads a whole file into a string, and replaces a file's contents with given bytes; failures
 * travel on as exceptions.
 */
#include "files.h"

#include <sys/stat.h>

#include "vcl/stream.h"

namespace designer {

std::string ReadWholeFile(const std::string& fileName) {
  // A directory opens for reading but reads nothing.
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw vcl::EFOpenError(vcl::Format(vcl::res::SFOpenError, fileName));
  vcl::TFileStream file(fileName, vcl::fmOpenRead);
  std::string bytes;
  char buffer[65536];
  for (int32_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes) {
  vcl::TSaveFileStream out(fileName);
  out.WriteBuffer(bytes);
  // The old file is replaced only here, so an exception from WriteBuffer leaves it as it was.
  out.Commit();
}

}  // namespace designer
