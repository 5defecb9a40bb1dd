/*
 * Builds and parses Windows resource data: uncompressed palette bitmaps, icon images, icon groups
 * and version information. The builders append little-endian fields to a byte vector; the parsers
 * compare sizes and offsets with the bytes given before reading them, and both report bad input by
 * throwing EInvalidImage through Fail. An icon image goes through ParseDib to yield the entry that
 * BuildIconGroup writes. Version information is a tree of blocks, written by TVersionWriter with
 * lengths patched in afterwards, and read back by ReadBlock and ForEachChild. Nothing is kept
 * between calls.
 */
#include "vcl/resformats.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "vcl/endian.h"
#include "vcl/filer.h"
#include "vcl/hex.h"

namespace vcl {

namespace {

// Sides above this are refused before anything is allocated for them.
constexpr int64_t kMaxSide = 32767;
// An icon group stores each side in one byte, with 0 standing for 256.
constexpr int kMaxIconSide = 256;
// Thirteen 32-bit fields, in the order BuildVersionInfo writes them.
constexpr size_t kFixedInfoSize = 52;
constexpr size_t kGroupHeaderSize = 6;
// Four single bytes, two 16-bit words, a 32-bit size and a 16-bit id: 4 + 4 + 4 + 2.
constexpr size_t kGroupEntrySize = 14;

[[noreturn]] void Fail(std::string message) { throw EInvalidImage(std::move(message)); }

void PutU16(std::vector<uint8_t>& out, uint32_t v) { AppendLE(out, static_cast<uint16_t>(v)); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) { AppendLE(out, v); }
// Overwrites two bytes that must already be in the vector; it does not extend it.
void PatchU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  StoreLE(out.data() + at, static_cast<uint16_t>(v));
}

// Callers check that the bytes are there.
uint16_t GetU16(std::span<const uint8_t> b, size_t at) { return LoadLE<uint16_t>(b.data() + at); }
uint32_t GetU32(std::span<const uint8_t> b, size_t at) { return LoadLE<uint32_t>(b.data() + at); }

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// ---- bitmaps ----

size_t RowStride(int64_t width, int bitCount) {
  // Rows are padded to whole 32-bit words. Five pixels of 4 bits are 20 bits and take 4 bytes;
  // nine are 36 bits and take 8.
  return static_cast<size_t>((width * bitCount + 31) / 32 * 4);
}

// Index of pixel (x, y) in a picture stored row by row.
size_t PixelAt(int x, int y, int width) {
  // Each factor is widened before multiplying, so the product is not computed in int.
  return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

void CheckPicture(const char* what, int width, int height, int maxSide,
                  std::span<const uint32_t, 16> palette, std::span<const uint8_t> pixels) {
  // The sides are checked first, so the product below is made of positive, bounded numbers.
  if (width < 1 || width > maxSide || height < 1 || height > maxSide)
    Fail(Format("%s: size %dx%d outside 1 to %d", what, width, height, maxSide));
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    Fail(Format("%s: %d pixels given for %dx%d", what, pixels.size(), width, height));
  // An index of 16 or more would not fit in 4 bits, and PutRows would spill it into the
  // neighbouring pixel.
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] >= 16)
      Fail(Format("%s: pixel %d has colour index %d, not below 16", what, i, pixels[i]));
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] > 0xFFFFFF) Fail(Format("%s: colour %d is not 0x00RRGGBB", what, i));
}

// The stored height is passed separately because an icon records twice the height of its picture.
// The fields add up to the 40 bytes of a BITMAPINFOHEADER.
void PutHeader4(std::vector<uint8_t>& out, int width, int storedHeight, size_t sizeImage) {
  PutU32(out, kDibHeaderSize);
  PutU32(out, static_cast<uint32_t>(width));
  PutU32(out, static_cast<uint32_t>(storedHeight));
  PutU16(out, 1);  // planes
  PutU16(out, 4);  // bits per pixel
  PutU32(out, 0);  // uncompressed
  PutU32(out, static_cast<uint32_t>(sizeImage));
  PutU32(out, 0);  // pixels per metre, x and y
  PutU32(out, 0);
  PutU32(out, 16);  // colours used
  PutU32(out, 0);   // all important
}

void PutPalette(std::vector<uint8_t>& out, std::span<const uint32_t, 16> palette) {
  for (const uint32_t rgb : palette) {
    AppendLE(out, rgb & 0xFFFFFF);  // blue, green, red, a zero byte
  }
}

// Rows bottom-up, each padded with zeros; value(x, y) is the pixel's bits.
template <class Value>
void PutRows(std::vector<uint8_t>& out, int width, int height, int bitCount, Value value) {
  const size_t stride = RowStride(width, bitCount);
  for (int y = height - 1; y >= 0; --y) {
    const size_t row = out.size();
    // The new row starts out all zero. That supplies the padding, and it is what lets the pixels
    // be merged in with |= below.
    out.resize(row + stride, 0);
    for (int x = 0; x < width; ++x) {
      const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bitCount);
      // The leftmost pixel takes the highest bits. With 4 bits, x = 0 is shifted by 4 and x = 1 by
      // 0; with 1 bit, x = 3 is shifted by 4. The value must fit in bitCount bits.
      const int shift = 8 - bitCount - static_cast<int>(bit % 8);
      out[row + bit / 8] |= static_cast<uint8_t>(value(x, y) << shift);
    }
  }
}

// The bits of pixel x in a row starting at row.
unsigned PixelBits(std::span<const uint8_t> bytes, size_t row, int64_t x, int bitCount) {
  // The reverse of PutRows, with the same shift. The caller must have made sure that the row lies
  // within the bytes.
  const auto bit = static_cast<size_t>(x) * static_cast<size_t>(bitCount);
  const int shift = 8 - bitCount - static_cast<int>(bit % 8);
  return (unsigned{bytes[row + bit / 8]} >> shift) & ((1u << bitCount) - 1);
}

}  // namespace

std::vector<uint8_t> BuildDib4(int width, int height, std::span<const uint32_t, 16> palette,
                               std::span<const uint8_t> pixels) {
  CheckPicture("Bitmap", width, height, static_cast<int>(kMaxSide), palette, pixels);
  const size_t rows = RowStride(width, 4) * static_cast<size_t>(height);
  std::vector<uint8_t> out;
  // The 64 is the palette, 16 colours of 4 bytes, so the reservation is the exact final size.
  out.reserve(kDibHeaderSize + 64 + rows);
  PutHeader4(out, width, height, rows);
  PutPalette(out, palette);
  PutRows(out, width, height, 4, [&](int x, int y) { return pixels[PixelAt(x, y, width)]; });
  return out;
}

std::vector<uint8_t> BuildIconImage4(int width, int height, std::span<const uint32_t, 16> palette,
                                     std::span<const uint8_t> pixels,
                                     std::span<const uint8_t> mask) {
  CheckPicture("Icon image", width, height, kMaxIconSide, palette, pixels);
  // CheckPicture has already matched the pixels with the sides, so equal counts are enough for the
  // mask.
  if (mask.size() != pixels.size())
    Fail(Format("Icon image: %d mask values given for %dx%d", mask.size(), width, height));
  // For 32x32 the colour rows take 16 * 32 = 512 bytes and the mask rows 4 * 32 = 128; with header
  // and palette the image has 744 bytes.
  const size_t colour = RowStride(width, 4) * static_cast<size_t>(height);
  const size_t andMask = RowStride(width, 1) * static_cast<size_t>(height);
  std::vector<uint8_t> out;
  out.reserve(kDibHeaderSize + 64 + colour + andMask);
  // Colour rows and mask rows count together in an icon's stored height, hence the doubling.
  PutHeader4(out, width, 2 * height, colour + andMask);
  PutPalette(out, palette);
  PutRows(out, width, height, 4, [&](int x, int y) { return pixels[PixelAt(x, y, width)]; });
  // The mask follows the colour rows as a second picture of 1 bit per pixel; any nonzero mask
  // value becomes a set bit.
  PutRows(out, width, height, 1,
          [&](int x, int y) { return mask[PixelAt(x, y, width)] != 0 ? 1 : 0; });
  return out;
}

// Returns pixels from the top row down, one index per byte, whatever the bit count and row order
// of the input. Header, sizes and offsets are all checked before memory is set aside for the
// pixels.
TDibInfo ParseDib(std::span<const uint8_t> bytes, TDibKind kind) {
  const bool icon = kind == dkIconImage;
  const char* what = icon ? "Icon image" : "Bitmap";
  const size_t size = bytes.size();
  if (size < kDibHeaderSize)
    Fail(Format("%s ends inside its header (%d of %d bytes)", what, size, kDibHeaderSize));
  const uint32_t headerSize = GetU32(bytes, 0);
  if (headerSize < kDibHeaderSize)
    Fail(Format("%s: header size %d is not a BITMAPINFOHEADER's (40 or more)", what, headerSize));
  // Longer headers are accepted but only the first 40 bytes are read. The colour table starts
  // after headerSize bytes, so that size has to lie within the data.
  if (headerSize > size)
    Fail(Format("%s: header size %d runs past the %d bytes", what, headerSize, size));
  const auto width = static_cast<int32_t>(GetU32(bytes, 4));
  const auto storedHeight = static_cast<int32_t>(GetU32(bytes, 8));
  const uint16_t planes = GetU16(bytes, 12);
  const uint16_t bitCount = GetU16(bytes, 14);
  const uint32_t compression = GetU32(bytes, 16);
  const uint32_t colorsUsed = GetU32(bytes, 32);
  if (planes != 1) Fail(Format("%s: %d planes, not 1", what, planes));
  if (bitCount != 1 && bitCount != 4 && bitCount != 8)
    Fail(Format("%s: %d bits per pixel not supported (1, 4 or 8)", what, bitCount));
  if (compression != 0) Fail(Format("%s: compression %d not supported", what, compression));
  if (width < 1 || width > kMaxSide) Fail(Format("%s: width %d out of range", what, width));
  const bool topDown = storedHeight < 0;
  // A negative height marks rows stored from the top down. It is widened before the sign changes,
  // because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t rows = topDown ? -static_cast<int64_t>(storedHeight) : storedHeight;
  if (icon) {
    // An icon's height covers colour and mask rows, so it must be even; it must also be positive,
    // which rules out the top-down order for icons.
    if (storedHeight <= 0 || storedHeight % 2 != 0)
      Fail(Format("%s: height %d is not a positive double height", what, storedHeight));
    rows /= 2;
  }
  if (rows < 1 || rows > kMaxSide) Fail(Format("%s: height %d out of range", what, storedHeight));
  const uint32_t maxColors = 1u << bitCount;
  if (colorsUsed > maxColors)
    Fail(Format("%s: %d colours used exceed the %d of %d bits per pixel", what, colorsUsed,
                maxColors, bitCount));
  // Zero colours used means a full table: 16 entries at 4 bits per pixel.
  const uint32_t colors = colorsUsed == 0 ? maxColors : colorsUsed;

  const size_t table = headerSize;
  const size_t colourRows = table + size_t{colors} * 4;
  const size_t stride = RowStride(width, bitCount);
  const size_t maskStride = RowStride(width, 1);
  // The parts lie one after another: header, colour table, colour rows and, for icons only, mask
  // rows. The sizes are computed from the sides; the image size recorded in the header is not
  // consulted.
  const size_t maskRows = colourRows + stride * static_cast<size_t>(rows);
  const size_t end = maskRows + (icon ? maskStride * static_cast<size_t>(rows) : 0);
  // Tested apart from the end of the pixels, so that the message names the colour table when that
  // is what is cut short.
  if (colourRows > size)
    Fail(Format("%s: the colour table of %d entries runs past the %d bytes", what, colors, size));
  if (end > size)
    Fail(Format("%s: %dx%d pixels need %d bytes, %d given", what, width, rows, end, size));

  TDibInfo info;
  info.Width = width;
  info.Height = static_cast<int>(rows);
  info.BitCount = bitCount;
  info.Colors = static_cast<int>(colors);
  info.Palette.reserve(colors);
  for (uint32_t i = 0; i < colors; ++i) {
    const size_t at = table + size_t{i} * 4;
    // Entries are stored as blue, green, red and a fourth byte. Read as a little-endian number
    // they give 0xRRGGBB once the fourth is masked off.
    info.Palette.push_back(GetU32(bytes, at) & 0xFFFFFF);
  }
  const auto pixelCount = static_cast<size_t>(width) * static_cast<size_t>(rows);
  info.Pixels.resize(pixelCount);
  for (int64_t y = 0; y < rows; ++y) {
    // In a bottom-up picture of 32 rows, row 0 is the stored row 31.
    const int64_t stored = topDown ? y : rows - 1 - y;
    const size_t row = colourRows + static_cast<size_t>(stored) * stride;
    for (int64_t x = 0; x < width; ++x) {
      const unsigned index = PixelBits(bytes, row, x, bitCount);
      // The table may be shorter than the bit count allows. With 10 colours at 4 bits, index 12
      // can be stored but has no colour; refusing it lets users of the result index the palette
      // directly.
      if (index >= colors)
        Fail(Format("%s: pixel (%d, %d) has colour index %d outside the %d colours", what, x, y,
                    index, colors));
      info.Pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(index);
    }
  }
  if (icon) {
    info.Mask.resize(pixelCount);
    for (int64_t y = 0; y < rows; ++y) {
      // Always bottom-up, since a negative height has been refused for icons.
      const size_t row = maskRows + static_cast<size_t>(rows - 1 - y) * maskStride;
      for (int64_t x = 0; x < width; ++x)
        info.Mask[static_cast<size_t>(y * width + x)] =
            static_cast<uint8_t>(PixelBits(bytes, row, x, 1));
    }
  }
  return info;
}

// ---- icon groups ----

TIconGroupEntry IconGroupEntryOf(std::span<const uint8_t> image, uint16_t id) {
  // Parsing both validates the image and supplies the numbers, so an entry cannot be made for an
  // image that ParseDib refuses.
  const TDibInfo info = ParseDib(image, dkIconImage);
  // ParseDib allows sides up to kMaxSide, but an icon group entry cannot express more than 256.
  if (info.Width > kMaxIconSide || info.Height > kMaxIconSide)
    Fail(Format("Icon image: size %dx%d above %d", info.Width, info.Height, kMaxIconSide));
  if (image.size() > 0xFFFFFFFFu) Fail("Icon image: too large for an icon group");
  TIconGroupEntry entry;
  entry.Width = info.Width;
  entry.Height = info.Height;
  // The field is one byte, so 256 colours are recorded as 0, while 16 stay 16.
  entry.ColorCount = static_cast<uint8_t>(info.Colors >= 256 ? 0 : info.Colors);
  entry.Planes = 1;
  entry.BitCount = static_cast<uint16_t>(info.BitCount);
  entry.BytesInRes = static_cast<uint32_t>(image.size());
  entry.Id = id;
  return entry;
}

std::vector<uint8_t> BuildIconGroup(std::span<const TIconGroupEntry> entries) {
  // The count is stored in 16 bits, and ParseIconGroup refuses a group without icons.
  if (entries.empty() || entries.size() > 0xFFFF)
    Fail(Format("Icon group: %d entries (1 to 65535)", entries.size()));
  std::vector<uint8_t> out;
  out.reserve(kGroupHeaderSize + kGroupEntrySize * entries.size());
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // icons, not cursors
  PutU16(out, static_cast<uint32_t>(entries.size()));
  for (const TIconGroupEntry& e : entries) {
    if (e.Width < 1 || e.Width > kMaxIconSide || e.Height < 1 || e.Height > kMaxIconSide)
      Fail(Format("Icon group: icon %d has size %dx%d", e.Id, e.Width, e.Height));
    out.push_back(static_cast<uint8_t>(e.Width & 0xFF));  // 256 is stored as 0
    out.push_back(static_cast<uint8_t>(e.Height & 0xFF));
    out.push_back(e.ColorCount);
    out.push_back(0);
    PutU16(out, e.Planes);
    PutU16(out, e.BitCount);
    PutU32(out, e.BytesInRes);
    PutU16(out, e.Id);
  }
  return out;
}

std::vector<TIconGroupEntry> ParseIconGroup(std::span<const uint8_t> bytes) {
  if (bytes.size() < kGroupHeaderSize)
    Fail(Format("Icon group ends inside its header (%d of %d bytes)", bytes.size(),
                kGroupHeaderSize));
  if (GetU16(bytes, 0) != 0) Fail(Format("Icon group: reserved word is %d", GetU16(bytes, 0)));
  if (GetU16(bytes, 2) != 1)
    Fail(Format("Icon group: type %d is not an icon group (1)", GetU16(bytes, 2)));
  const uint16_t count = GetU16(bytes, 4);
  if (count == 0) Fail("Icon group holds no icons");
  // Two entries need 6 + 2 * 14 = 34 bytes. Bytes beyond the need are ignored.
  const size_t need = kGroupHeaderSize + kGroupEntrySize * count;
  if (need > bytes.size())
    Fail(Format("Icon group: %d entries need %d bytes, %d given", count, need, bytes.size()));
  std::vector<TIconGroupEntry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    // The second entry, i = 1, starts at 20 and has its id at 32. The byte at offset 3 of an entry
    // is reserved and not read.
    const size_t at = kGroupHeaderSize + kGroupEntrySize * i;
    TIconGroupEntry& e = entries[i];
    // Undoes the one-byte storage: 0 means 256, so a side read here is never zero.
    e.Width = bytes[at] == 0 ? 256 : bytes[at];
    e.Height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    e.ColorCount = bytes[at + 2];
    e.Planes = GetU16(bytes, at + 4);
    e.BitCount = GetU16(bytes, at + 6);
    e.BytesInRes = GetU32(bytes, at + 8);
    e.Id = GetU16(bytes, at + 12);
  }
  return entries;
}

// ---- version information ----

namespace {

constexpr std::u16string_view kRootKey = u"VS_VERSION_INFO";
constexpr std::u16string_view kStringFileInfo = u"StringFileInfo";
constexpr std::u16string_view kVarFileInfo = u"VarFileInfo";
constexpr std::u16string_view kTranslation = u"Translation";

// Writes nested blocks into one buffer. A child is begun before its parent is ended, and blocks
// are ended innermost first, because each length covers everything written since its Begin.
class TVersionWriter {
 public:
  // Starts a block at the next 4-byte boundary; answers where it starts.
  size_t Begin(std::u16string_view key, size_t valueLength, uint16_t type) {
    Pad();
    // Taken after padding, so the filler between two siblings belongs to neither of them, only to
    // the parent that encloses both.
    const size_t start = out_.size();
    PutU16(out_, 0);  // patched by End
    // The unit depends on the type: UTF-16 units including the terminator for text (1), bytes for
    // binary (0).
    PutU16(out_, static_cast<uint32_t>(valueLength));
    PutU16(out_, type);
    PutText(key);
    // The value has to start on a 4-byte boundary too, whatever the length of the key.
    Pad();
    return start;
  }
  void End(size_t start, std::string_view what) {
    const size_t length = out_.size() - start;
    // The length field has 16 bits. As a parent's length includes its children, the limit holds
    // for the version information as a whole.
    if (length > 0xFFFF)
      Fail(Format("Version resource: %s takes %d bytes, more than a block holds", what, length));
    PatchU16(out_, start, static_cast<uint32_t>(length));
  }
  void PutText(std::u16string_view text) {  // with the terminator
    for (const char16_t unit : text) PutU16(out_, unit);
    PutU16(out_, 0);
  }
  void U16(uint32_t v) { PutU16(out_, v); }
  void U32(uint32_t v) { PutU32(out_, v); }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  // Alignment counts from the start of the buffer, where the root block begins.
  void Pad() {
    while (out_.size() % 4 != 0) out_.push_back(0);
  }
  std::vector<uint8_t> out_;
};

std::u16string TableKey(uint16_t language, uint16_t codePage) {
  // Language in the high half, code page in the low one. The loop fills the key from its last
  // digit: language 0x0409 and code page 0x0352 give "04090352".
  const uint32_t both = uint32_t{language} << 16 | codePage;
  std::u16string key(8, u'0');
  for (size_t i = 0; i < 8; ++i)
    key[7 - i] = static_cast<char16_t>(kHexDigits[(both >> (4 * i)) & 15]);
  return key;
}

// A block in place: its bounds, its key, where its value and its children start.
struct TBlock {
  // Offsets count from the start of the resource, not from the block or its parent.
  size_t Start = 0;
  size_t End = 0;
  uint16_t Type = 0;
  std::u16string Key;
  size_t Value = 0;
  size_t ValueBytes = 0;
  size_t Children = 0;
};

// The caller must pass at no greater than limit, and limit no greater than the size of the bytes,
// as the subtraction is unsigned. ForEachChild meets this by stopping at its parent's end.
TBlock ReadBlock(std::span<const uint8_t> bytes, size_t at, size_t limit) {
  if (limit - at < 6)
    Fail(Format("Version resource: a block at offset %d is cut short (%d bytes left)", at,
                limit - at));
  TBlock b;
  b.Start = at;
  const uint16_t length = GetU16(bytes, at);
  const uint16_t valueLength = GetU16(bytes, at + 2);
  b.Type = GetU16(bytes, at + 4);
  if (length < 6) Fail(Format("Version resource: block at offset %d has length %d", at, length));
  // Compared with the room left in the container, so that a child cannot reach beyond its parent.
  if (length > limit - at)
    Fail(
        Format("Version resource: block at offset %d (%d bytes) runs past its container, which "
               "ends at %d",
               at, length, limit));
  if (b.Type > 1)
    Fail(Format("Version resource: block at offset %d has type %d (0 or 1)", at, b.Type));
  b.End = at + length;
  size_t p = at + 6;
  for (;;) {
    // p starts no later than End, as the length is at least 6, and moves only when two bytes are
    // left, so the difference cannot wrap. A key running up to the end of the block is refused.
    if (b.End - p < 2)
      Fail(Format("Version resource: the key of the block at offset %d has no terminator", at));
    const uint16_t unit = GetU16(bytes, p);
    p += 2;
    if (unit == 0) break;
    b.Key += static_cast<char16_t>(unit);
  }
  // A text value's length counts UTF-16 units, a binary one's bytes.
  b.ValueBytes = b.Type == 1 ? size_t{valueLength} * 2 : valueLength;
  // A block may end right after its key, before the next boundary. Capping at End then leaves an
  // empty value and keeps the subtraction below from wrapping.
  b.Value = std::min(Align4(p), b.End);
  if (b.ValueBytes > b.End - b.Value)
    Fail(Format("Version resource: the value of %s (%d bytes) runs past its block",
                WideToUtf8(b.Key), b.ValueBytes));
  b.Children = std::min(Align4(b.Value + b.ValueBytes), b.End);
  return b;
}

// Calls visit(child) for each child block of parent.
template <class Visit>
void ForEachChild(std::span<const uint8_t> bytes, const TBlock& parent, Visit visit) {
  // Each step advances by at least 6 bytes, because ReadBlock refuses shorter blocks, so the loop
  // ends. Rounding up may carry at past the parent's end, which ends it as well.
  for (size_t at = parent.Children; at < parent.End;) {
    const TBlock child = ReadBlock(bytes, at, parent.End);
    visit(child);
    at = Align4(child.End);
  }
}

std::u16string ReadText(std::span<const uint8_t> bytes, const TBlock& b) {
  std::u16string text;
  // Stops at the first zero, so the terminator is left out of the text. The condition i + 1 keeps
  // an odd last byte from being read as half a unit.
  for (size_t i = 0; i + 1 < b.ValueBytes; i += 2) {
    const uint16_t unit = GetU16(bytes, b.Value + i);
    if (unit == 0) break;
    text += static_cast<char16_t>(unit);
  }
  return text;
}

// The reverse of TableKey, accepting hex digits in either case. The outputs are set only when all
// eight digits are good.
bool ParseTableKey(std::u16string_view key, uint16_t& language, uint16_t& codePage) {
  if (key.size() != 8) return false;
  uint32_t both = 0;
  for (const char16_t c : key) {
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                               : -1;
    if (digit < 0) return false;
    both = both << 4 | static_cast<uint32_t>(digit);
  }
  language = static_cast<uint16_t>(both >> 16);
  codePage = static_cast<uint16_t>(both & 0xFFFF);
  return true;
}

}  // namespace

std::vector<uint8_t> BuildVersionInfo(const TVersionInfo& info) {
  TVersionWriter w;
  // The root's value is binary, so its length is given in bytes and its type is 0.
  const size_t root = w.Begin(kRootKey, kFixedInfoSize, 0);
  w.U32(VS_FFI_SIGNATURE);
  w.U32(VS_FFI_STRUCVERSION);
  const auto pair = [](const uint16_t* v, int i) { return uint32_t{v[i]} << 16 | v[i + 1]; };
  w.U32(pair(info.FileVersion, 0));
  w.U32(pair(info.FileVersion, 2));
  w.U32(pair(info.ProductVersion, 0));
  w.U32(pair(info.ProductVersion, 2));
  w.U32(info.FileFlagsMask);
  w.U32(info.FileFlags);
  w.U32(info.FileOS);
  w.U32(info.FileType);
  w.U32(info.FileSubtype);
  // The date is stored with its high half first, though each half is little-endian.
  w.U32(static_cast<uint32_t>(info.FileDate >> 32));
  w.U32(static_cast<uint32_t>(info.FileDate & 0xFFFFFFFF));

  const size_t stringInfo = w.Begin(kStringFileInfo, 0, 1);
  const size_t table = w.Begin(TableKey(info.Language, info.CodePage), 0, 1);
  for (const auto& [key, value] : info.Strings) {
    if (key.empty()) Fail("Version resource: a string has an empty key");
    const std::u16string text = Utf8ToWide(value);
    // ReadText stops at the first zero, so text after an embedded one would be lost on reading
    // back.
    if (text.find(u'\0') != std::u16string::npos)
      Fail(Format("Version resource: the value of %s holds a zero character", key));
    // The length counts the terminator that PutText adds, so an empty value has length 1.
    const size_t s = w.Begin(Utf8ToWide(key), text.size() + 1, 1);
    w.PutText(text);
    w.End(s, key);
  }
  w.End(table, "the string table");
  w.End(stringInfo, "StringFileInfo");

  // Language and code page are stored a second time, here as two binary words instead of hex
  // digits in a key. ParseVersionInfo refuses a resource where the two disagree.
  const size_t varInfo = w.Begin(kVarFileInfo, 0, 1);
  const size_t translation = w.Begin(kTranslation, 4, 0);
  w.U16(info.Language);
  w.U16(info.CodePage);
  w.End(translation, "Translation");
  w.End(varInfo, "VarFileInfo");
  w.End(root, "the version information");
  return w.Take();
}

TVersionInfo ParseVersionInfo(std::span<const uint8_t> bytes) {
  // The root block may be shorter than the data; what follows it is ignored.
  const TBlock root = ReadBlock(bytes, 0, bytes.size());
  if (root.Key != kRootKey)
    Fail(Format("Version resource: the root's key is '%s', not VS_VERSION_INFO",
                QuoteInput(WideToUtf8(root.Key))));
  // The exact size is required because the fields below are read at fixed offsets, up to byte 51
  // of the value.
  if (root.ValueBytes != kFixedInfoSize)
    Fail(Format("Version resource: the fixed file information has %d bytes, not %d",
                root.ValueBytes, kFixedInfoSize));
  const size_t v = root.Value;
  if (GetU32(bytes, v) != VS_FFI_SIGNATURE)
    Fail(Format("Version resource: the fixed file information's signature is 0x%s, not 0xFEEF04BD",
                WideToUtf8(TableKey(GetU16(bytes, v + 2), GetU16(bytes, v)))));
  TVersionInfo info;
  for (int i = 0; i < 2; ++i) {
    // File version fields are at 8 and 12, product version fields at 16 and 20. 0x00010002 splits
    // into parts 1 and 2.
    const uint32_t file = GetU32(bytes, v + 8 + 4 * static_cast<size_t>(i));
    const uint32_t product = GetU32(bytes, v + 16 + 4 * static_cast<size_t>(i));
    info.FileVersion[2 * i] = static_cast<uint16_t>(file >> 16);
    info.FileVersion[2 * i + 1] = static_cast<uint16_t>(file & 0xFFFF);
    info.ProductVersion[2 * i] = static_cast<uint16_t>(product >> 16);
    info.ProductVersion[2 * i + 1] = static_cast<uint16_t>(product & 0xFFFF);
  }
  info.FileFlagsMask = GetU32(bytes, v + 24);
  info.FileFlags = GetU32(bytes, v + 28);
  info.FileOS = GetU32(bytes, v + 32);
  info.FileType = GetU32(bytes, v + 36);
  info.FileSubtype = GetU32(bytes, v + 40);
  info.FileDate = uint64_t{GetU32(bytes, v + 44)} << 32 | GetU32(bytes, v + 48);

  int tables = 0;
  bool translated = false;
  // Kept apart from info until the walk is over, since the translation block may come before or
  // after the string table.
  uint16_t language = 0, codePage = 0;
  ForEachChild(bytes, root, [&](const TBlock& child) {
    if (child.Key == kStringFileInfo) {
      ForEachChild(bytes, child, [&](const TBlock& table) {
        // The result has room for one language and one list of strings, so a second table is
        // refused instead of being mixed into the first. The count runs across all StringFileInfo
        // blocks.
        if (++tables > 1) Fail("Version resource: more than one string table");
        if (!ParseTableKey(table.Key, info.Language, info.CodePage))
          Fail(Format("Version resource: string table key '%s' is not 8 hex digits",
                      QuoteInput(WideToUtf8(table.Key))));
        ForEachChild(bytes, table, [&](const TBlock& s) {
          if (s.Key.empty()) Fail("Version resource: a string has an empty key");
          info.Strings.emplace_back(WideToUtf8(s.Key), WideToUtf8(ReadText(bytes, s)));
        });
      });
    } else if (child.Key == kVarFileInfo) {
      ForEachChild(bytes, child, [&](const TBlock& var) {
        // Only the first Translation counts, and of its value only the first pair of words. Other
        // blocks under VarFileInfo are passed over.
        if (var.Key != kTranslation || translated) return;
        if (var.ValueBytes < 4) Fail("Version resource: Translation holds no language");
        language = GetU16(bytes, var.Value);
        codePage = GetU16(bytes, var.Value + 2);
        translated = true;
      });
    }
  });
  // Without a string table the translation supplies the language and code page; if that is absent
  // too, both are 0. A table without a translation is accepted as it is.
  if (tables == 0) {
    info.Language = language;
    info.CodePage = codePage;
  } else if (translated && (language != info.Language || codePage != info.CodePage)) {
    Fail(Format("Version resource: Translation %s disagrees with the string table %s",
                WideToUtf8(TableKey(language, codePage)),
                WideToUtf8(TableKey(info.Language, info.CodePage))));
  }
  return info;
}

}  // namespace vcl
