#include "agent/collection/picturenames.h"

QString PictureNames::fileName(const QString& address) {
  const int slash = address.lastIndexOf(u'/');
  const QString name = slash < 0 ? address : address.mid(slash + 1);
  if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\') || name.contains(u'/') ||
      name.contains(QChar(0)))
    return {};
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
