#pragma once

#include "ftp/uploadaddress.h"
#include "ftp/uploadtree.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Uploads every file below a local folder to the same place below a server folder, over
// FTP, FTPS or SFTP. The work runs on a thread of its own; the signals arrive on the thread
// that owns this object, in order. Before each file the server is asked for the size of its
// copy: a copy of the same size is left alone. Missing server folders are created. A file
// that fails is reported and the run goes on; a server that cannot be reached or refuses the
// login ends the run at once, since no file could go up then.
//
// The password goes to the transfer library only; it is in no address, log line or detail
// text this class produces.
class UploadRun : public QObject {
  Q_OBJECT
public:
  enum class Failure {
    CannotRead, // the local file could not be opened or read (detail: the system's reason)
    Refused,    // the server did not take the file (detail: what the server or library said)
    Stopped     // the run was stopped while this file was going up
  };
  Q_ENUM(Failure)

  enum class Problem {
    None,
    NoFolder,       // the local folder does not exist
    BadAddress,     // the server address is unusable (detail: why)
    LoginRefused,   // the server refused the user or the password
    CannotConnect,  // no connection to the server (detail: the library's reason)
    UnknownHostKey, // an SFTP server not met before, whose key the user has not accepted (detail: its fingerprint)
    HostKeyChanged, // an SFTP server whose key is not the one remembered for it (detail: the new fingerprint)
  };
  Q_ENUM(Problem)

  explicit UploadRun(QObject* parent = nullptr);
  ~UploadRun() override; // stops and waits for the work to end

  // Seconds to wait for a connection, and without any progress, before giving up (default 30).
  void setTimeoutSeconds(int seconds) { m_timeoutSeconds = seconds; }

  // Where the SFTP servers' keys are remembered (created with mode 0600). Without it no
  // SFTP server is trusted. The user's own ssh files are never read or written.
  void setKnownHostsFile(const QString& path) { m_knownHosts = path; }
  // The fingerprint ("SHA256:...") the user accepted for a server not yet known: a server
  // that shows this key is remembered and used.
  void setAcceptedHostKey(const QString& fingerprint) { m_acceptedHostKey = fingerprint; }

  // Starts uploading; the signals follow. One run per object.
  void start(const QString& folder, const QString& server, const QString& user, const QString& password);
  // Ends the file going up (mid-file) and skips the rest; finished() follows.
  void stop();
  [[nodiscard]] bool isRunning() const { return m_running; }
  [[nodiscard]] bool wasStopped() const { return m_stop; }
  [[nodiscard]] Problem problem() const { return m_problem; }

Q_SIGNALS:
  // The tree is known: this many files of this many bytes in all.
  void listed(int files, qint64 bytes);
  // index counts from 0 in path order.
  void fileStarted(int index, const QString& relativePath, qint64 size);
  void fileProgress(int index, qint64 sent, qint64 size);
  void fileUploaded(int index, const QString& relativePath, qint64 size);
  // The server already holds a copy of the same size.
  void fileSkipped(int index, const QString& relativePath, qint64 size);
  void fileFailed(int index, const QString& relativePath, UploadRun::Failure failure, const QString& detail);
  // The run ended early for a reason that concerns every file.
  void runFailed(UploadRun::Problem problem, const QString& detail);
  // failed counts the files reported by fileFailed.
  void finished(int uploaded, int skipped, int failed);

private:
  struct Work;
  void work(const QString& folder, const UploadAddress& address, const QString& user, const QString& password);

  QThread* m_thread = nullptr;
  std::atomic<bool> m_stop = false;
  bool m_running = false;
  int m_timeoutSeconds = 30;
  QString m_knownHosts;
  QString m_acceptedHostKey;
  Problem m_problem = Problem::None;
  int m_uploaded = 0;
  int m_skipped = 0;
  int m_failed = 0;
};
