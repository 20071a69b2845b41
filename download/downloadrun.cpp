/*
 * Downloads a list of addresses one at a time. start() queues next() on the event loop. next()
 * reports each unusable address through fail() and, for the first usable one, reserves a file
 * name, opens a QSaveFile and sends the request, then returns. onReadyRead() streams the reply
 * into that file, and onFinished() picks the outcome, commits or drops the file and calls next()
 * again, so at most one reply and one file are open at a time. m_index, m_reply, m_file, m_bytes,
 * m_tooLarge and m_writeError hold the state of the current address, while m_done and m_failed add
 * up over the run for finished().
 */
#include "download/downloadrun.h"
#include "download/downloadlog.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

// The network manager is held by a unique_ptr rather than parented, so it is destroyed with the
// run; folder() is read back from m_names.
DownloadRun::DownloadRun(QString folder, QObject* parent)
    : QObject(parent), m_names(std::move(folder)), m_network(std::make_unique<QNetworkAccessManager>()) {}

// The reply is disconnected from this object first, so the finished() that abort() emits reaches
// no slot of an object being destroyed; then the unfinished file and its reserved name go.
DownloadRun::~DownloadRun() {
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
  }
  dropFile();
}

// Does nothing when no file is open, so every failure path may call it; cancelWriting() makes the
// QSaveFile discard its temporary file instead of replacing the target.
void DownloadRun::dropFile() {
  if (!m_file) return;
  m_file->cancelWriting();
  m_file.reset();
  QFile::remove(m_filePath); // the empty file that reserved the name
}

bool DownloadRun::isFetchable(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return address.isValid() && !address.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// m_index is no longer -1 once next() has run, so a run that has ended cannot be started again.
void DownloadRun::start(const QStringList& addresses) {
  if (m_running || m_index >= 0) return;
  m_addresses = addresses;
  m_running = true;
  // The first signals come from the event loop, after the caller has connected its slots.
  QTimer::singleShot(0, this, &DownloadRun::next);
}

// With no reply open this only sets the flag; next() then turns every remaining address into a
// Cancelled failure without fetching it.
void DownloadRun::cancel() {
  if (!m_running) return;
  m_cancelled = true;
  if (m_reply) m_reply->abort(); // onFinished() reports it and ends the run
}

// Each pass handles one address: a failed pass continues with the next, while a pass that sends a
// request returns and waits for onFinished(). With the first two of ten addresses not http, one
// call reports two failures and starts index 2.
void DownloadRun::next() {
  while (++m_index < m_addresses.size()) {
    const QString address = m_addresses.at(m_index);
    if (m_cancelled) {
      fail(Failure::Cancelled, {});
      continue;
    }
    // Only the URL is trimmed; the signals carry the address exactly as listed.
    const QUrl url(address.trimmed());
    if (!isFetchable(url)) {
      fail(Failure::NotHttp, {});
      continue;
    }
    // The folder is made again for every address, so one removed during the run is recreated.
    if (!QDir().mkpath(folder())) {
      fail(Failure::CannotWrite, QStringLiteral("cannot create %1").arg(folder()));
      continue;
    }
    QString claimError;
    // claim() gives the reserved path for this URL, or an empty string with claimError filled in.
    m_filePath = m_names.claim(url, &claimError);
    if (m_filePath.isEmpty()) {
      fail(Failure::CannotWrite, claimError);
      continue;
    }
    m_file = std::make_unique<QSaveFile>(m_filePath);
    if (!m_file->open(QIODevice::WriteOnly)) {
      const QString error = m_file->errorString();
      dropFile();
      fail(Failure::CannotWrite, error);
      continue;
    }
    // Reset before each request so that the size, cap flag or write error of the previous address
    // cannot carry over.
    m_writeError.clear();
    m_tooLarge = false;
    m_bytes = 0;
    Q_EMIT fileStarted(m_index, static_cast<int>(m_addresses.size()), address, m_filePath);
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadRun::onReadyRead);
    // total is -1 while the length is unknown, so only the received count can trip the cap then;
    // an announced length over the cap stops the fetch at the first progress report.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
      // A file said or found to be larger than the cap is not fetched on.
      if ((received > m_maxFileBytes || total > m_maxFileBytes) && m_reply) {
        m_tooLarge = true;
        m_reply->abort();
        return;
      }
      Q_EMIT fileProgress(m_index, received, total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &DownloadRun::onFinished);
    return;
  }
  // The list is exhausted, also after a cancel, so the run ends here.
  m_running = false;
  qCInfo(lcDownload) << "download finished:" << m_done << "done," << m_failed << "failed";
  Q_EMIT finished(m_done, m_failed);
}

void DownloadRun::onReadyRead() {
  // The data is read even when it is ignored, so the reply's buffer is drained each time.
  const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray data = m_reply->readAll();
  // An error page is not the file; it is dropped with the temporary file.
  if (status >= 400 || !m_writeError.isEmpty() || m_tooLarge) return;
  // With a cap of 1000, 900 bytes already written and a chunk of 150, the sum 1050 is over the
  // cap: nothing of the chunk is written and onFinished() reports TooLarge.
  if (m_bytes + data.size() > m_maxFileBytes) {
    m_tooLarge = true;
    m_reply->abort();
    return;
  }
  // A short write keeps its message and stops further writes; onFinished() turns it into
  // CannotWrite.
  if (m_file->write(data) != data.size())
    m_writeError = m_file->errorString();
  else
    m_bytes += data.size();
}

// m_reply is cleared at once so that a later cancel() or the destructor cannot abort a finished
// reply; deleteLater() keeps reply usable until this method returns.
void DownloadRun::onFinished() {
  QNetworkReply* reply = m_reply;
  m_reply.clear();
  reply->deleteLater();
  // Bytes that came with finished() but had no readyRead() yet are written too; onReadyRead()
  // needs m_reply set for that moment.
  if (reply->bytesAvailable() > 0) {
    m_reply = reply;
    onReadyRead();
    m_reply.clear();
  }
  const QString address = m_addresses.at(m_index);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The order of the checks picks the reason. Aborting for the cap also gives
  // OperationCanceledError, so m_cancelled is what marks a user's cancel, and an error status is
  // named before the reply's generic error.
  if (m_cancelled && reply->error() == QNetworkReply::OperationCanceledError) {
    dropFile();
    fail(Failure::Cancelled, {});
  } else if (m_tooLarge) {
    dropFile();
    fail(Failure::TooLarge, QString::number(m_maxFileBytes));
  } else if (status >= 400) {
    dropFile();
    fail(Failure::HttpStatus, QString::number(status));
  } else if (reply->error() != QNetworkReply::NoError) {
    dropFile();
    fail(Failure::Network, reply->errorString());
  } else if (!m_writeError.isEmpty()) {
    dropFile();
    fail(Failure::CannotWrite, m_writeError);
  } else {
    const qint64 bytes = m_bytes;
    // If commit() fails, the reserved name is removed and the address counts as CannotWrite.
    if (!m_file->commit()) {
      const QString error = m_file->errorString();
      m_file.reset();
      QFile::remove(m_filePath);
      fail(Failure::CannotWrite, error);
    } else {
      m_file.reset();
      ++m_done;
      Q_EMIT fileDone(m_index, address, m_filePath, bytes);
    }
  }
  // Moves on to the next address, or emits finished() after the last one.
  next();
}

// User info is stripped from the logged address so that a password in it stays out of the log; the
// signal carries the address as given.
void DownloadRun::fail(DownloadRun::Failure failure, const QString& detail) {
  ++m_failed;
  const QString address = m_addresses.at(m_index);
  qCWarning(lcDownload) << "download failed:" << QUrl(address).toDisplayString(QUrl::RemoveUserInfo) << failure
                        << detail;
  Q_EMIT fileFailed(m_index, address, failure, detail);
}
