#include "agent/collection/picturenames.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

namespace {

// The picture formats kept, as the image reader names them, and the extension each is written with.
constexpr std::pair<const char*, const char*> kFormats[] = {
    {"jpeg", "jpg"}, {"png", "png"}, {"gif", "gif"}, {"webp", "webp"}, {"bmp", "bmp"}};

// The kept format whose opening the bytes have, as the image reader names it ("" for none).
// The image reader's handlers of these formats claim no other bytes, and each opening
// belongs to one of them only, so the opening names the one handler that may read the
// bytes: the handlers of every other format need not be asked.
const char* openingFormat(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8")) return "jpeg";
  if (bytes.startsWith("\x89PNG\r\n\x1A\n")) return "png";
  if (bytes.startsWith("GIF8")) return "gif";
  if (bytes.startsWith("BM")) return "bmp";
  if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return "webp";
  return "";
}

// The extension a name's suffix stands for ("jpeg" is written "jpg"), or empty for no picture format.
QString formatOfSuffix(const QString& suffix) {
  const QString s = suffix.toLower();
  if (s == u"jpg" || s == u"jpeg") return QStringLiteral("jpg");
  for (const auto& [format, extension] : kFormats)
    if (s == QLatin1String(extension)) return s;
  return {};
}

bool hasControlCharacter(const QString& name) {
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format)
      return true;
  return false;
}

} // namespace

QString PictureNames::fileName(const QString& address) {
  // The fragment never reaches the server; the query does, and names another picture.
  QString path = address.left(address.indexOf(u'#') < 0 ? address.size() : address.indexOf(u'#'));
  const qsizetype q = path.indexOf(u'?');
  const bool hasQuery = q >= 0;
  const QString fetched = path;
  if (hasQuery) path.truncate(q);
  const int slash = path.lastIndexOf(u'/');
  QString name = slash < 0 ? path : path.mid(slash + 1);
  if (name.contains(u'\\') || name.contains(u'/') || hasControlCharacter(name)) return {};
  // A name starting with a dot is hidden on the disk and a server's own setting on the web.
  while (name.startsWith(u'.'))
    name.remove(0, 1);
  if (name.isEmpty()) return {};
  QString stem = name;
  QString extension;
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot > 0) {
    stem = name.left(dot);
    if (!formatOfSuffix(name.mid(dot + 1)).isEmpty()) extension = name.mid(dot + 1);
  }
  if (extension.isEmpty()) extension = QStringLiteral("jpg");
  if (hasQuery) {
    // Addresses that differ only in the query get names of their own, the same each time.
    stem += u'-' +
            QString::fromLatin1(QCryptographicHash::hash(fetched.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
  }
  return stem + u'.' + extension;
}

QString PictureNames::pictureExtension(const QByteArray& bytes) {
  const QByteArray format = openingFormat(bytes);
  if (format.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // The bytes alone decide: neither the address nor the server's content type is believed.
  // The reader is told the format the opening names, so it does not try every handler it
  // knows on them first.
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  QString extension;
  for (const auto& [name, ext] : kFormats)
    if (format == name) extension = QLatin1String(ext);
  // A header alone is not a picture: the whole of (the first frame of) it must decode. A
  // JPEG decodes all its data at an eighth of its size too, which spares the full-size
  // pixels that are thrown away at once.
  if (format == "jpeg") {
    const QSize size = reader.size();
    if (size.isValid()) reader.setScaledSize(QSize((size.width() + 7) / 8, (size.height() + 7) / 8));
  }
  const QImage image = reader.read();
  return image.isNull() ? QString() : extension;
}

QString PictureNames::withExtension(const QString& path, const QString& extension) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  const QString stem = dot > slash + 1 ? path.left(dot) : path;
  if (dot > slash + 1 && formatOfSuffix(path.mid(dot + 1)) == formatOfSuffix(extension)) return path;
  return stem + u'.' + extension;
}

void PictureNames::assign(StoredItem& item, const std::array<QString, 3>& found, const QString& downloadDir,
                          const QString& uploadPrefix) {
  for (int i = 0; i < 3; ++i) {
    QString published = found[i];
    QString local;
    if (!downloadDir.isEmpty()) {
      const QString name = fileName(found[i]);
      if (!found[i].isEmpty() && !name.isEmpty()) {
        published = uploadPrefix + u'/' + name;
        local = downloadDir + u'/' + name;
      } else if (found[i].isEmpty()) {
        published.clear();
      }
    }
    item.image[i] = published;
    item.himage[i] = found[i];
    item.limage[i] = local;
  }
}
