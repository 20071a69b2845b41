#include "tests/common/testsupport.h"

#include "tools/installdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

TestInstall::TestInstall() {
  m_ok = m_dir.isValid() && InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), m_dir.path(), &m_error);
}

QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray gbk(const QString& text) {
  QStringEncoder enc("GB18030");
  return enc.encode(text);
}

QString fromGbk(const QByteArray& bytes) {
  QStringDecoder dec("GB18030");
  return dec.decode(bytes);
}
