// What the host controls share on the Qt side: strings, fonts and colours at the boundary.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <string>

#include "vcl/graphics.h"

namespace vcl::qt {

// Host strings are bytes; text shown by Qt is taken as UTF-8 (what the readers produce).
inline QString ToQt(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

QFont ToQFont(const TFont& font);
// Shows w's text in the font: its face and its colour (enabled states; disabled text stays
// greyed).
void ApplyFont(QWidget* w, const TFont& font);
// A plain colour as it is; a system colour from the application's palette.
QColor ToQColor(TColor color);

}  // namespace vcl::qt
