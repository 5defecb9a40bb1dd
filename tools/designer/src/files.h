// Whole files in and out, through the host's streams.
#pragma once

#include <string>
#include <string_view>

namespace designer {

// The file's bytes; the host's stream errors (EFOpenError, EReadError) when it cannot be read.
std::string ReadWholeFile(const std::string& fileName);
// Writes bytes to fileName atomically (vcl::TSaveFileStream): on any failure the host's stream
// error is raised and the old file is intact.
void WriteWholeFile(const std::string& fileName, std::string_view bytes);

}  // namespace designer
