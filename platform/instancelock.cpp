#include "platform/instancelock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

QString errnoText() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes dir (mode 0700) unless it exists, and accepts an existing one only as a real folder
// owned by this user: a folder someone else made first, a link or a file is refused. A folder
// of the user's own left open to others is closed again, as the programs always made it.
bool ensurePrivateFolder(const QString& dir, QString* error) {
  const QByteArray path = QFile::encodeName(dir);
  if (::mkdir(path.constData(), 0700) == 0) {
    // The umask may have taken more than group and others; the owner needs all three.
    if (::chmod(path.constData(), 0700) != 0) {
      setError(error, QStringLiteral("cannot make %1 private: %2").arg(dir, errnoText()));
      return false;
    }
    return true;
  }
  if (errno != EEXIST) {
    setError(error, QStringLiteral("cannot create the runtime folder %1: %2").arg(dir, errnoText()));
    return false;
  }
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) {
    setError(error, QStringLiteral("cannot read the runtime folder %1: %2").arg(dir, errnoText()));
    return false;
  }
  if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) != 0700) {
    if (::chmod(path.constData(), 0700) != 0) {
      setError(error, QStringLiteral("cannot make %1 private: %2").arg(dir, errnoText()));
      return false;
    }
    return true;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    setError(error, QStringLiteral("the runtime folder %1 is not a private folder of this user (it must be a folder "
                                   "owned by user %2 with mode 0700; it is %3 of user %4 with mode %5); remove it")
                        .arg(dir)
                        .arg(::geteuid())
                        .arg(S_ISDIR(st.st_mode)   ? QStringLiteral("a folder")
                             : S_ISLNK(st.st_mode) ? QStringLiteral("a link")
                                                   : QStringLiteral("a file"))
                        .arg(st.st_uid)
                        .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    return false;
  }
  return true;
}

} // namespace

InstanceLock::InstanceLock(QString name) : m_name(std::move(name)) {}

InstanceLock::~InstanceLock() {
  release();
}

QString InstanceLock::runtimeFolder(QString* error) {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString dir;
  if (!xdg.isEmpty()) {
    // The runtime folder itself belongs to the session manager; only our own folder in it is checked.
    dir = xdg + QStringLiteral("/vorn");
  } else {
    // Without a session's runtime folder, a folder in the user's own home: in a shared place
    // such as /tmp another user could make the folder first and keep the programs from
    // meeting. ~/.cache is the home's place for files nothing is lost without.
    const QString cache = QDir::homePath() + QStringLiteral("/.cache");
    if (::mkdir(QFile::encodeName(cache).constData(), 0700) != 0 && errno != EEXIST) {
      setError(error, QStringLiteral("cannot create %1: %2").arg(cache, errnoText()));
      return {};
    }
    dir = cache + QStringLiteral("/vorn-runtime");
  }
  if (!ensurePrivateFolder(dir, error)) return {};
  return dir;
}

QString InstanceLock::lockFilePath() const {
  QString file = m_name;
  file.replace(u'/', u'_'); // a name never leaves the runtime folder
  const QString dir = runtimeFolder();
  return dir.isEmpty() ? QString() : dir + u'/' + file + QStringLiteral(".lock");
}

InstanceLock::Result InstanceLock::tryLock() {
  if (m_fd >= 0) return Result::Acquired;
  QString error;
  if (runtimeFolder(&error).isEmpty()) {
    m_lastError = error;
    return Result::Failed;
  }
  const QByteArray path = QFile::encodeName(lockFilePath());
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    m_lastError = QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(path), errnoText());
    return Result::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    m_lastError = errnoText();
    ::close(fd);
    return held ? Result::HeldByOther : Result::Failed;
  }
  m_fd = fd;
  m_lastError.clear();
  return Result::Acquired;
}

void InstanceLock::release() {
  if (m_fd < 0) return;
  // The file stays: removing it could let a third copy lock a new file while a second waits on the old one.
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
}
