// Hexadecimal conversion of byte buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {

// Appends two upper-case hex digits per byte, high nibble first.
void BinToHex(const void* buffer, size_t count, std::string& out);
std::string BinToHex(const void* buffer, size_t count);

// Converts consecutive digit pairs (either case) from text into at most bufSize bytes; stops at
// the first pair that is not two hex digits. Returns the number of bytes converted.
size_t HexToBin(std::string_view text, void* buffer, size_t bufSize);

}  // namespace vcl
