// Host strings (bytes) and Qt's text at the boundary.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <string>

namespace designer {

// UTF-8 when the bytes are UTF-8; other bytes (text of an 8-bit code page, as older forms hold)
// are shown as their Latin-1 characters rather than as replacement marks.
inline QString ToQt(const std::string& s) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
  if (utf8.hasError()) text = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
  return text;
}
// Text typed in Qt is stored as UTF-8.
inline std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace designer
