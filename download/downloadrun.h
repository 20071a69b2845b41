#pragma once

#include "download/downloadnames.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// Fetches a list of http/https addresses one after the other into one folder. Each file
// is written under a temporary name and takes its own name only once it is complete, so
// the folder never shows half a file. A failed address is reported and the run goes on.
// Progress is reported as data; the window makes the sentences.
class DownloadRun : public QObject {
  Q_OBJECT
public:
  enum class Failure {
    NotHttp,     // the address is not an http or https address; nothing was fetched
    HttpStatus,  // the server answered with an error status (detail: the status code)
    Network,     // no answer: refused, unreachable, timed out (detail: the error text)
    CannotWrite, // the folder or the file could not be written (detail: the error text)
    TooLarge,    // the file is larger than the cap (detail: the cap in bytes); nothing is kept
    Cancelled    // the run was cancelled while this address was being fetched
  };
  Q_ENUM(Failure)

  explicit DownloadRun(QString folder, QObject* parent = nullptr);
  ~DownloadRun() override;

  [[nodiscard]] const QString& folder() const { return m_names.folder(); }
  // Seconds without data after which a transfer gives up (default 30).
  void setTimeoutSeconds(int seconds) { m_timeoutMs = seconds * 1000; }
  // The largest file kept. A link list names documents and programs, not whole disks: the cap
  // stops an answer without end (or a wrong link) from filling the disk, and is far above
  // what such a list holds.
  static constexpr qint64 kDefaultMaxFileBytes = qint64(2) * 1024 * 1024 * 1024;
  void setMaxFileBytes(qint64 bytes) { m_maxFileBytes = bytes; }
  [[nodiscard]] qint64 maxFileBytes() const { return m_maxFileBytes; }

  // Starts fetching; the signals follow from the event loop. One run per object.
  void start(const QStringList& addresses);
  // Stops the current transfer and skips the rest; finished() follows.
  void cancel();
  [[nodiscard]] bool isRunning() const { return m_running; }

  [[nodiscard]] static bool isFetchable(const QUrl& address);

Q_SIGNALS:
  // index counts from 0 within the list given to start(); count is its length.
  void fileStarted(int index, int count, const QString& address, const QString& filePath);
  // total is -1 while the server has not said how long the file is.
  void fileProgress(int index, qint64 received, qint64 total);
  void fileDone(int index, const QString& address, const QString& filePath, qint64 bytes);
  void fileFailed(int index, const QString& address, DownloadRun::Failure failure, const QString& detail);
  void finished(int done, int failed);

private:
  void next();
  void onReadyRead();
  void onFinished();
  void fail(DownloadRun::Failure failure, const QString& detail);
  // Drops the file being written and the name it reserved.
  void dropFile();

  DownloadNames m_names;
  std::unique_ptr<QNetworkAccessManager> m_network;
  QStringList m_addresses;
  int m_index = -1;
  int m_done = 0;
  int m_failed = 0;
  int m_timeoutMs = 30000;
  qint64 m_maxFileBytes = kDefaultMaxFileBytes;
  bool m_tooLarge = false;
  bool m_running = false;
  bool m_cancelled = false;
  QPointer<QNetworkReply> m_reply;
  std::unique_ptr<QSaveFile> m_file;
  QString m_filePath;
  qint64 m_bytes = 0;
  QString m_writeError;
};
