/*
 * Uploads a folder's files with libcurl on a worker thread. start() parses the address and runs
 * work() in a QThread, whose finished() brings the totals back to the owner's thread. For each
 * file, work() opens it locally, asks the server for the size of its copy with a request without a
 * body, and skips the file when the sizes match or uploads it otherwise, reusing one curl handle
 * through Work::prepare(). Trouble with one file goes to fileFailed() and the loop goes on;
 * trouble with the server as a whole ends the run through runFailed(). m_stop is set on the
 * owner's thread and read by the worker both between files and in the progress callback.
 */
#include "ftp/uploadrun.h"

#include "ftp/ftplog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// curl_global_init runs once per process, called from start() before any worker thread exists.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Codes that say the server as a whole is out of reach: every further file would fail the same way.
bool isConnectionFailure(CURLcode rc) {
  // CURLE_OPERATION_TIMEDOUT is not listed: the size query treats it as out of reach on its own,
  // while during an upload it counts against that file only.
  switch (rc) {
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_CONNECT:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_USE_SSL_FAILED:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSH:
  case CURLE_FTP_WEIRD_SERVER_REPLY:
  case CURLE_UNSUPPORTED_PROTOCOL:
    return true;
  default:
    return false;
  }
}

// Carries the local file to readChunk() and brings back a read error, so the caller can tell a
// local failure from a refusal by the server.
struct ReadSource {
  QFile* file = nullptr;
  QString error;
};

// Returning 0 at the end of the file ends the upload; a read error keeps its message and aborts
// the transfer.
size_t readChunk(char* buffer, size_t size, size_t count, void* data) {
  auto* source = static_cast<ReadSource*>(data);
  const qint64 n = source->file->read(buffer, qint64(size * count));
  if (n < 0) {
    source->error = source->file->errorString();
    return CURL_READFUNC_ABORT;
  }
  return size_t(n);
}

// Answers to the size query and to the upload are thrown away; returning the full count keeps curl
// from taking it as a write error.
size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// A server key's fingerprint as ssh shows it: "SHA256:" and the unpadded base64 of the hash.
QString fingerprintOf(const curl_khkey* key) {
  // A len of 0 means key holds base64 text, which is decoded before hashing; otherwise key holds
  // len raw bytes. acceptedHostKey is compared against this form.
  if (!key || !key->key) return {};
  const QByteArray raw =
      key->len == 0 ? QByteArray::fromBase64(QByteArray(key->key)) : QByteArray(key->key, qsizetype(key->len));
  return QStringLiteral("SHA256:") +
         QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

// The remembered keys are a file of our own with mode 0600; a link there is not followed.
bool prepareKnownHosts(const QString& path, QString* error) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    *error = QStringLiteral("无法创建目录 %1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    return false;
  }
  // O_NOFOLLOW makes the open fail on a symbolic link, and fchmod narrows an existing file with a
  // wider mode; without O_TRUNC the remembered keys stay in the file.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    *error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

} // namespace

// What the worker thread keeps while it goes through the files.
struct UploadRun::Work {
  UploadRun* run = nullptr;
  CURL* curl = nullptr;
  UploadAddress address;
  QString user;
  QString password;
  QString knownHosts;
  QString acceptedHostKey;
  // What the key check of the last request found wrong, and the server's fingerprint.
  Problem hostKeyProblem = Problem::None;
  QString hostFingerprint;
  int timeoutSeconds = 30;
  // curl writes its message here; prepare() clears the first byte, so detail() uses only the
  // message of the last request.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // index and size describe the file being sent, for onProgress().
  int index = 0;
  qint64 size = 0;
  // Keeps progress signals to one every 100 ms.
  QElapsedTimer sinceProgress;

  // Every request starts from the same settings: the connection stays open between them.
  void prepare(const QString& url) {
    // curl_easy_reset clears the options of the previous request, NOBODY and UPLOAD among them,
    // but leaves its connections open; every option is then set again.
    curl_easy_reset(curl);
    errorBuffer[0] = 0;
    hostKeyProblem = Problem::None;
    curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(timeoutSeconds));
    // A transfer slower than 1 byte per second for timeoutSeconds is aborted: with 30 seconds and
    // nothing sent, it ends after 30 seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // Missing remote folders are created for an upload; the size query turns this off again.
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    // ftpes: the session must switch to TLS for commands and data, or the request fails.
    if (address.protocol() == UploadAddress::Protocol::FtpExplicitTls)
      curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (address.protocol() == UploadAddress::Protocol::Sftp) {
      // A server is used only with the key remembered for it, or, the first time, with the
      // key the user accepted; that one is remembered. Any other key is refused.
      curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(knownHosts).constData());
      curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, this);
      curl_easy_setopt(
          curl, CURLOPT_SSH_KEYFUNCTION,
          +[](CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* data) -> int {
            auto* w = static_cast<Work*>(data);
            if (match == CURLKHMATCH_OK) return CURLKHSTAT_FINE;
            w->hostFingerprint = fingerprintOf(found);
            if (match == CURLKHMATCH_MISSING) {
              if (!w->acceptedHostKey.isEmpty() && w->hostFingerprint == w->acceptedHostKey)
                return CURLKHSTAT_FINE_ADD_TO_FILE;
              w->hostKeyProblem = Problem::UnknownHostKey;
            } else {
              w->hostKeyProblem = Problem::HostKeyChanged;
            }
            return CURLKHSTAT_REJECT;
          });
    }
    // Progress callbacks are turned on so that onProgress() can both report progress and stop a
    // transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION, +[](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
          return static_cast<Work*>(data)->onProgress(sent);
        });
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  }

  // A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which is how stop() reaches
  // a running transfer. A file of size 0 sends no progress.
  int onProgress(curl_off_t sent) {
    if (run->m_stop) return 1;
    if (size > 0 && sent > 0 && sinceProgress.elapsed() >= 100) {
      sinceProgress.restart();
      Q_EMIT run->fileProgress(index, qint64(sent), size);
    }
    return 0;
  }

  // The library's words for a failed request, with the server's last answer code, and never
  // the password (a server may echo what it was sent).
  [[nodiscard]] QString detail(CURLcode rc) const {
    // curl's own message is used when it wrote one, else the generic text for rc. An FTP reply
    // code such as 550 is appended unless the text already names it.
    QString text = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code > 0 && address.protocol() != UploadAddress::Protocol::Sftp && !text.contains(QString::number(code)))
      text += QStringLiteral("（服务器回答 %1）").arg(code);
    if (!password.isEmpty()) text.replace(password, QStringLiteral("******"));
    return text;
  }
};

UploadRun::UploadRun(QObject* parent) : QObject(parent) {}

// The worker is stopped and waited for before the members it uses go away; the thread has no
// parent, so it is deleted here.
UploadRun::~UploadRun() {
  m_stop = true;
  if (m_thread) {
    m_thread->wait();
    delete m_thread;
  }
}

// One run per object: a call while m_thread exists is ignored, even after it has finished. An
// invalid address is not refused here but reported from the worker through runFailed().
void UploadRun::start(const QString& folder, const QString& server, const QString& user, const QString& password) {
  if (m_thread) return;
  initLibrary();
  m_running = true;
  const UploadAddress address = UploadAddress::parse(server);
  m_thread = QThread::create([this, folder, address, user, password] { work(folder, address, user, password); });
  m_thread->setObjectName(QStringLiteral("upload"));
  // Emitted on the worker thread after its last signal, delivered here after all of them.
  connect(m_thread, &QThread::finished, this, [this] {
    m_running = false;
    qCInfo(lcFtp) << "upload finished:" << m_uploaded << "uploaded," << m_skipped << "skipped," << m_failed << "failed"
                  << (m_stop ? "(stopped)" : "") << m_problem;
    Q_EMIT finished(m_uploaded, m_skipped, m_failed);
  });
  m_thread->start();
}

// Only a flag: the worker sees it before the next file or in the next progress callback.
void UploadRun::stop() {
  if (m_running) m_stop = true;
}

void UploadRun::work(const QString& folder, const UploadAddress& address, const QString& user,
                     const QString& password) {
  // Each use returns from work(), which ends the thread; finished() still follows with the counts
  // so far.
  auto endWith = [this](Problem problem, const QString& detail) {
    m_problem = problem;
    qCWarning(lcFtp) << "upload ended early:" << problem << detail;
    Q_EMIT runFailed(problem, detail);
  };
  if (!address.isValid()) return endWith(Problem::BadAddress, address.error());
  if (!QFileInfo(folder).isDir()) return endWith(Problem::NoFolder, QDir::toNativeSeparators(folder));

  const QList<UploadFile> files = UploadTree::list(folder);
  qint64 total = 0;
  // Negative sizes count as 0 in the total.
  for (const UploadFile& f : files)
    total += std::max<qint64>(0, f.size);
  Q_EMIT listed(int(files.size()), total);
  qCInfo(lcFtp) << "uploading" << files.size() << "files to" << address.display();

  QString knownHostsError;
  // SFTP needs a file of known keys to check the server against; without a path, or when the file
  // cannot be prepared, nothing is sent.
  if (address.protocol() == UploadAddress::Protocol::Sftp &&
      (m_knownHosts.isEmpty() || !prepareKnownHosts(m_knownHosts, &knownHostsError)))
    return endWith(Problem::CannotConnect,
                   knownHostsError.isEmpty() ? QStringLiteral("没有保存服务器密钥的文件") : knownHostsError);

  Work w;
  w.run = this;
  w.knownHosts = m_knownHosts;
  w.acceptedHostKey = m_acceptedHostKey;
  w.curl = curl_easy_init();
  w.address = address;
  w.user = user;
  w.password = password;
  w.timeoutSeconds = m_timeoutSeconds;
  // The handle is cleaned up on every return, the early endWith() ones included.
  const auto cleanup = qScopeGuard([&] { curl_easy_cleanup(w.curl); });

  for (int i = 0; i < files.size(); ++i) {
    if (m_stop) break;
    const UploadFile& file = files.at(i);
    const QString url = address.urlFor(file.relativePath);
    w.index = i;
    w.size = std::max<qint64>(0, file.size);
    Q_EMIT fileStarted(i, file.relativePath, file.size);

    auto fail = [&](Failure failure, const QString& detail) {
      ++m_failed;
      qCWarning(lcFtp) << "not uploaded:" << file.relativePath << failure << detail;
      Q_EMIT fileFailed(i, file.relativePath, failure, detail);
    };

    // The local file is opened first: a file that cannot be read costs the server nothing.
    const QString localPath = folder + u'/' + file.relativePath;
    // stat() follows links; anything that is not a regular file is refused before it is opened.
    struct stat st {};
    if (::stat(QFile::encodeName(localPath).constData(), &st) != 0) {
      fail(Failure::CannotRead, QString::fromLocal8Bit(std::strerror(errno)));
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      fail(Failure::CannotRead, QStringLiteral("不是普通文件"));
      continue;
    }
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly)) {
      fail(Failure::CannotRead, local.errorString());
      continue;
    }
    // The size is taken again from the opened file, since it may have changed after listing; it is
    // used both for the comparison and as the upload length.
    w.size = local.size();

    // Ask for the size of the server's copy. A missing copy or folder answers with an error,
    // which only means the file must go up.
    w.prepare(url);
    // NOBODY asks for the size and time without a transfer, and no folders are created for a
    // query.
    curl_easy_setopt(w.curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(w.curl, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(w.curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    CURLcode rc = curl_easy_perform(w.curl);
    // A host key problem ends the run even when rc is only a generic SSH error, and it carries the
    // fingerprint as detail.
    if (w.hostKeyProblem != Problem::None) return endWith(w.hostKeyProblem, w.hostFingerprint);
    if (rc == CURLE_LOGIN_DENIED) return endWith(Problem::LoginRefused, w.detail(rc));
    if (isConnectionFailure(rc) || rc == CURLE_OPERATION_TIMEDOUT) return endWith(Problem::CannotConnect, w.detail(rc));
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
      fail(Failure::Stopped, {});
      break;
    }
    if (rc == CURLE_OK) {
      curl_off_t remote = -1;
      curl_easy_getinfo(w.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remote);
      // Only the sizes are compared: a 4096-byte local file over a 4096-byte copy on the server is
      // skipped.
      if (remote >= 0 && qint64(remote) == w.size) {
        ++m_skipped;
        Q_EMIT fileSkipped(i, file.relativePath, w.size);
        continue;
      }
    }

    // The same handle is set up again for the upload; the QFile has not been read yet, so it is
    // sent from its start.
    ReadSource source{&local, {}};
    w.prepare(url);
    curl_easy_setopt(w.curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(w.curl, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(w.curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(w.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(w.size));
    w.sinceProgress.start();
    rc = curl_easy_perform(w.curl);
    if (w.hostKeyProblem != Problem::None) return endWith(w.hostKeyProblem, w.hostFingerprint);
    if (rc == CURLE_OK) {
      ++m_uploaded;
      Q_EMIT fileProgress(i, w.size, w.size);
      Q_EMIT fileUploaded(i, file.relativePath, w.size);
    } else if (rc == CURLE_ABORTED_BY_CALLBACK && m_stop) {
      fail(Failure::Stopped, {});
      break;
    } else if (!source.error.isEmpty()) {
      fail(Failure::CannotRead, source.error);
    } else if (rc == CURLE_LOGIN_DENIED) {
      return endWith(Problem::LoginRefused, w.detail(rc));
    } else if (isConnectionFailure(rc)) {
      return endWith(Problem::CannotConnect, w.detail(rc));
    } else {
      // Any other code is a refusal of this file only, and the loop goes on.
      fail(Failure::Refused, w.detail(rc));
    }
  }
}
