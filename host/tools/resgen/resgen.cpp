// vcl_resgen: writes the pictures and the version information that the component packages carry
// as resources (cmake/Resources.cmake, morvane_package_images).
//
//   vcl_resgen OUTDIR
//
// writes into OUTDIR (made when missing), each file atomically and the same on every run:
//   trootcollection.bmp  RT_BITMAP TROOTCOLLECTION: the palette glyph, 24x24, 16 colours, the
//                        bitmap as a resource holds it (no file header)
//   mainicon.icon        RT_ICON 1: the icon image, 32x32, 16 colours, with its AND mask
//   mainicon.group       RT_GROUP_ICON MAINICON: the group naming icon 1
//   version.bin          RT_VERSION 1: version 1.0.0.0, language 0x0419, code page 1251, the
//                        usual string fields, all empty
//
// The pictures are drawn below as character grids over the 16-colour palette. On an error the
// tool prints one line, "vcl_resgen: message", and exits with status 1 (2 for usage errors).
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/resformats.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"

namespace {

// The standard 16 colours, 0x00RRGGBB, and the character that stands for each in the grids.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// black, maroon, green, olive, navy, purple, teal, silver (the glyph's background), grey, red,
// lime, yellow, blue, fuchsia, aqua, white; a space is a transparent pixel of the icon.
constexpr std::string_view kLegend = "krgonpt.dRGybmcw";

// The palette glyph: a root card (navy title) with two child cards (teal titles) hung from it,
// each card casting a grey shadow, on the silver of the component palette. The bottom-left pixel
// is background, as the palette takes that colour for transparent.
constexpr std::string_view kGlyph[] = {
    "........................",  //
    ".......kkkkkkkkk........",  //
    ".......knnnnnnnkd.......",  //
    ".......kwwwwwwwkd.......",  //
    ".......kwdddddwkd.......",  //
    ".......kwwwwwwwkd.......",  //
    ".......kwdddwwwkd.......",  //
    ".......kkkkkkkkkd.......",  //
    "........ddddddddd.......",  //
    "...........k............",  //
    "...........k............",  //
    ".....kkkkkkkkkkkkk......",  //
    ".....k...........k......",  //
    ".....k...........k......",  //
    ".....k...........k......",  //
    ".kkkkkkkkk...kkkkkkkkk..",  //
    ".ktttttttkd..ktttttttkd.",  //
    ".kwwwwwwwkd..kwwwwwwwkd.",  //
    ".kwdddddwkd..kwdddddwkd.",  //
    ".kwwwwwwwkd..kwwwwwwwkd.",  //
    ".kwdddwwwkd..kwdddwwwkd.",  //
    ".kkkkkkkkkd..kkkkkkkkkd.",  //
    "..ddddddddd...ddddddddd.",  //
    "........................",  //
};

// The icon: the same tree, larger, on a transparent ground.
constexpr std::string_view kIcon[] = {
    "                                ",  //
    "                                ",  //
    "         kkkkkkkkkkkkk          ",  //
    "         knnnnnnnnnnnkd         ",  //
    "         knnnnnnnnnnnkd         ",  //
    "         kwwwwwwwwwwwkd         ",  //
    "         kwdddddddddwkd         ",  //
    "         kwwwwwwwwwwwkd         ",  //
    "         kwddddddwwwwkd         ",  //
    "         kwwwwwwwwwwwkd         ",  //
    "         kkkkkkkkkkkkkd         ",  //
    "          ddddddddddddd         ",  //
    "               k                ",  //
    "               k                ",  //
    "               k                ",  //
    "       kkkkkkkkkkkkkkkkk        ",  //
    "       k               k        ",  //
    "       k               k        ",  //
    "       k               k        ",  //
    "       k               k        ",  //
    " kkkkkkkkkkkkk   kkkkkkkkkkkkk  ",  //
    " ktttttttttttkd  ktttttttttttkd ",  //
    " ktttttttttttkd  ktttttttttttkd ",  //
    " kwwwwwwwwwwwkd  kwwwwwwwwwwwkd ",  //
    " kwdddddddddwkd  kwdddddddddwkd ",  //
    " kwwwwwwwwwwwkd  kwwwwwwwwwwwkd ",  //
    " kwddddddwwwwkd  kwddddddwwwwkd ",  //
    " kwwwwwwwwwwwkd  kwwwwwwwwwwwkd ",  //
    " kkkkkkkkkkkkkd  kkkkkkkkkkkkkd ",  //
    "  ddddddddddddd   ddddddddddddd ",  //
    "                                ",  //
    "                                ",  //
};

struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // colour indices, top row first; black where transparent
  std::vector<uint8_t> Mask;    // 1 where transparent
};

// The grid's pixels; every row as wide as the first, every character in the legend (a space
// only where transparency is allowed).
TPicture FromGrid(std::string_view name, std::span<const std::string_view> grid,
                  bool transparency) {
  TPicture p;
  p.Width = static_cast<int>(grid.front().size());
  p.Height = static_cast<int>(grid.size());
  for (size_t y = 0; y < grid.size(); ++y) {
    if (grid[y].size() != grid.front().size())
      throw vcl::Exception(
          vcl::Format("%s: row %d is %d wide, not %d", name, y, grid[y].size(), p.Width));
    for (const char c : grid[y]) {
      const size_t index = c == ' ' && transparency ? 0 : kLegend.find(c);
      if (index == std::string_view::npos)
        throw vcl::Exception(
            vcl::Format("%s: row %d has '%s', not a colour", name, y, std::string(1, c)));
      p.Pixels.push_back(static_cast<uint8_t>(index));
      p.Mask.push_back(c == ' ' ? 1 : 0);
    }
  }
  return p;
}

vcl::TVersionInfo PackageVersion() {
  vcl::TVersionInfo info;
  info.FileVersion[0] = 1;
  info.ProductVersion[0] = 1;
  info.FileType = vcl::VFT_DLL;
  info.Language = 0x0419;
  info.CodePage = 1251;
  for (const char* key :
       {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
        "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"})
    info.Strings.emplace_back(key, "");
  return info;
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  vcl::TSaveFileStream file(path.string());
  file.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  file.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vcl_resgen OUTDIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    const TPicture glyph = FromGrid("glyph", kGlyph, false);
    Write(dir / "trootcollection.bmp",
          vcl::BuildDib4(glyph.Width, glyph.Height, kPalette, glyph.Pixels));

    const TPicture icon = FromGrid("icon", kIcon, true);
    const std::vector<uint8_t> image =
        vcl::BuildIconImage4(icon.Width, icon.Height, kPalette, icon.Pixels, icon.Mask);
    const vcl::TIconGroupEntry entry = vcl::IconGroupEntryOf(image, 1);
    Write(dir / "mainicon.icon", image);
    Write(dir / "mainicon.group", vcl::BuildIconGroup(std::span(&entry, 1)));

    Write(dir / "version.bin", vcl::BuildVersionInfo(PackageVersion()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vcl_resgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
