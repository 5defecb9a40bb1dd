// TFont and colours: what controls draw their text with.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "vcl/persistent.h"
#include "vcl/typinfo.h"

namespace vcl {

// Colours: 0x00BBGGRR, or a system colour (0x80000000 | its index).
using TColor = int32_t;
// The colours component streams name: two fixed ones and the system colours of button faces,
// window backgrounds and window text.
//@{
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
inline constexpr TColor clWindow = static_cast<TColor>(0x80000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
//@}
// The names component streams use for colours.
std::span<const TIdentMapEntry> ColorIdents();

inline constexpr uint8_t DEFAULT_CHARSET = 1;  // the character set of the system's locale
// The names component streams use for character sets.
std::span<const TIdentMapEntry> CharsetIdents();

// What a font's style adds to its plain form.
VCL_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
VCL_SET(TFontStyles, TFontStyle);  // a font's style; empty for plain text

// A font by name, character height and style. Height is in pixels: negative for the height of
// the characters, positive for that of the cell (taken alike here); Size is in points at
// PixelsPerInch.
class TFont : public TPersistent {
  VCL_CLASS(TFont, TPersistent)
 public:
  TFont() = default;  // "MS Sans Serif", height -11, window text colour, plain

  // The font's name and Height. A setter that changes the value tells OnChange (so do the
  // others below).
  //@{
  const std::string& GetName() const noexcept { return name_; }
  void SetName(const std::string& name);
  int32_t GetHeight() const noexcept { return height_; }
  void SetHeight(int32_t height);
  //@}
  // Height in points at PixelsPerInch, rounded; setting it sets Height.
  //@{
  int32_t GetSize() const;
  void SetSize(int32_t points);
  //@}
  // Character set, colour and style.
  //@{
  uint8_t GetCharset() const noexcept { return charset_; }
  void SetCharset(uint8_t charset);
  TColor GetColor() const noexcept { return color_; }
  void SetColor(TColor color);
  TFontStyles GetStyle() const noexcept { return style_; }
  void SetStyle(TFontStyles style);
  //@}
  int32_t PixelsPerInch = 96;  // the density Size converts at (below 1 taken as 1)

  // Copies another font's properties and PixelsPerInch, then tells OnChange once; other sources
  // as TPersistent.
  void Assign(TPersistent* source) override;
  // Told of every change (the control that shows the font).
  std::function<void()> OnChange;

 private:
  void Changed();
  std::string name_ = "MS Sans Serif";
  int32_t height_ = -11;
  uint8_t charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  TFontStyles style_;
};

}  // namespace vcl
