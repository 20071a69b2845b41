/*
 * Builds the data files of an install tree from a source folder. layOut works in a fixed order:
 * the two databases from SQL schemas, an empty Datacon folder, the configuration, then the
 * template, pictures and sample site, the help pages, the desktop entries with their icons and
 * register script, and finally the licence. Databases and configuration files are written only
 * when absent; everything else is rewritten on each run. Text files pass through convertText,
 * which substitutes the install folder and sets line ends, while other files are copied byte for
 * byte by copyFile. The first failure stops layOut and leaves whatever was already written.
 */
#include "tools/installdata.h"
#include "shared/gbtext.h"
#include "store/schemafile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace {

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Removes an existing target first because QFile::copy will not overwrite one; whatever the
// source's mode, the copy ends readable by all and writable only by its owner. Only a failed copy
// gives false; failures of mkpath and setPermissions are not reported.
bool copyFile(const QString& from, const QString& to, QString* error) {
  QDir().mkpath(QFileInfo(to).absolutePath());
  if (QFile::exists(to)) QFile::remove(to);
  if (!QFile::copy(from, to)) {
    setError(error, QStringLiteral("cannot copy %1 to %2").arg(from, to));
    return false;
  }
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return true;
}

// Chooses by suffix and ignores case: "Index.HTML" is converted, while "logo.jpg" is copied.
bool isConvertedText(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == u"ini" || suffix == u"htm" || suffix == u"html" || suffix == u"qdt" || suffix == u"txt";
}

} // namespace

bool InstallData::convertText(const QString& from, const QString& to, const QString& installDir, bool crlf,
                              QString* error) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    setError(error, QStringLiteral("cannot read %1").arg(from));
    return false;
  }
  // Reads the whole file as UTF-8 and turns CR LF into LF after the substitution, so CR LF and LF
  // sources reach GbText::writeFile with the same lines before it picks the line end.
  QString text = QString::fromUtf8(in.readAll());
  text.replace(QStringLiteral("@INSTALL_DIR@"), installDir);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QDir().mkpath(QFileInfo(to).absolutePath());
  if (!GbText::writeFile(to, text, nullptr, crlf ? GbText::LineEnds::CrLf : GbText::LineEnds::Unchanged)) {
    setError(error, QStringLiteral("cannot write %1").arg(to));
    return false;
  }
  return true;
}

bool InstallData::layOut(const QString& sourceDir, const QString& installDir, QString* error) {
  // dest is absolute and cleaned, so @INSTALL_DIR@ is always written as a full path without "." or
  // ".." parts.
  const QDir src(QDir(sourceDir).absolutePath());
  const QString dest = QDir::cleanPath(QDir(installDir).absolutePath());
  if (!QDir().mkpath(dest)) {
    setError(error, QStringLiteral("cannot create %1").arg(dest));
    return false;
  }
  // The user's data: written once.
  const QString store = dest + QStringLiteral("/tremcollection.dat");
  // createDatabase fills in *error itself when it fails.
  if (!QFile::exists(store) &&
      !SchemaFile::createDatabase(src.filePath(QStringLiteral("store/tremcollection.sql")), store, error))
    return false;
  const QString direct = dest + QStringLiteral("/Direct/Direct.dat");
  if (!QFile::exists(direct) &&
      !SchemaFile::createDatabase(src.filePath(QStringLiteral("direct/Direct.sql")), direct, error))
    return false;
  QDir().mkpath(dest + QStringLiteral("/Datacon"));
  // Only the top-level files of Configuration are read, and any copy already in the tree is kept
  // as the user left it.
  QDirIterator conf(src.filePath(QStringLiteral("Configuration")), QDir::Files);
  while (conf.hasNext()) {
    const QString from = conf.next();
    const QString to = dest + QStringLiteral("/Configuration/") + conf.fileName();
    if (QFile::exists(to)) continue;
    if (!convertText(from, to, dest, true, error)) return false;
  }
  // What ships unchanged: copied every time.
  for (const char* dir : {"Template", "images", "Sample"}) {
    const QString root = src.filePath(QLatin1String(dir));
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString from = it.next();
      // The path below root is kept, so Sample/news/a.htm lands as <dest>/Sample/news/a.htm.
      const QString to = dest + u'/' + QLatin1String(dir) + u'/' + QDir(root).relativeFilePath(from);
      const bool ok = isConvertedText(from) ? convertText(from, to, dest, true, error) : copyFile(from, to, error);
      if (!ok) return false;
    }
  }
  // The user guide is UTF-8 HTML read by a browser: copied byte for byte.
  const QString help = src.filePath(QStringLiteral("Help"));
  QDirIterator guide(help, QDir::Files, QDirIterator::Subdirectories);
  while (guide.hasNext()) {
    const QString from = guide.next();
    if (!copyFile(from, dest + QStringLiteral("/Help/") + QDir(help).relativeFilePath(from), error)) return false;
  }
  // The desktop entries (UTF-8, as the desktop reads them) with their icons, and the script
  // that registers them for the user.
  const QDir desktop(src.filePath(QStringLiteral("desktop")));
  for (const QFileInfo& f : desktop.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files))
    if (!copyFile(f.filePath(), dest + QStringLiteral("/share/applications/") + f.fileName(), error)) return false;
  const QDir icons(desktop.filePath(QStringLiteral("icons")));
  for (const QFileInfo& f : icons.entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.svg")}, QDir::Files)) {
    // SVG icons go to the scalable folder and all others to 48x48.
    const QString size = f.suffix() == u"svg" ? QStringLiteral("scalable") : QStringLiteral("48x48");
    if (!copyFile(f.filePath(), dest + QStringLiteral("/share/icons/hicolor/%1/apps/").arg(size) + f.fileName(), error))
      return false;
  }
  const QString registerScript = desktop.filePath(QStringLiteral("vorn-desktop-entries"));
  if (QFile::exists(registerScript)) {
    const QString to = dest + QStringLiteral("/bin/vorn-desktop-entries");
    if (!copyFile(registerScript, to, error)) return false;
    // copyFile resets the permissions, so the execute bits can only be added after it.
    QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
  }
  const QString license = src.filePath(QStringLiteral("license.txt"));
  // The licence is optional; when present it is converted with CR LF like the configuration.
  if (QFile::exists(license) && !convertText(license, dest + QStringLiteral("/license.txt"), dest, true, error))
    return false;
  return true;
}
