#include "ftp/uploadtree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

bool isInside(const QString& path, const QString& root) {
  return !path.isEmpty() && path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// Whether a link stays in the folder: its target as it is now, or, for a link to nothing,
// where it points (it could point at something outside by the time it is read).
bool linkStaysInside(const QFileInfo& info, const QString& root, const QString& canonicalRoot) {
  if (info.exists()) return isInside(info.canonicalFilePath(), canonicalRoot);
  const QString target = QDir::cleanPath(info.symLinkTarget());
  return isInside(target, canonicalRoot) || isInside(target, QDir::cleanPath(root));
}

} // namespace

QList<UploadFile> UploadTree::list(const QString& folder) {
  QList<UploadFile> files;
  const QDir root(folder);
  const QString canonicalRoot = QFileInfo(folder).canonicalFilePath();
  // Without QDir::Hidden the walk neither lists hidden files nor goes into hidden folders.
  QDirIterator it(folder, QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isDir()) continue; // a link to a folder
    const QString relative = root.relativeFilePath(info.filePath());
    const QStringList parts = relative.split(u'/');
    if (std::any_of(parts.begin(), parts.end(), [](const QString& p) { return p.startsWith(u'.'); })) continue;
    if (info.fileName().endsWith(QStringLiteral(".part"), Qt::CaseInsensitive)) continue;
    if (info.isSymLink() && !linkStaysInside(info, folder, canonicalRoot)) continue;
    UploadFile file;
    file.relativePath = relative;
    file.size = info.exists() ? info.size() : -1;
    files.append(file);
  }
  std::sort(files.begin(), files.end(),
            [](const UploadFile& a, const UploadFile& b) { return a.relativePath < b.relativePath; });
  return files;
}
