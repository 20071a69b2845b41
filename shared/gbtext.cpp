#include "shared/gbtext.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace GbText {

QByteArray encode(QStringView text) {
  QStringEncoder encoder("GB18030");
  return encoder.encode(text);
}

QString decode(QByteArrayView bytes) {
  QStringDecoder decoder("GB18030");
  return decoder.decode(bytes);
}

bool writeFile(const QString& path, const QString& text, QString* error, LineEnds ends) {
  QString out = text;
  if (ends == LineEnds::CrLf) {
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    out.replace(u'\n', QStringLiteral("\r\n"));
  }
  const QByteArray bytes = encode(out);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

} // namespace GbText
