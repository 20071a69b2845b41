#include "ftp/uploadtree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

QList<UploadFile> UploadTree::list(const QString& folder) {
  QList<UploadFile> files;
  const QDir root(folder);
  QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isDir()) continue; // a link to a folder
    UploadFile file;
    file.relativePath = root.relativeFilePath(info.filePath());
    file.size = info.exists() ? info.size() : -1;
    files.append(file);
  }
  std::sort(files.begin(), files.end(),
            [](const UploadFile& a, const UploadFile& b) { return a.relativePath < b.relativePath; });
  return files;
}
