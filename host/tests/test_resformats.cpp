// The resource formats of vcl/resformats.h: the bitmap, icon image, icon group and version
// layouts checked byte by byte against offsets worked out by hand, round trips, and a table of
// malformed inputs that must each raise EInvalidImage naming the fault.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/filer.h"
#include "vcl/resformats.h"

namespace {

using namespace vcl;
using TBytes = std::vector<uint8_t>;

// Written as 0xRRGGBB. Entry 15 has three different bytes, so a wrong byte order in the stored
// table shows. Entry 9, pure red, is the second one checked.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0x123456};

// Reads little-endian. at() throws std::out_of_range past the end, so a wrong offset in a test
// fails instead of reading stray memory. The shift binds tighter than the |.
uint16_t U16(const TBytes& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// The upper half is widened to uint32_t before the shift. As a promoted int, a half of 0x8000 or
// more would not fit after moving up 16 bits.
uint32_t U32(const TBytes& b, size_t at) { return U16(b, at) | uint32_t{U16(b, at + 2)} << 16; }

// Takes the bytes by value, so the caller's valid resource stays intact and calls can be nested to
// change several fields. It writes the low width bytes of value, lowest first: width 4 and
// 0xFFFFFFFB give FB FF FF FF. The length never changes, and a position past the end throws.
TBytes Patched(TBytes b, size_t at, size_t width, uint32_t value) {
  for (size_t i = 0; i < width; ++i) b.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  return b;
}
// Exactly size bytes on the heap, so that a read past them is caught.
TBytes Cut(const TBytes& b, size_t size) {
  // size must not exceed b.size(), because the end iterator is formed without a check.
  return TBytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(size));
}

// Indices that differ in neighbouring pixels and rows, so that swapped nibbles or rows show.
std::vector<uint8_t> Pattern(int width, int height) {
  std::vector<uint8_t> p;
  // Row by row from the top. Neighbours differ by 3 across and by 5 down, modulo 16: (0,0) is 1,
  // (1,0) is 4, (0,1) is 6. All values fit a 4-bit pixel.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.push_back(static_cast<uint8_t>((x * 3 + y * 5 + 1) % 16));
  return p;
}

TEST(ResFormats, BitmapHeaderPaletteAndRows) {
  // 5 pixels of 4 bits take 3 bytes, padded to 4.
  const std::vector<uint8_t> pixels = {1,  2,  3,  4,  5,   //
                                       6,  7,  8,  9,  10,  //
                                       11, 12, 13, 14, 15};
  const TBytes dib = BuildDib4(5, 3, kPalette, pixels);
  // 40 header bytes, 64 of colour table and 12 of rows make 116, so the rows start at offset 104.
  // ASSERT stops the test here, because the iterators formed below rely on this size.
  ASSERT_EQ(dib.size(), 40u + 16 * 4 + 3 * 4);
  EXPECT_EQ(U32(dib, 0), 40u);   // biSize
  EXPECT_EQ(U32(dib, 4), 5u);    // biWidth
  EXPECT_EQ(U32(dib, 8), 3u);    // biHeight, positive: bottom-up
  EXPECT_EQ(U16(dib, 12), 1u);   // biPlanes
  EXPECT_EQ(U16(dib, 14), 4u);   // biBitCount
  EXPECT_EQ(U32(dib, 16), 0u);   // biCompression
  EXPECT_EQ(U32(dib, 20), 12u);  // biSizeImage
  EXPECT_EQ(U32(dib, 24), 0u);
  EXPECT_EQ(U32(dib, 28), 0u);
  EXPECT_EQ(U32(dib, 32), 16u);  // biClrUsed
  EXPECT_EQ(U32(dib, 36), 0u);   // biClrImportant
  // RGBQUAD: blue, green, red, 0.
  EXPECT_EQ(TBytes(dib.begin() + 40 + 15 * 4, dib.begin() + 40 + 16 * 4),
            (TBytes{0x56, 0x34, 0x12, 0x00}));
  // Entry 9 lies at offset 76. 0xFF0000 must put its FF in the third byte, which tells red from
  // blue.
  EXPECT_EQ(TBytes(dib.begin() + 40 + 9 * 4, dib.begin() + 40 + 10 * 4),
            (TBytes{0x00, 0x00, 0xFF, 0x00}));
  // The bottom row first, the left pixel in the high nibble, zero padding.
  EXPECT_EQ(TBytes(dib.begin() + 104, dib.end()), (TBytes{0xBC, 0xDE, 0xF0, 0x00,  //
                                                          0x67, 0x89, 0xA0, 0x00,  //
                                                          0x12, 0x34, 0x50, 0x00}));
}

TEST(ResFormats, BitmapRoundTrips) {
  // The sizes probe the row padding: 8 pixels fill a 4-byte row exactly, 9 spill into a second
  // group of four, and 1 leaves most of the row as padding. 1x7 has many rows, 9x1 a single one.
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{1, 1}, {5, 3}, {8, 2}, {9, 1}, {24, 24}, {1, 7}}) {
    SCOPED_TRACE(IntToStr(w) + "x" + IntToStr(h));
    const std::vector<uint8_t> pixels = Pattern(w, h);
    const TBytes dib = BuildDib4(w, h, kPalette, pixels);
    // Rows are rounded up to 32 bits. For a width of 9 that is (36 + 31) / 32 = 2 groups, so 8
    // bytes; for 24 it is 127 / 32 = 3 groups, so 12 bytes. The 104 is the header with its
    // 16-entry table.
    EXPECT_EQ(dib.size(), 104 + static_cast<size_t>((w * 4 + 31) / 32 * 4 * h));
    const TDibInfo info = ParseDib(dib);
    EXPECT_EQ(info.Width, w);
    EXPECT_EQ(info.Height, h);
    EXPECT_EQ(info.BitCount, 4);
    EXPECT_EQ(info.Colors, 16);
    EXPECT_EQ(info.Palette, std::vector<uint32_t>(kPalette.begin(), kPalette.end()));
    // Both sides run from the top row down, although the rows are stored bottom-up; the builder
    // and the parser each turn the order round.
    EXPECT_EQ(info.Pixels, pixels);
    // Without dkIconImage the bytes are read as a plain bitmap, which carries no mask.
    EXPECT_TRUE(info.Mask.empty());
  }
}

// Bitmaps the builder does not write: 1 and 8 bits per pixel, a short colour table, biClrUsed 0,
// top-down rows, a longer header.
TEST(ResFormats, ParsesOtherBitmapLayouts) {
  // Fields not set here stay 0, the compression among them. The size goes both into the buffer and
  // into the header's first field, so the colour table starts directly after the header whatever
  // its length.
  const auto header = [](uint32_t size, int32_t w, int32_t h, uint16_t bits, uint32_t used) {
    TBytes b(size, 0);
    b = Patched(b, 0, 4, size);
    b = Patched(b, 4, 4, static_cast<uint32_t>(w));
    // A negative height becomes its two's complement: -2 is stored as FE FF FF FF, which marks the
    // rows as top-down.
    b = Patched(b, 8, 4, static_cast<uint32_t>(h));
    b = Patched(b, 12, 2, 1);
    b = Patched(b, 14, 2, bits);
    return Patched(b, 32, 4, used);
  };
  {  // 1 bit, 10 wide (2 bytes, padded to 4), top-down, table of 2 by biClrUsed 0
    TBytes b = header(40, 10, -2, 1, 0);
    // Blue comes first in each entry, so 10 20 30 must read as 0x302010. With biClrUsed 0 the
    // table has the full 2 entries that 1 bit per pixel allows.
    b.insert(b.end(), {0x10, 0x20, 0x30, 0, 0xF0, 0xE0, 0xD0, 0});
    // The leftmost pixel is the highest bit. The first row takes all of 1010'0000 and the top two
    // bits of 0100'0000, which gives 1 0 1 0 0 0 0 0 0 1; the other six bits and two bytes are
    // padding.
    b.insert(b.end(), {0b1010'0000, 0b0100'0000, 0, 0, 0b0000'0001, 0b1000'0000, 0, 0});
    const TDibInfo info = ParseDib(b);
    EXPECT_EQ(info.Colors, 2);
    EXPECT_EQ(info.Palette, (std::vector<uint32_t>{0x302010, 0xD0E0F0}));
    EXPECT_EQ(info.Pixels, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1,  //
                                                 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}));
  }
  {  // 8 bits, 3 wide (padded to 4), 3 colours, bottom-up, a 124-byte header
    TBytes b = header(124, 3, 2, 8, 3);
    // Three black entries of 4 bytes. Their content is not checked, only that the parser steps
    // over 124 + 12 bytes to reach the pixels.
    b.insert(b.end(), 12, 0);
    // The padding byte 0xEE would be an index outside the 3 colours, so a parser that took it for
    // a pixel would raise. The first stored row, 2 1 0, is the bottom one and comes last in
    // Pixels.
    b.insert(b.end(), {2, 1, 0, 0xEE, 0, 0, 1, 0xEE});
    const TDibInfo info = ParseDib(b);
    EXPECT_EQ(info.BitCount, 8);
    EXPECT_EQ(info.Colors, 3);
    EXPECT_EQ(info.Pixels, (std::vector<uint8_t>{0, 0, 1, 2, 1, 0}));
  }
}

TEST(ResFormats, IconImageWithMask) {
  // 3x2: the mask's row takes 4 bytes, the colour row 2 bytes padded to 4.
  const std::vector<uint8_t> pixels = {0, 9, 0, 12, 15, 0};
  // One byte per pixel here, one bit in the image. The two rows differ, so a wrong row order in
  // the mask shows as well.
  const std::vector<uint8_t> mask = {1, 0, 1, 0, 0, 1};
  const TBytes image = BuildIconImage4(3, 2, kPalette, pixels, mask);
  // 104 bytes of header and table, 8 of colour rows and 8 of mask rows: 120 in all.
  ASSERT_EQ(image.size(), 104u + 2 * 4 + 2 * 4);
  EXPECT_EQ(U32(image, 4), 3u);
  EXPECT_EQ(U32(image, 8), 4u);  // colour rows and mask rows
  EXPECT_EQ(U16(image, 14), 4u);
  EXPECT_EQ(U32(image, 20), 16u);  // both parts
  // The colour part comes first, then the mask, both bottom row up. The lower pixel row 12 15 0
  // gives CF 00, and the lower mask row 0 0 1 gives 0010'0000.
  EXPECT_EQ(TBytes(image.begin() + 104, image.end()),
            (TBytes{0xCF, 0x00, 0, 0,  //
                    0x09, 0x00, 0, 0,  //
                    0b0010'0000, 0, 0, 0, 0b1010'0000, 0, 0, 0}));
  // The kind tells the parser that the stored height of 4 covers both parts. It must report 2 and
  // fill Mask from the second half.
  const TDibInfo info = ParseDib(image, dkIconImage);
  EXPECT_EQ(info.Width, 3);
  EXPECT_EQ(info.Height, 2);
  EXPECT_EQ(info.Pixels, pixels);
  EXPECT_EQ(info.Mask, mask);

  // At 32 pixels neither part needs padding: a colour row is exactly 16 bytes and a mask row
  // exactly 4.
  const std::vector<uint8_t> big = Pattern(32, 32);
  const std::vector<uint8_t> corners(32 * 32, 0);
  const TDibInfo large = ParseDib(BuildIconImage4(32, 32, kPalette, big, corners), dkIconImage);
  EXPECT_EQ(large.Pixels, big);
  EXPECT_EQ(large.Mask, corners);
}

TEST(ResFormats, IconGroupEntries) {
  const TBytes image =
      BuildIconImage4(32, 32, kPalette, Pattern(32, 32), std::vector<uint8_t>(32 * 32, 0));
  // 32 colour rows of 16 bytes make 512, and 32 mask rows of 4 bytes make 128. The total, 744, is
  // the size expected in the group entry below.
  EXPECT_EQ(image.size(), 40u + 64 + 512 + 128);
  const TIconGroupEntry entry = IconGroupEntryOf(image, 1);
  // Everything but the last value is derived from the image; the last is the number passed in. The
  // colour count 16 follows from 4 bits per pixel.
  EXPECT_EQ(entry, (TIconGroupEntry{32, 32, 16, 1, 4, 744, 1}));
  const TBytes group = BuildIconGroup(std::span(&entry, 1));
  // 6 header bytes and one entry of 14. The size 744 is 0x02E8 and so appears as E8 02 00 00; the
  // 0 after the colour count is a reserved byte.
  EXPECT_EQ(group, (TBytes{0,  0,  1,  0, 1, 0,  // reserved, type, count
                           32, 32, 16, 0, 1, 0, 4, 0, 0xE8, 0x02, 0, 0, 1, 0}));
  EXPECT_EQ(ParseIconGroup(group), std::vector<TIconGroupEntry>{entry});

  // 256 is stored as 0; entries keep their order.
  const std::vector<TIconGroupEntry> two = {{256, 256, 0, 1, 32, 70000, 7},
                                            {16, 48, 2, 1, 1, 9, 3}};
  const TBytes stored = BuildIconGroup(two);
  // Offsets 6 and 7 are the width and height of the first entry, right after the 6-byte group
  // header.
  EXPECT_EQ(stored[6], 0);
  EXPECT_EQ(stored[7], 0);
  EXPECT_EQ(ParseIconGroup(stored), two);
}

TEST(ResFormats, BuildersRefuseWhatTheFormatCannotHold) {
  const std::vector<uint8_t> four(4, 0);
  // Only the last pixel is out of range, so a check that stopped early would miss it. 16 needs
  // five bits and a pixel has four.
  std::vector<uint8_t> bad = four;
  bad[3] = 16;
  std::array<uint32_t, 16> wide = kPalette;
  // The table's fourth byte per colour is stored as 0, so a value above 0xFFFFFF would lose its
  // top byte.
  wide[2] = 0x01000000;
  const TIconGroupEntry tooBig{257, 1, 0, 1, 4, 1, 1};
  // Each lambda has one thing wrong and the rest valid, so that the intended check is the one that
  // raises. "pixel count", for example, passes 4 pixels where 2x3 needs 6. They capture locals by
  // reference and run before the test returns.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"zero width", [&] { BuildDib4(0, 4, kPalette, {}); }},
      {"pixel count", [&] { BuildDib4(2, 3, kPalette, four); }},
      {"index 16", [&] { BuildDib4(2, 2, kPalette, bad); }},
      {"colour above 24 bits", [&] { BuildDib4(2, 2, wide, four); }},
      {"icon side 257",
       [&] {
         // The pixel and mask counts match 257x1, which leaves the side as the only reason to
         // refuse.
         BuildIconImage4(257, 1, kPalette, std::vector<uint8_t>(257), std::vector<uint8_t>(257));
       }},
      {"mask count", [&] { BuildIconImage4(2, 2, kPalette, four, std::vector<uint8_t>(3)); }},
      {"empty group", [&] { BuildIconGroup({}); }},
      {"group entry side", [&] { BuildIconGroup(std::span(&tooBig, 1)); }},
      {"empty string key",
       [&] {
         TVersionInfo v;
         v.Strings = {{"", "x"}};
         BuildVersionInfo(v);
       }},
      {"string over a block",
       [&] {
         TVersionInfo v;
         // A block's length is a 16-bit field. 40000 units with the terminator take 80002 bytes,
         // over the 65535 it can hold.
         v.Strings = {{"Comments", std::string(40000, 'x')}};
         BuildVersionInfo(v);
       }},
  };
  for (const auto& [name, call] : cases) EXPECT_THROW(call(), EInvalidImage) << name;
}

// ---- version information ----

TVersionInfo PackageVersion() {
  // The starting point of the version tests, which change copies of it. Version parts not set here
  // are expected as 0 in the stored blocks.
  TVersionInfo v;
  v.FileVersion[0] = 1;
  v.ProductVersion[0] = 1;
  // These two also form the string table's key: 0x0419 and 0x04E3 give "041904E3". 0x04E3 is code
  // page 1251.
  v.Language = 0x0419;
  v.CodePage = 0x04E3;
  for (const char* key :
       {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
        "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"})
    v.Strings.emplace_back(key, "");
  return v;
}

// One block as the bytes hold it, walked independently of the parser.
struct TRawBlock {
  // Length and ValueLength are the raw stored numbers. For type 1 the value length counts UTF-16
  // units, otherwise bytes. Offset is counted from the start of the whole buffer.
  size_t Offset, Length, ValueLength, Type;
  std::string Key;
  friend bool operator==(const TRawBlock&, const TRawBlock&) = default;
};
// Appends the block before its children, so out lists the tree from the top down in stored order.
// It is meant for well-formed input: a bad length throws runtime_error, and a read past the buffer
// throws from at().
void Walk(const TBytes& b, size_t at, std::vector<TRawBlock>& out) {
  TRawBlock block{at, U16(b, at), U16(b, at + 2), U16(b, at + 4), {}};
  // The lower bound also keeps the loop below moving: a child of length 0 would otherwise be
  // visited for ever.
  if (block.Length < 6 || at + block.Length > b.size()) throw std::runtime_error("bad block");
  size_t p = at + 6;
  std::u16string key;
  for (; U16(b, p) != 0; p += 2) key += static_cast<char16_t>(U16(b, p));
  block.Key = WideToUtf8(key);
  out.push_back(block);
  // Steps over the terminator, then rounds up to a multiple of 4. In the root the key ends at 36,
  // so (36 + 2 + 3) & ~3 puts the value at 40.
  const size_t value = (p + 2 + 3) & ~size_t{3};
  const size_t valueBytes = block.Type == 1 ? block.ValueLength * 2 : block.ValueLength;
  // The children fill whatever the value leaves. In the root the 52 value bytes end at 92, where
  // the first child starts.
  for (size_t c = (value + valueBytes + 3) & ~size_t{3}; c < at + block.Length;) {
    const size_t before = out.size();
    Walk(b, c, out);
    // out[before] is the child itself, since Walk appends a block ahead of its descendants. It is
    // reached by index because the vector may have reallocated during the call. CompanyName at 152
    // with length 34 ends at 186, so the next sibling is at 188.
    c = (c + out[before].Length + 3) & ~size_t{3};
  }
}

TEST(ResFormats, VersionBlocksKeysAndAlignment) {
  TVersionInfo v = PackageVersion();
  v.FileVersion[1] = 2;
  v.FileVersion[3] = 4;
  v.Strings = {{"CompanyName", ""}, {"Comments", "Да"}};  // a two-unit value
  const TBytes b = BuildVersionInfo(v);
  std::vector<TRawBlock> blocks;
  Walk(b, 0, blocks);
  // Offsets by hand: header 6 bytes, the key with its terminator, padding to 4, the value
  // (strings count UTF-16 units, with the terminator), padding to 4 before each child.
  const std::vector<TRawBlock> expected = {
      {0, 288, 52, 0, "VS_VERSION_INFO"}, {92, 126, 0, 1, "StringFileInfo"},
      {128, 90, 0, 1, "041904E3"},        {152, 34, 1, 1, "CompanyName"},
      {188, 30, 3, 1, "Comments"},        {220, 68, 0, 1, "VarFileInfo"},
      {252, 36, 4, 0, "Translation"}};
  // A block's length leaves out the padding after it: StringFileInfo ends at 92 + 126 = 218, yet
  // the next block starts at 220. Each parent's length does include the padding between its
  // children.
  EXPECT_EQ(blocks, expected);
  ASSERT_EQ(b.size(), 288u);
  // The gaps after keys and between blocks, found from the offsets above: 182 and 183, for
  // instance, lie between CompanyName's terminator and its value at 184.
  for (const size_t pad : {38u, 39u, 182u, 183u, 186u, 187u, 218u, 219u, 250u, 251u, 282u, 283u})
    EXPECT_EQ(b[pad], 0) << pad;
  // VS_FIXEDFILEINFO
  EXPECT_EQ(U32(b, 40), 0xFEEF04BDu);
  EXPECT_EQ(U32(b, 44), 0x00010000u);
  // Two parts share one 32-bit word, the first in the upper half: 1.2 gives 0x00010002, and 0.4 in
  // the next word gives 4.
  EXPECT_EQ(U32(b, 48), 0x00010002u);  // file version 1.2.0.4
  EXPECT_EQ(U32(b, 52), 0x00000004u);
  EXPECT_EQ(U32(b, 56), 0x00010000u);  // product version 1.0.0.0
  EXPECT_EQ(U32(b, 60), 0u);
  EXPECT_EQ(U32(b, 64), 0x3Fu);  // flags mask
  EXPECT_EQ(U32(b, 68), 0u);
  EXPECT_EQ(U32(b, 72), VOS_WINDOWS32);
  EXPECT_EQ(U32(b, 76), VFT_DLL);
  // String values: "" is its terminator alone; "Да" is U+0414 U+0430 0.
  EXPECT_EQ(U16(b, 184), 0u);
  EXPECT_EQ((std::array{U16(b, 212), U16(b, 214), U16(b, 216)}),
            (std::array<uint16_t, 3>{0x0414, 0x0430, 0}));
  // Read as one little-endian word, the language stored first lands in the lower half and the code
  // page in the upper.
  EXPECT_EQ(U32(b, 284), 0x04E30419u);  // language, then code page
}

TEST(ResFormats, VersionRoundTrips) {
  TVersionInfo odd = PackageVersion();
  // The largest value a 16-bit part can hold. With 1, 2 and 3 in the other parts, any two
  // exchanged parts would show.
  odd.FileVersion[0] = 65535;
  odd.FileVersion[1] = 1;
  odd.FileVersion[2] = 2;
  odd.FileVersion[3] = 3;
  odd.ProductVersion[2] = 9;
  odd.FileFlags = 1;
  odd.FileType = VFT_APP;
  // Eight different bytes, so exchanged 32-bit halves or a lost half would not compare equal.
  odd.FileDate = 0x0102030405060708;
  odd.Language = 0x0409;
  odd.CodePage = 1200;
  // A key and a value outside ASCII check the conversion to UTF-16 and back, and the unsorted keys
  // check that the order is kept.
  odd.Strings = {{"A", "b"}, {"Ключ", "значение с пробелом"}, {"Comments", "x"}};
  TVersionInfo none = PackageVersion();
  // With no strings at all, the language and code page must still come back from the stored
  // blocks.
  none.Strings.clear();
  for (const TVersionInfo& v : {PackageVersion(), odd, none}) {
    const TBytes b = BuildVersionInfo(v);
    EXPECT_EQ(b.size() % 4, 0u);
    // The root's length field must cover the whole output, with no bytes after the root block.
    EXPECT_EQ(size_t{U16(b, 0)}, b.size());
    EXPECT_EQ(ParseVersionInfo(b), v);
  }
  const TVersionInfo package = ParseVersionInfo(BuildVersionInfo(PackageVersion()));
  // Guards the index 6 below.
  ASSERT_EQ(package.Strings.size(), 10u);
  EXPECT_EQ(package.Strings[6], (std::pair<std::string, std::string>{"OriginalFilename", ""}));
}

// Version blocks written by hand, for shapes the builder never makes.
struct TBlockSpec {
  std::u16string Key;
  uint16_t Type = 1;
  TBytes Value;
  // A vector of the type still being defined, which std::vector has allowed since C++17.
  std::vector<TBlockSpec> Children;
  int ValueLength = -1;  // as stored; -1: the value's bytes (units for type 1)
};
// Appends one block and its children to out. Padding goes in before a block and not after it, so a
// parent's length covers the gaps between its children but none after its last one.
void Emit(const TBlockSpec& s, TBytes& out) {
  while (out.size() % 4) out.push_back(0);
  // Taken after the padding, so the length counts from the block's own first byte.
  const size_t start = out.size();
  // The three header words are left as zeros and filled in at the end, because the length is known
  // only once the children are written.
  out.resize(start + 6);
  for (const char16_t c : s.Key)
    out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  out.insert(out.end(), {0, 0});
  while (out.size() % 4) out.push_back(0);
  out.insert(out.end(), s.Value.begin(), s.Value.end());
  for (const TBlockSpec& c : s.Children) Emit(c, out);
  // A stored length that differs from the real value makes it possible to describe a value running
  // past its block.
  const size_t valueLength = s.ValueLength >= 0
                                 ? static_cast<size_t>(s.ValueLength)
                                 : (s.Type == 1 ? s.Value.size() / 2 : s.Value.size());
  // out.size() is read before the assignment, with all children already in place. Each field is
  // two bytes, so only the low 16 bits of a length are kept.
  out = Patched(Patched(Patched(out, start, 2, static_cast<uint32_t>(out.size() - start)),
                        start + 2, 2, static_cast<uint32_t>(valueLength)),
                start + 4, 2, s.Type);
}
TBytes Emit(const TBlockSpec& s) {
  TBytes out;
  Emit(s, out);
  return out;
}
// 52 bytes that pass the size and signature checks, with every other field 0.
TBytes FixedInfo() { return Patched(TBytes(52, 0), 0, 4, VS_FFI_SIGNATURE); }
// UTF-16 code units, low byte first and without a terminator, so a test decides for itself whether
// the value has one.
TBytes Text(std::u16string_view s) {
  TBytes b;
  for (const char16_t c : s)
    b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  return b;
}
TBlockSpec Leaf(std::u16string key, uint16_t type, TBytes value, int valueLength = -1) {
  TBlockSpec s;
  s.Key = std::move(key);
  s.Type = type;
  s.Value = std::move(value);
  s.ValueLength = valueLength;
  return s;
}
// Type stays 1 and there is no value, so the stored value length comes out as 0.
TBlockSpec Node(std::u16string key, std::vector<TBlockSpec> children) {
  TBlockSpec s;
  s.Key = std::move(key);
  s.Children = std::move(children);
  return s;
}
TBlockSpec Root(std::vector<TBlockSpec> children) {
  TBlockSpec s = Node(u"VS_VERSION_INFO", std::move(children));
  // With type 0 the value length is counted in bytes, so Emit stores 52 for FixedInfo rather than
  // 26.
  s.Type = 0;
  s.Value = FixedInfo();
  return s;
}
TBlockSpec Strings(std::vector<TBlockSpec> tables) {
  return Node(u"StringFileInfo", std::move(tables));
}
// Four bytes per pair, language then code page, both little-endian: 19 04 E3 04 is 0x0419 with
// 0x04E3.
TBlockSpec Translation(TBytes value) {
  return Node(u"VarFileInfo", {Leaf(u"Translation", 0, std::move(value))});
}

TEST(ResFormats, VersionParserTakesOtherShapes) {
  // No terminator in the value, a value length of 0, an unknown block, no VarFileInfo.
  TVersionInfo a = ParseVersionInfo(Emit(Root(
      {Leaf(u"Unknown", 0, {1, 2, 3, 4}),
       Strings({Node(u"040904b0", {Leaf(u"Name", 1, Text(u"ab")), Leaf(u"Empty", 1, {}, 0)})})})));
  // Taken from the table's key, whose hex digits may be lower case: the first four of 040904b0 are
  // the language, the last four the code page.
  EXPECT_EQ(a.Language, 0x0409);
  EXPECT_EQ(a.CodePage, 0x04B0);
  EXPECT_EQ(a.Strings,
            (std::vector<std::pair<std::string, std::string>>{{"Name", "ab"}, {"Empty", ""}}));
  // No string table: the translation's language; of several, the first.
  TVersionInfo b =
      ParseVersionInfo(Emit(Root({Translation({0x19, 0x04, 0xE3, 0x04, 9, 0, 9, 0})})));
  // The second pair, 9 and 9, is left out of account. 0x04E3 is 1251 in decimal.
  EXPECT_EQ(b.Language, 0x0419);
  EXPECT_EQ(b.CodePage, 1251);
  EXPECT_TRUE(b.Strings.empty());
}

enum TFormat { fmBitmap, fmIconImage, fmIconGroup, fmVersion };

// Puts the three parsers behind one call, so that the test tables can name a format as data. The
// results are dropped: callers look only at whether it raises.
void Parse(TFormat format, const TBytes& bytes) {
  switch (format) {
    case fmBitmap:
      ParseDib(bytes);
      break;
    case fmIconImage:
      ParseDib(bytes, dkIconImage);
      break;
    case fmIconGroup:
      ParseIconGroup(bytes);
      break;
    case fmVersion:
      ParseVersionInfo(bytes);
      break;
  }
}

// Valid bytes of each format, small enough to damage byte by byte. The 2x2 bitmap takes 112 bytes,
// the icon image 120 and the group 20; the messages expected below quote these sizes.
struct TValid {
  TBytes Dib = BuildDib4(2, 2, kPalette, std::vector<uint8_t>{1, 2, 3, 4});
  TBytes Icon = BuildIconImage4(2, 2, kPalette, std::vector<uint8_t>{1, 2, 3, 4},
                                std::vector<uint8_t>{0, 1, 1, 0});
  TBytes Group = BuildIconGroup(std::vector<TIconGroupEntry>{{32, 32, 16, 1, 4, 744, 1}});
  TBytes Version = BuildVersionInfo(PackageVersion());
};

// Nearly all cases damage one field of a valid resource. For "index past the table" two changes
// are needed: with 2 colours the pixels start at 40 + 8 = 48, and 0x50 there puts index 5 at the
// left of the bottom row, which is pixel (0, 1).
TEST(ResFormats, MalformedInputRaises) {
  const TValid ok;
  const TBytes& dib = ok.Dib;
  const TBytes& ver = ok.Version;
  const struct {
    const char* Name;
    TFormat Format;
    TBytes Bytes;
    // Part of the expected message, enough to tell which check raised. An input that fails for
    // another reason therefore does not pass.
    const char* Message;
  } cases[] = {
      {"empty bitmap", fmBitmap, {}, "ends inside its header (0 of 40"},
      {"truncated header", fmBitmap, Cut(dib, 39), "ends inside its header (39 of 40"},
      {"core header", fmBitmap, Patched(dib, 0, 4, 12), "header size 12"},
      {"header past the end", fmBitmap, Patched(dib, 0, 4, 1000), "header size 1000 runs past"},
      {"two planes", fmBitmap, Patched(dib, 12, 2, 2), "2 planes"},
      {"24 bits", fmBitmap, Patched(dib, 14, 2, 24), "24 bits per pixel not supported"},
      {"0 bits", fmBitmap, Patched(dib, 14, 2, 0), "0 bits per pixel not supported"},
      {"run-length", fmBitmap, Patched(dib, 16, 4, 2), "compression 2"},
      {"zero width", fmBitmap, Patched(dib, 4, 4, 0), "width 0"},
      {"negative width", fmBitmap, Patched(dib, 4, 4, 0xFFFFFFFB), "width -5"},
      {"huge width", fmBitmap, Patched(dib, 4, 4, 0x7FFFFFFF), "width 2147483647"},
      {"zero height", fmBitmap, Patched(dib, 8, 4, 0), "height 0"},
      {"lowest height", fmBitmap, Patched(dib, 8, 4, 0x80000000), "height -2147483648"},
      {"17 colours", fmBitmap, Patched(dib, 32, 4, 17), "17 colours used exceed the 16"},
      {"colours used wraps", fmBitmap, Patched(dib, 32, 4, 0xFFFFFFFF), "colours used exceed"},
      {"colour table cut", fmBitmap, Cut(dib, 80), "colour table of 16 entries runs past"},
      {"rows cut", fmBitmap, Cut(dib, dib.size() - 1), "pixels need 112 bytes, 111 given"},
      {"rows beyond a big size", fmBitmap, Patched(Patched(dib, 4, 4, 30000), 8, 4, 30000),
       "30000x30000 pixels need"},
      {"index past the table", fmBitmap, Patched(Patched(dib, 32, 4, 2), 48, 1, 0x50),
       "pixel (0, 1) has colour index 5 outside the 2 colours"},
      {"icon: odd height", fmIconImage, Patched(ok.Icon, 8, 4, 3), "height 3 is not"},
      {"icon: top-down", fmIconImage, Patched(ok.Icon, 8, 4, 0xFFFFFFFC), "height -4 is not"},
      {"icon: mask cut", fmIconImage, Cut(ok.Icon, ok.Icon.size() - 4), "need 120 bytes"},
      {"group: header cut", fmIconGroup, Cut(ok.Group, 5), "ends inside its header (5 of 6"},
      {"group: reserved", fmIconGroup, Patched(ok.Group, 0, 2, 1), "reserved word is 1"},
      {"group: cursors", fmIconGroup, Patched(ok.Group, 2, 2, 2), "type 2 is not an icon group"},
      {"group: no icons", fmIconGroup, Patched(ok.Group, 4, 2, 0), "holds no icons"},
      {"group: count past the end", fmIconGroup, Patched(ok.Group, 4, 2, 2),
       "2 entries need 34 bytes, 20 given"},
      {"version: empty", fmVersion, {}, "block at offset 0 is cut short"},
      {"version: length below a header", fmVersion, Patched(ver, 0, 2, 5), "has length 5"},
      {"version: length past the end", fmVersion,
       Patched(ver, 0, 2, static_cast<uint32_t>(ver.size() + 4)), "runs past its container"},
      {"version: root key", fmVersion, Patched(ver, 6, 2, 'v'), "'vS_VERSION_INFO', not"},
      {"version: key unterminated", fmVersion, Patched(Cut(ver, 20), 0, 2, 20),
       "has no terminator"},
      {"version: key unterminated, odd length", fmVersion, Patched(Cut(ver, 21), 0, 2, 21),
       "has no terminator"},
      {"version: no fixed info", fmVersion, Patched(ver, 2, 2, 0), "has 0 bytes, not 52"},
      {"version: value past the block", fmVersion, Patched(ver, 2, 2, 0x7FFF),
       "the value of VS_VERSION_INFO (32767 bytes) runs past"},
      {"version: signature", fmVersion, Patched(ver, 40, 4, 0xFEEF04BE), "signature is 0xFEEF04BE"},
      {"version: root type 2", fmVersion, Patched(ver, 4, 2, 2), "type 2 (0 or 1)"},
      {"version: child past its parent", fmVersion,
       Patched(ver, 92, 2, static_cast<uint32_t>(ver.size())), "block at offset 92"},
      {"version: child of length 0", fmVersion, Patched(ver, 92, 2, 0), "has length 0"},
      {"version: table key", fmVersion, Patched(ver, 128 + 6 + 2, 2, 'X'),
       "'0X1904E3' is not 8 hex digits"},
      {"version: two tables", fmVersion,
       Emit(Root({Strings({Node(u"04190000", {}), Node(u"04190000", {})})})),
       "more than one string table"},
      {"version: translation disagrees", fmVersion,
       Emit(Root({Strings({Node(u"041904E3", {})}), Translation({0x09, 0x04, 0xE3, 0x04})})),
       "Translation 040904E3 disagrees with the string table 041904E3"},
      {"version: translation short", fmVersion, Emit(Root({Translation({0x19, 0x04})})),
       "Translation holds no language"},
      {"version: string value past its block", fmVersion,
       Emit(Root({Strings({Node(u"041904E3", {Leaf(u"K", 1, Text(u"ab"), 3)})})})),
       "the value of K (6 bytes) runs past its block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      Parse(c.Format, c.Bytes);
      // Reached only when the parser accepted the bytes. An exception of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidImage& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
}

// Every shorter prefix of a valid resource raises; so may a byte changed anywhere, but nothing
// else happens (the sanitizer builds watch the reads).
TEST(ResFormats, CutOrDamagedInputNeverReadsPastTheBytes) {
  const TValid ok;
  const std::pair<TFormat, TBytes> valid[] = {
      {fmBitmap, ok.Dib}, {fmIconImage, ok.Icon}, {fmIconGroup, ok.Group}, {fmVersion, ok.Version}};
  for (const auto& [format, bytes] : valid) {
    // The undamaged bytes must parse, or the failures below would prove nothing.
    EXPECT_NO_THROW(Parse(format, bytes));
    // From no bytes up to one short of the whole. Cut makes a new vector for each size, so its end
    // is a real heap boundary.
    for (size_t size = 0; size < bytes.size(); ++size) {
      EXPECT_THROW(Parse(format, Cut(bytes, size)), EInvalidImage) << format << " cut to " << size;
    }
    for (size_t at = 0; at < bytes.size(); ++at)
      for (const uint32_t value : {0x00u, 0x01u, 0x7Fu, 0xFFu}) {
        // A changed byte may still leave a valid resource, or may equal the one it replaces, so
        // both outcomes are accepted. Any exception other than EInvalidImage escapes and fails the
        // test.
        try {
          Parse(format, Patched(bytes, at, 1, value));
        } catch (const EInvalidImage&) {
        }
      }
  }
}

}  // namespace
