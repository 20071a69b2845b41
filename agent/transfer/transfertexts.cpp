/*
 * Turns transfer events into the texts the user sees. The constructor listens to the command's
 * event signal and, depending on the kind, emits a pair of progress lines, an error-log line or a
 * message; the static builders can also be called on their own. Every error-log line has one
 * shape: the text, eleven blanks, then the time from SystemTime. Lines about a connection name it
 * together with its association file, in the same way each time.
 */
#include "agent/transfer/transfertexts.h"

#include "agent/transfer/transfercommand.h"
#include "shared/systemtime.h"

namespace {

// Every error-log line ends with eleven blanks and the time.
QString stamped(const QString& text, const QDateTime& when) {
  // Example: a text T becomes T, then eleven blanks, then logTimestamp(when); the time's format is
  // set by SystemTime::dateTime alone.
  return text + QString(11, u' ') + TransferTexts::logTimestamp(when);
}

// How a line names a connection: its name and its association file.
QString connectionNamed(const QString& connection, const QString& file) {
  return QStringLiteral("数据库联系 \"") + connection + QStringLiteral("\"（") + file + QStringLiteral("）");
}

} // namespace

TransferTexts::TransferTexts(TransferCommand* command, QObject* parent) : QObject(parent) {
  // With this object as context the handler runs on its thread; events already reach it one at a
  // time through TransferCommand::post, so a slot that shows a box holds back later events.
  connect(command, &TransferCommand::event, this, [this](const TransferEvent& e) {
    using Kind = TransferEvent::Kind;
    switch (e.kind) {
    case Kind::RowInserted:
      Q_EMIT linesChanged(progressLine1(e.catalog), progressLine2(e.index, e.count));
      break;
    case Kind::RowFailed:
      Q_EMIT errorLine(rowFailedLine(e.title, e.reason, e.when));
      break;
    case Kind::TableWithoutFields:
      Q_EMIT errorLine(tableWithoutFieldsLine(e.table, e.when));
      break;
    case Kind::RangesKept:
      Q_EMIT errorLine(rangesKeptLine(e.file, e.localTable, e.reason, e.when));
      break;
    case Kind::ConnectionNameUnusable:
      Q_EMIT errorLine(connectionNameUnusableLine(e.connection, e.when));
      break;
    case Kind::ConnectionUnusable:
      Q_EMIT errorLine(connectionUnusableLine(e.connection, e.file, e.reason, e.when));
      break;
    case Kind::TableUnusable:
      Q_EMIT errorLine(tableUnusableLine(e.connection, e.file, e.table, e.reason, e.when));
      break;
    case Kind::ReadFailed:
      // A failed read becomes a message rather than a log line, and it carries no time.
      Q_EMIT messageRaised(readFailedText(e.reason));
      break;
    case Kind::StoreUnreachable:
      Q_EMIT errorLine(storeUnreachableLine(e.store, e.reason, e.when));
      break;
    // TableStarted, RowsSelected, TableLeftPending, TableFinished and CommandFailed produce no
    // text here.
    default:
      break;
    }
  });
}

QString TransferTexts::progressLine1(const QString& catalog) {
  return QStringLiteral("正在更新  ") + catalog + QStringLiteral("  内容");
}

QString TransferTexts::progressLine2(int index, int count) {
  // index counts from 0, so the second number is index + 1: index 0 with count 12 names record 1
  // of 12.
  return QStringLiteral("共有") + QString::number(count) + QStringLiteral("条纪录") + QStringLiteral(",正在更新第") +
         QString::number(index + 1) + QStringLiteral("条");
}

QString TransferTexts::rowFailedLine(const QString& title, const QString& reason, const QDateTime& when) {
  return stamped(QStringLiteral("插入  \"") + title + QStringLiteral("\"  错误：   ") + reason, when);
}

QString TransferTexts::tableWithoutFieldsLine(const QString& table, const QDateTime& when) {
  return stamped(QStringLiteral("目标表 \"") + table + QStringLiteral("\" 没有关联任何字段，未入库"), when);
}

QString TransferTexts::rangesKeptLine(const QString& file, const QString& localTable, const QString& reason,
                                      const QDateTime& when) {
  return stamped(QStringLiteral("无法从 ") + file + QStringLiteral(" 删除 ") + localTable +
                     QStringLiteral(" 的待入库范围，这些范围留待下次入库：") + reason,
                 when);
}

QString TransferTexts::connectionNameUnusableLine(const QString& name, const QDateTime& when) {
  return stamped(QStringLiteral("数据库联系 \"") + name + QStringLiteral("\" 的名称不能用作联系文件名"), when);
}

QString TransferTexts::connectionUnusableLine(const QString& connection, const QString& file, const QString& reason,
                                              const QDateTime& when) {
  // The reason is appended as given; unlike storeUnreachableLine, it is neither trimmed nor
  // simplified.
  return stamped(connectionNamed(connection, file) + QStringLiteral("无法使用，未入库的记录留待下次入库：") + reason,
                 when);
}

QString TransferTexts::tableUnusableLine(const QString& connection, const QString& file, const QString& table,
                                         const QString& reason, const QDateTime& when) {
  return stamped(connectionNamed(connection, file) + QStringLiteral("的目标表 \"") + table +
                     QStringLiteral("\" 无法插入，未入库的记录留待下次入库：") + reason,
                 when);
}

QString TransferTexts::storeUnreachableLine(const QString& store, const QString& reason, const QDateTime& when) {
  // The reason is added in full-width parentheses only when it holds more than blanks. Runs of
  // whitespace in it, such as the line breaks of a driver's message, are folded into single spaces
  // so the log line stays one line.
  QString text = QStringLiteral("无法连接信息库 ") + store + QStringLiteral("，入库已停止，下次入库从中断处继续");
  if (!reason.trimmed().isEmpty()) text += QStringLiteral("（") + reason.simplified() + QStringLiteral("）");
  return stamped(text, when);
}

QString TransferTexts::readFailedText(const QString& reason) {
  // The reason comes first and the fixed suffix follows; unlike the log lines, the text has no
  // time stamp.
  return reason + QStringLiteral(", 请检查数据库连接！");
}

QString TransferTexts::noConnectionQuestion() {
  return QStringLiteral("您还没有建立数据库联系，是否现在建立？");
}

QString TransferTexts::logTimestamp(const QDateTime& when) {
  // Keeps the log's time format in one place, shared by every stamped line and by any caller.
  return SystemTime::dateTime(when);
}
