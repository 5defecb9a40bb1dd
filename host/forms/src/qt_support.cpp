/*
 * Translates the library's fonts and colours into Qt's. ApplyFont puts both on a widget, using
 * ToQFont for the face and ToQColor for the text colour.
 */
#include "qt_support.h"

#include <QApplication>
#include <QPalette>
#include <cstdlib>

namespace vcl::qt {

QFont ToQFont(const TFont& font) {
  QFont f(ToQt(font.GetName()));
  // Heights may be negative and Qt wants a positive pixel size, so -13 becomes 13 and 0 becomes 1.
  f.setPixelSize(std::max(1, std::abs(font.GetHeight())));
  const TFontStyles style = font.GetStyle();
  f.setBold(style.Contains(fsBold));
  f.setItalic(style.Contains(fsItalic));
  f.setUnderline(style.Contains(fsUnderline));
  f.setStrikeOut(style.Contains(fsStrikeOut));
  return f;
}

void ApplyFont(QWidget* w, const TFont& font) {
  w->setFont(ToQFont(font));
  const QColor colour = ToQColor(font.GetColor());
  // Starting from the widget's own palette leaves its other roles and the disabled group as they
  // were.
  QPalette palette = w->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive})
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      palette.setColor(group, role, colour);
  w->setPalette(palette);
}

QColor ToQColor(TColor color) {
  const auto bits = static_cast<uint32_t>(color);
  // An empty top byte marks a plain colour with red lowest: 0x000080 becomes QColor(128, 0, 0).
  if ((bits & 0xFF000000u) == 0)
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
  const QPalette palette = QApplication::palette();
  switch (bits) {
    case 0x80000005u:
      return palette.color(QPalette::Base);
    case 0x8000000Du:
      return palette.color(QPalette::Highlight);
    case 0x8000000Eu:
      return palette.color(QPalette::HighlightedText);
    case 0x8000000Fu:
      return palette.color(QPalette::Button);
    case 0x80000012u:
      return palette.color(QPalette::ButtonText);
    case 0x80000011u:
      return palette.color(QPalette::PlaceholderText);
    // Values without a case of their own, clNone and clDefault among them, get the window text
    // colour.
    default:
      return palette.color(QPalette::WindowText);
  }
}

}  // namespace vcl::qt
