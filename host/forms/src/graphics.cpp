/*
 * Provides the name tables for colours and character sets and the behaviour of TFont. The
 * published Charset and Color properties use these tables for their identifiers. Font setters drop
 * a value that is already set and otherwise report through Changed, so OnChange hears of real
 * changes. The height is what the font stores; the size in points is worked out from it and
 * PixelsPerInch on demand.
 */
#include "vcl/graphics.h"

#include <cmath>

namespace vcl {

namespace {
// Plain colours keep red in the lowest byte and blue in the third, so 0x0000FF is red and 0xFF0000
// is blue. Entries with the top bit set stand for system colours and carry no colour components.
constexpr TIdentMapEntry kColors[] = {
    {clBlack, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {clWhite, "clWhite"},
    {static_cast<TColor>(0x80000000), "clScrollBar"},
    {static_cast<TColor>(0x80000001), "clBackground"},
    {static_cast<TColor>(0x80000002), "clActiveCaption"},
    {static_cast<TColor>(0x80000003), "clInactiveCaption"},
    {static_cast<TColor>(0x80000004), "clMenu"},
    {clWindow, "clWindow"},
    {static_cast<TColor>(0x80000006), "clWindowFrame"},
    {static_cast<TColor>(0x80000007), "clMenuText"},
    {clWindowText, "clWindowText"},
    {static_cast<TColor>(0x80000009), "clCaptionText"},
    {static_cast<TColor>(0x8000000D), "clHighlight"},
    {static_cast<TColor>(0x8000000E), "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {static_cast<TColor>(0x80000010), "clBtnShadow"},
    {static_cast<TColor>(0x80000011), "clGrayText"},
    {static_cast<TColor>(0x80000012), "clBtnText"},
    {static_cast<TColor>(0x80000014), "clBtnHighlight"},
    {static_cast<TColor>(0x1FFFFFFF), "clNone"},
    {static_cast<TColor>(0x20000000), "clDefault"},
};
constexpr TIdentMapEntry kCharsets[] = {
    {0, "ANSI_CHARSET"},       {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {2, "SYMBOL_CHARSET"},     {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},    {162, "TURKISH_CHARSET"},
    {177, "HEBREW_CHARSET"},   {178, "ARABIC_CHARSET"},
    {186, "BALTIC_CHARSET"},   {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};
}  // namespace

// The spans point into constant tables with static lifetime, so callers may keep them.
std::span<const TIdentMapEntry> ColorIdents() { return kColors; }
std::span<const TIdentMapEntry> CharsetIdents() { return kCharsets; }

VCL_PUBLISHED(TFont, vcl::Prop("Charset", &TFont::GetCharset, &TFont::SetCharset).Idents(kCharsets),
              vcl::Prop("Color", &TFont::GetColor, &TFont::SetColor).Idents(kColors),
              vcl::Prop("Height", &TFont::GetHeight, &TFont::SetHeight),
              vcl::Prop("Name", &TFont::GetName, &TFont::SetName),
              vcl::Prop("Style", &TFont::GetStyle, &TFont::SetStyle))

void TFont::Changed() {
  if (OnChange) OnChange();
}

void TFont::SetName(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int32_t height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// Turns the height into points with the sign reversed: -13 at 96 pixels per inch is 9.75, rounded
// to 10, while a positive height gives a negative size. The lower bound of 1 prevents a division
// by zero.
int32_t TFont::GetSize() const {
  return static_cast<int32_t>(
      std::lround(-static_cast<double>(height_) * 72.0 / std::max(1, PixelsPerInch)));
}

// Stores points as a negative height: 10 points at 96 pixels per inch is 13.33, so the height
// becomes -13, which GetSize reads back as 10. Changed runs only if the rounded height differs.
void TFont::SetSize(int32_t points) {
  SetHeight(-static_cast<int32_t>(std::lround(points * std::max(1, PixelsPerInch) / 72.0)));
}

void TFont::SetCharset(uint8_t charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// Copies the fields directly rather than through the setters, so listeners get one call after all
// values are in place, even if nothing differed. OnChange stays with its own font.
void TFont::Assign(TPersistent* source) {
  auto* font = dynamic_cast<TFont*>(source);
  // A null source ends up here too, since the cast then yields null.
  if (font == nullptr) return TPersistent::Assign(source);
  if (font == this) return;
  name_ = font->name_;
  height_ = font->height_;
  charset_ = font->charset_;
  color_ = font->color_;
  style_ = font->style_;
  // Without the density the same height would give another size in points.
  PixelsPerInch = font->PixelsPerInch;
  Changed();
}

}  // namespace vcl
