#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// One run of a command-line program for a window (the dry run, the rules suggestion): it is
// started, may be stopped, and hands on what it left when it ended. A run still going when
// this object goes is killed.
class CommandRun : public QObject {
  Q_OBJECT
public:
  struct Ended {
    QByteArray out;
    QString errors;       // the error stream, trimmed
    bool stopped = false; // stop() ended it
    bool failedToStart = false;
    QString startError;   // why it did not start
    bool crashed = false; // it did not end by itself
    int exitCode = 0;
    QString program;
  };

  explicit CommandRun(QObject* parent = nullptr);
  ~CommandRun() override;

  [[nodiscard]] bool isRunning() const { return m_process != nullptr; }
  void start(const QString& program, const QStringList& arguments);
  void stop();

Q_SIGNALS:
  void ended(const CommandRun::Ended& ended);

private:
  void onFinished();

  QProcess* m_process = nullptr;
  bool m_stopping = false;
};
