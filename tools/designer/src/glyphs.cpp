/*
 * Supplies the picture of a component class. A bitmap resource found by the class name is parsed
 * and converted pixel by pixel, and a drawn tile stands in when that gives nothing.
 */
#include "glyphs.h"

#include <QPainter>
#include <cctype>

#include "vcl/resources.h"
#include "vcl/sysinit.h"

namespace designer {

QImage DibToImage(const vcl::TDibInfo& dib, bool transparentCorner) {
  QImage image(dib.Width, dib.Height, QImage::Format_ARGB32);
  // The first pixel of the last row: in a 24 x 24 bitmap, 23 * 24 = 552.
  const size_t corner = static_cast<size_t>(dib.Height - 1) * static_cast<size_t>(dib.Width);
  // Clearing goes by palette index, so a second entry of the same colour stays opaque. No uint8_t
  // index equals -1, which turns the test off.
  const int clear = transparentCorner && !dib.Pixels.empty() ? dib.Pixels[corner] : -1;
  for (int y = 0; y < dib.Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib.Width; ++x) {
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(dib.Width) + static_cast<size_t>(x);
      const uint8_t index = dib.Pixels[at];
      const bool masked = !dib.Mask.empty() && dib.Mask[at] != 0;
      line[x] = masked || index == clear ? qRgba(0, 0, 0, 0) : (0xFF000000u | dib.Palette[index]);
    }
  }
  return image;
}

namespace {

QImage DrawnGlyph(const std::string& className) {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(QColor(0xF0, 0xE6, 0xC8));
  // The outline runs from pixel 1 to pixel 22, which leaves a transparent border one pixel wide.
  p.drawRect(1, 1, 21, 21);
  // "TButton" gives B, a bare "T" keeps its T, and an empty name gives a question mark.
  const size_t at = className.size() > 1 && className[0] == 'T' ? 1 : 0;
  const char initial = at < className.size() ? className[at] : '?';
  QFont font = p.font();
  font.setPixelSize(14);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(1, 1, 21, 21), Qt::AlignCenter, QString(QChar(initial)));
  return image;
}

std::string Capitals(std::string name) {
  // toupper is undefined for negative values, which a plain char may hold.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

QImage ComponentGlyph(vcl::TClass cls) {
  const std::string& name = cls->ClassName();
  const vcl::HINST module = vcl::FindResourceHInstance(vcl::FindClassHInstance(cls));
  if (const auto bytes = vcl::FindResource(module, Capitals(name), vcl::RT_BITMAP)) {
    try {
      return DibToImage(vcl::ParseDib(*bytes), true);
    } catch (const vcl::Exception&) {  // a broken glyph gets the drawn one
    }
  }
  return DrawnGlyph(name);
}

}  // namespace designer
