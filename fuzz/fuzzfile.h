#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A file in a private folder of the process, rewritten with each input: for readers that
// take a file name.
inline QString fuzzFile(const QByteArray& bytes, const QString& name) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
  return path;
}
