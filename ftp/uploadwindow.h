#pragma once

#include "ftp/ftpsettings.h"
#include "ftp/uploadrun.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

// The upload window: the server, user and password with a save button, a progress bar over
// the bytes and files of the tree, a log with one line per file uploaded or failed, and start
// and stop. The run does the work; this only words it. The password field never shows the
// saved password: left empty, it keeps it.
//
// Two things need the user's word before a login: a plain "ftp://" server (the password
// crosses the network in clear; asked once per address, the answer kept in the settings
// file) and an SFTP server met for the first time (its key's fingerprint is shown; accepted,
// it is remembered in Configuration/known_hosts). Run unattended, nobody is asked: plain FTP
// goes ahead with a warning line, and an unknown server is refused.
class UploadWindow : public QWidget {
  Q_OBJECT
public:
  UploadWindow(QString folder, FtpSettings settings, QWidget* parent = nullptr);
  ~UploadWindow() override;

  // A question to the user, answered yes or no; by default a message box.
  using Question = std::function<bool(const QString& text)>;
  void setQuestion(Question question) { m_question = std::move(question); }
  // Nobody is at the window (the program was started to end when done).
  void setUnattended(bool unattended) { m_unattended = unattended; }
  // Where the SFTP servers' keys are remembered: beside the settings file.
  [[nodiscard]] QString knownHostsFile() const;

  // Starts a run with what the fields say (an empty password field: the saved password).
  void start();
  void stop();
  // Writes the fields to the settings file.
  bool save();
  [[nodiscard]] UploadRun* run() const { return m_run; }
  // The log lines as shown, oldest first.
  [[nodiscard]] QStringList lines() const;

  [[nodiscard]] static QString failureLine(const QString& path, UploadRun::Failure failure, const QString& detail);
  [[nodiscard]] static QString problemLine(UploadRun::Problem problem, const QString& detail);
  [[nodiscard]] static QString plainFtpQuestion(const QString& server);
  [[nodiscard]] static QString plainFtpWarning(const QString& server);
  [[nodiscard]] static QString hostKeyQuestion(const QString& server, const QString& fingerprint);

Q_SIGNALS:
  void lineAdded(const QString& line);
  // The run is over; ok is false when a file failed or the run could not go through.
  void finished(bool ok);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void addLine(const QString& text, bool bad = false);
  void showProgress(qint64 currentSent);
  void setRunning(bool running);

  QString m_folder;
  FtpSettings m_settings;
  QPointer<UploadRun> m_run;
  QLineEdit* m_serverEdit;
  QLineEdit* m_userEdit;
  QLineEdit* m_passwordEdit;
  QPushButton* m_saveButton;
  QLabel* m_summaryLabel;
  QProgressBar* m_progress;
  QListWidget* m_log;
  QPushButton* m_startButton;
  QPushButton* m_stopButton;
  int m_files = 0;
  int m_handled = 0;
  qint64 m_bytes = 0;
  qint64 m_doneBytes = 0;
  bool m_problem = false;
  bool m_unattended = false;
  Question m_question;
  QString m_acceptedHostKey; // the fingerprint the user accepted for the next run
  QString m_unknownHostKey;  // the fingerprint of the server the last run did not know
};
