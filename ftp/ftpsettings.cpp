#include "ftp/ftpsettings.h"

#include "shared/gbtext.h"
#include "shared/profilefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("Ftp");

// The password is stored base64-encoded so that opening the file in an editor does not put it
// on the screen. That hides it from a glance, not from a reader: the mode 0600 protects it.
QString hide(const QString& password) {
  return QString::fromLatin1(password.toUtf8().toBase64());
}

QString unhide(const QString& stored) {
  return QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
}

QString systemError(const QString& what) {
  return QStringLiteral("%1：%2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

FtpSettings::FtpSettings(const InstallPaths& install) : m_path(install.configuration(kFileName)) {}

FtpSettings::FtpSettings(QString path) : m_path(std::move(path)) {}

bool FtpSettings::load() {
  m_error.clear();
  const ProfileFile ini(m_path);
  m_server = ini.readString(kSection, QStringLiteral("Server"));
  m_user = ini.readString(kSection, QStringLiteral("User"));
  m_password = unhide(ini.readString(kSection, QStringLiteral("Password")));
  m_plainFtpConfirmed = ini.readString(kSection, QStringLiteral("PlainFtpConfirmed"));
  return true;
}

bool FtpSettings::readableByOthers() const {
  struct stat st {};
  if (::stat(QFile::encodeName(m_path).constData(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool FtpSettings::save() {
  m_error.clear();
  const QString folder = QFileInfo(m_path).absolutePath();
  if (!QDir().mkpath(folder)) {
    m_error = QStringLiteral("无法创建目录 %1").arg(QDir::toNativeSeparators(folder));
    return false;
  }
  QString text =
      QStringLiteral("[%1]\nServer=%2\nUser=%3\nPassword=%4\n").arg(kSection, m_server, m_user, hide(m_password));
  if (!m_plainFtpConfirmed.isEmpty()) text += QStringLiteral("PlainFtpConfirmed=%1\n").arg(m_plainFtpConfirmed);
  const QByteArray bytes = GbText::encode(QString(text).replace(u'\n', QStringLiteral("\r\n")));

  // mkstemp creates the file with mode 0600 before a byte is in it, and the rename puts the
  // complete file in place of the old one at once.
  QByteArray temp = QFile::encodeName(m_path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    m_error = systemError(QDir::toNativeSeparators(m_path));
    return false;
  }
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += n;
  }
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  if (!ok) m_error = systemError(QDir::toNativeSeparators(m_path));
  ::close(fd);
  if (ok && ::rename(temp.constData(), QFile::encodeName(m_path).constData()) == 0) return true;
  if (ok) m_error = systemError(QDir::toNativeSeparators(m_path));
  ::unlink(temp.constData());
  return false;
}
