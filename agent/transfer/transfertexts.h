#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class TransferCommand;

// The texts of the transfer as the user reads them: the progress window's two lines, the
// error-log lines, the message boxes and the question asked when no connection exists, made
// from what a TransferCommand reports. The windows and the command line follow a command
// through one of these, so every sentence has this one home.
class TransferTexts : public QObject {
  Q_OBJECT
public:
  explicit TransferTexts(TransferCommand* command, QObject* parent = nullptr);

  // "正在更新  " + catalog + "  内容".
  [[nodiscard]] static QString progressLine1(const QString& catalog);
  // "共有" + count + "条纪录,正在更新第" + (index + 1) + "条".
  [[nodiscard]] static QString progressLine2(int index, int count);
  // "插入  "<title>"  错误：   <reason>" + 11 blanks + date and time.
  [[nodiscard]] static QString rowFailedLine(const QString& title, const QString& reason, const QDateTime& when);
  [[nodiscard]] static QString tableWithoutFieldsLine(const QString& table, const QDateTime& when);
  [[nodiscard]] static QString rangesKeptLine(const QString& file, const QString& localTable, const QString& reason,
                                              const QDateTime& when);
  [[nodiscard]] static QString connectionNameUnusableLine(const QString& name, const QDateTime& when);
  // The connection, named with its association file, could not be used; its records wait.
  [[nodiscard]] static QString connectionUnusableLine(const QString& connection, const QString& file,
                                                      const QString& reason, const QDateTime& when);
  // The target could not take the table; its records wait.
  [[nodiscard]] static QString tableUnusableLine(const QString& connection, const QString& file, const QString& table,
                                                 const QString& reason, const QDateTime& when);
  // The one line of a command whose local store stopped answering: the store as a message
  // names it (never its password) and the reason.
  [[nodiscard]] static QString storeUnreachableLine(const QString& store, const QString& reason, const QDateTime& when);
  // The message box after reading the selected records failed.
  [[nodiscard]] static QString readFailedText(const QString& reason);
  // Asked when datacon.ini lists no connection.
  [[nodiscard]] static QString noConnectionQuestion();
  // The time at the end of an error-log line: the system's short date, a blank and its long time.
  [[nodiscard]] static QString logTimestamp(const QDateTime& when);

Q_SIGNALS:
  // The progress window's lines after a record was inserted.
  void linesChanged(const QString& line1, const QString& line2);
  // A line for the error log.
  void errorLine(const QString& line);
  // A message box text.
  void messageRaised(const QString& text);
};
