#pragma once

#include <QByteArray>
#include <QString>

// Text files of the suite are code page 936, read and written as GB18030, the superset that
// loses no character of GBK.
namespace GbText {

enum class LineEnds {
  CrLf,     // every line break written as CR LF
  Unchanged // the text's own line breaks
};

[[nodiscard]] QByteArray encode(QStringView text);
[[nodiscard]] QString decode(QByteArrayView bytes);

// Writes text to path through a temporary file that replaces the old one only when complete,
// so a file is never left half-written. False with *error (the file's error text) on failure.
bool writeFile(const QString& path, const QString& text, QString* error, LineEnds ends = LineEnds::CrLf);

} // namespace GbText
