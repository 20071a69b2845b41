/*
 * Turns a path from a connection string into one to open on this machine. map first changes every
 * "\" to "/". For a drive-letter path it looks the drive up in the DriveMap group of the settings,
 * without regard to case, and finds the rest inside the mapped folder piece by piece with
 * resolveInFolder. A network path is only recorded as written, and any other path passes through
 * with its slashes changed. note reads the filled-in fields back to tell a missing-file message
 * which of these cases applied.
 */
#include "platform/windowspath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString kOrganisation = QStringLiteral("HalvaringInfo");
const QString kDriveMapGroup = QStringLiteral("DriveMap");

// folder + the relative path rest ("/"-separated), each piece found without regard to case
// where the piece as written does not exist. Pieces not found stay as written.
QString resolveInFolder(const QString& folder, const QString& rest) {
  // cleanPath drops a trailing slash and repeated separators, so each piece below is joined with
  // exactly one "/".
  QString at = QDir::cleanPath(folder);
  const QStringList pieces = rest.split(u'/', Qt::SkipEmptyParts);
  bool found = true;
  for (const QString& piece : pieces) {
    const QString exact = at + u'/' + piece;
    // Once one piece has not been found, every later piece is joined as written, because the
    // folder it would sit in does not exist. Dots are kept as written, since the listing leaves
    // them out.
    if (!found || piece == u"." || piece == u".." || QFileInfo::exists(exact)) {
      at = exact;
      continue;
    }
    QString match;
    const QStringList entries =
        QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The first entry in listing order that matches without case wins.
    for (const QString& entry : entries)
      if (entry.compare(piece, Qt::CaseInsensitive) == 0) {
        match = entry;
        break;
      }
    found = !match.isEmpty();
    at += u'/' + (found ? match : piece);
  }
  return at;
}

} // namespace

QString WindowsPath::driveMapFile() {
  return QSettings(kOrganisation, QString()).fileName();
}

WindowsPath WindowsPath::map(const QString& path) {
  WindowsPath p;
  QString slashed = path;
  slashed.replace(u'\\', u'/');
  p.local = slashed;
  // Capture 1 is the letter and capture 2 the rest from its first "/". "C:" alone matches with an
  // empty rest and maps to the folder itself. "C:foo" does not match and passes through unchanged.
  static const QRegularExpression drivePath(QStringLiteral("^([A-Za-z]):(/.*)?$"));
  const auto m = drivePath.match(slashed);
  if (m.hasMatch()) {
    p.written = path;
    p.drive = m.captured(1).at(0).toUpper();
    // The settings are built as in driveMapFile, so the map read here is the file that note names.
    QSettings settings(kOrganisation, QString());
    settings.beginGroup(kDriveMapGroup);
    // The line may name the drive in either case.
    for (const QString& key : settings.childKeys())
      if (key.compare(QString(p.drive), Qt::CaseInsensitive) == 0) p.folder = settings.value(key).toString().trimmed();
    // If both "c" and "C" lines exist, the later key wins, because the loop does not stop at a
    // match. Without a line, local stays the slashed path, e.g. "C:/Data/site.db".
    if (!p.folder.isEmpty()) p.local = resolveInFolder(p.folder, m.captured(2));
    return p;
  }
  // A network path ("\\server\share\...") has no place here until its share is mounted.
  if (path.startsWith(QStringLiteral("\\\\"))) p.written = path;
  // A network path leaves drive null, and note uses that to tell it from a drive path. Any other
  // path leaves written empty.
  return p;
}

QString WindowsPath::note() const {
  if (!isWindowsPath()) return {};
  // map sets written only for drive paths and network paths, so a Windows path without a drive
  // letter is a network path.
  if (drive.isNull())
    return QStringLiteral(" (%1 is a Windows network path: mount the share here and write the path of the file "
                          "on this machine in the connection string)")
        .arg(written);
  if (!folder.isEmpty())
    return QStringLiteral(" (the Windows path %1, read through the drive map: drive %2: is the folder %3, "
                          "set in section [DriveMap] of %4)")
        .arg(written, QString(drive), folder, driveMapFile());
  return QStringLiteral(" (%1 is a Windows path and drive %2: has no folder on this machine: add the line "
                        "\"%2=<folder holding what was on %2:>\" to section [DriveMap] of %3)")
      .arg(written, QString(drive), driveMapFile());
}
