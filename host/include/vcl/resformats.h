// The binary formats of the resources a module carries for the environment: device-independent
// bitmaps (RT_BITMAP, and the image of an icon, RT_ICON), icon group directories (RT_GROUP_ICON)
// and version information (RT_VERSION). All numbers are little-endian.
//
// Parsers check every field and every length against the bytes they are given before using it,
// never read past them, and raise EInvalidImage with a message naming the format and what is
// wrong. Builders raise EInvalidImage for arguments the format cannot hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vcl/sysutils.h"

namespace vcl {

// ---------------------------------------------------------------------------------------------
// Device-independent bitmaps, as a bitmap resource holds them (no BITMAPFILEHEADER):
//   BITMAPINFOHEADER (40 bytes): biSize, biWidth, biHeight (i32, positive: rows bottom-up),
//     biPlanes (1), biBitCount, biCompression (0: uncompressed), biSizeImage, biXPelsPerMeter,
//     biYPelsPerMeter, biClrUsed (0: 2^biBitCount), biClrImportant
//   the colour table: biClrUsed RGBQUADs (blue, green, red, 0)
//   the rows, each padded to 4 bytes, pixels packed from the most significant bits.
// An icon image (RT_ICON) is the same with biHeight doubled: the colour (XOR) rows, then as many
// rows of a 1-bit AND mask (bit set: transparent).

inline constexpr uint32_t kDibHeaderSize = 40;  // the size of BITMAPINFOHEADER

// What ParseDib reads: a plain bitmap, or an icon image with its AND mask.
enum TDibKind { dkBitmap, dkIconImage };

// A parsed bitmap or icon image.
struct TDibInfo {
  int Width = 0;     // pixels per row
  int Height = 0;    // rows of the picture (half the header's height for an icon image)
  int BitCount = 0;  // 1, 4 or 8
  int Colors = 0;    // entries of the colour table
  std::vector<uint32_t> Palette;  // Colors entries, 0x00RRGGBB
  std::vector<uint8_t> Pixels;    // Width * Height colour indices, top row first
  std::vector<uint8_t> Mask;      // icon image: Width * Height, 1 = transparent; else empty
};

// A bitmap of 4 bits per pixel with the 16 colours of palette (0x00RRGGBB); pixels holds
// width * height indices below 16, top row first. biSizeImage is set, biClrUsed is 16.
std::vector<uint8_t> BuildDib4(int width, int height, std::span<const uint32_t, 16> palette,
                               std::span<const uint8_t> pixels);

// An icon image of 4 bits per pixel (width and height 1 to 256): the header with the doubled
// height, the colour table, the colour rows, then the AND mask from mask (width * height bytes,
// nonzero = transparent). Transparent pixels should have a black colour index, since the
// colour rows are drawn with XOR there.
std::vector<uint8_t> BuildIconImage4(int width, int height, std::span<const uint32_t, 16> palette,
                                     std::span<const uint8_t> pixels,
                                     std::span<const uint8_t> mask);

// Reads a bitmap of 1, 4 or 8 bits per pixel, uncompressed, with a header of at least 40 bytes
// (the fields past 40 are skipped), bottom-up or (not for an icon image) top-down. Every pixel's
// index must lie inside the colour table. Bytes after the last row are ignored.
TDibInfo ParseDib(std::span<const uint8_t> bytes, TDibKind kind = dkBitmap);

// ---------------------------------------------------------------------------------------------
// Icon groups: the directory (u16 reserved 0, u16 type 1, u16 count) and count entries of 14
// bytes: u8 width, u8 height (0 stands for 256), u8 colour count (0 for 256 colours or more),
// u8 reserved, u16 planes, u16 bit count, u32 bytes of the image, u16 the image's RT_ICON id.

// One image of an icon group; sizes as numbers (256, not the stored 0).
struct TIconGroupEntry {
  int Width = 0;            // 1 to 256
  int Height = 0;           // 1 to 256
  uint8_t ColorCount = 0;   // colour table entries, 0 for 256 or more
  uint16_t Planes = 1;      // colour planes
  uint16_t BitCount = 0;    // bits per pixel
  uint32_t BytesInRes = 0;  // the image's size in bytes
  uint16_t Id = 0;          // the image's RT_ICON resource id
  // Equal in every field.
  friend bool operator==(const TIconGroupEntry&, const TIconGroupEntry&) = default;
};

// The entry that describes the icon image (parsed as by ParseDib) stored under id.
TIconGroupEntry IconGroupEntryOf(std::span<const uint8_t> image, uint16_t id);

// At least one entry.
std::vector<uint8_t> BuildIconGroup(std::span<const TIconGroupEntry> entries);
// The entries of a directory: reserved 0, type 1, at least one entry, all inside bytes.
std::vector<TIconGroupEntry> ParseIconGroup(std::span<const uint8_t> bytes);

// ---------------------------------------------------------------------------------------------
// Version information: a tree of blocks, each u16 length (of the block with its children, not
// the padding after it), u16 value length, u16 type (1 text, 0 binary), a UTF-16 key with its
// terminator, zero padding to 4 bytes, the value, padding to 4 bytes, the children. Offsets are
// aligned from the start of the resource.
//   "VS_VERSION_INFO", value VS_FIXEDFILEINFO (52 bytes, signature 0xFEEF04BD)
//     "StringFileInfo"
//       "<language><code page>" as 8 hex digits: one String block per field, the value a
//                               terminated UTF-16 string, its value length in UTF-16 units
//     "VarFileInfo"
//       "Translation", value pairs of u16: language, code page

inline constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;      // VS_FIXEDFILEINFO's first field
inline constexpr uint32_t VS_FFI_STRUCVERSION = 0x00010000;   // its layout version, 1.0
inline constexpr uint32_t VS_FFI_FILEFLAGSMASK = 0x0000003F;  // the file flags the format defines
inline constexpr uint32_t VOS_WINDOWS32 = 0x00000004;         // the format's VOS__WINDOWS32
inline constexpr uint32_t VFT_APP = 1;                        // file type: a program
inline constexpr uint32_t VFT_DLL = 2;                        // file type: a library

// One string table and one translation. Strings are UTF-8 (stored as UTF-16), in their order.
struct TVersionInfo {
  uint16_t FileVersion[4] = {};                              // major, minor, release, build
  uint16_t ProductVersion[4] = {};                           // likewise
  uint32_t FileFlagsMask = VS_FFI_FILEFLAGSMASK;             // which FileFlags bits are meaningful
  uint32_t FileFlags = 0;                                    // debug, pre-release, ... bits
  uint32_t FileOS = VOS_WINDOWS32;                           // the system the file is for
  uint32_t FileType = VFT_DLL;                               // VFT_APP, VFT_DLL, ...
  uint32_t FileSubtype = 0;                                  // for drivers and fonts; 0 otherwise
  uint64_t FileDate = 0;                                     // a timestamp, usually 0
  uint16_t Language = 0;                                     // the translation's language id
  uint16_t CodePage = 0;                                     // the translation's code page
  std::vector<std::pair<std::string, std::string>> Strings;  // key and value, in order
  // Equal in every field.
  friend bool operator==(const TVersionInfo&, const TVersionInfo&) = default;
};

// Writes StringFileInfo with the table "<Language><CodePage>" (even when Strings is empty) and
// VarFileInfo with the one translation. String keys must not be empty.
std::vector<uint8_t> BuildVersionInfo(const TVersionInfo& info);

// Reads the fixed information, at most one string table and the first translation; blocks of
// other keys are skipped. Language and code page come from the table's key, or the translation
// when there is no table; where both are present they must agree.
TVersionInfo ParseVersionInfo(std::span<const uint8_t> bytes);

}  // namespace vcl
