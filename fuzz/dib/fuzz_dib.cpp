// Untrusted bytes as a bitmap resource and as an icon image. Parsing may fail only with
// EInvalidImage; a 4-bit picture that parses is built again by the builders into bytes that
// parse to the same picture.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vcl/resformats.h"

namespace {

bool SamePicture(const vcl::TDibInfo& a, const vcl::TDibInfo& b) {
  return a.Width == b.Width && a.Height == b.Height && a.BitCount == b.BitCount &&
         a.Colors == b.Colors && a.Palette == b.Palette && a.Pixels == b.Pixels && a.Mask == b.Mask;
}

void Check(std::span<const uint8_t> bytes, vcl::TDibKind kind) {
  vcl::TDibInfo info;
  try {
    info = vcl::ParseDib(bytes, kind);
  } catch (const vcl::EInvalidImage&) {
    return;
  }
  const auto pixelCount = static_cast<size_t>(info.Width) * static_cast<size_t>(info.Height);
  if (info.Width < 1 || info.Height < 1 || info.Pixels.size() != pixelCount ||
      info.Palette.size() != static_cast<size_t>(info.Colors) ||
      info.Mask.size() != (kind == vcl::dkIconImage ? pixelCount : 0))
    std::abort();
  for (const uint8_t index : info.Pixels)
    if (index >= info.Colors) std::abort();
  if (kind == vcl::dkIconImage) {
    try {
      const vcl::TIconGroupEntry entry = vcl::IconGroupEntryOf(bytes, 7);
      if (entry.Width != info.Width || entry.Height != info.Height) std::abort();
    } catch (const vcl::EInvalidImage&) {
      if (info.Width <= 256 && info.Height <= 256) std::abort();  // only the size may refuse it
    }
  }
  if (info.BitCount != 4 || info.Colors != 16) return;
  const std::span<const uint32_t, 16> palette(info.Palette.data(), 16);
  if (kind == vcl::dkBitmap) {
    if (!SamePicture(vcl::ParseDib(vcl::BuildDib4(info.Width, info.Height, palette, info.Pixels)),
                     info))
      std::abort();
  } else if (info.Width <= 256 && info.Height <= 256) {
    const auto image =
        vcl::BuildIconImage4(info.Width, info.Height, palette, info.Pixels, info.Mask);
    if (!SamePicture(vcl::ParseDib(image, vcl::dkIconImage), info)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  Check(bytes, vcl::dkBitmap);
  Check(bytes, vcl::dkIconImage);
  return 0;
}
