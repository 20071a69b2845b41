#include "agent/collection/picturenames.h"

#include <QCryptographicHash>

QString PictureNames::fileName(const QString& address) {
  // The fragment never reaches the server; the query does, and names another picture.
  QString path = address.left(address.indexOf(u'#') < 0 ? address.size() : address.indexOf(u'#'));
  const qsizetype q = path.indexOf(u'?');
  const bool hasQuery = q >= 0;
  const QString fetched = path;
  if (hasQuery) path.truncate(q);
  const int slash = path.lastIndexOf(u'/');
  QString name = slash < 0 ? path : path.mid(slash + 1);
  if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\') || name.contains(u'/') ||
      name.contains(QChar(0)))
    return {};
  if (hasQuery) {
    // Addresses that differ only in the query get names of their own, the same each time.
    const QString tag =
        QString::fromLatin1(QCryptographicHash::hash(fetched.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
      name.insert(dot, u'-' + tag);
    else
      name += u'-' + tag;
  }
  return name;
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
