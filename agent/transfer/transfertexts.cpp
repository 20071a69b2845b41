#include "agent/transfer/transfertexts.h"

#include "agent/transfer/transfercommand.h"
#include "shared/systemtime.h"

namespace {

// Every error-log line ends with eleven blanks and the time.
QString stamped(const QString& text, const QDateTime& when) {
  return text + QString(11, u' ') + TransferTexts::logTimestamp(when);
}

} // namespace

TransferTexts::TransferTexts(TransferCommand* command, QObject* parent) : QObject(parent) {
  connect(command, &TransferCommand::rowInserted, this, [this](const QString& catalog, int index, int count) {
    Q_EMIT linesChanged(progressLine1(catalog), progressLine2(index, count));
  });
  connect(command, &TransferCommand::rowFailed, this,
          [this](const QString& title, const QString& reason, const QDateTime& when) {
            Q_EMIT errorLine(rowFailedLine(title, reason, when));
          });
  connect(command, &TransferCommand::tableWithoutFields, this, [this](const QString& table, const QDateTime& when) {
    Q_EMIT errorLine(tableWithoutFieldsLine(table, when));
  });
  connect(command, &TransferCommand::rangesKept, this,
          [this](const QString& file, const QString& localTable, const QString& reason, const QDateTime& when) {
            Q_EMIT errorLine(rangesKeptLine(file, localTable, reason, when));
          });
  connect(command, &TransferCommand::connectionNameUnusable, this, [this](const QString& name, const QDateTime& when) {
    Q_EMIT errorLine(connectionNameUnusableLine(name, when));
  });
  connect(command, &TransferCommand::connectionUnusable, this,
          [this](const QString& connection, const QString& file, const QString& reason, const QDateTime& when) {
            Q_EMIT errorLine(connectionUnusableLine(connection, file, reason, when));
          });
  connect(
      command, &TransferCommand::tableUnusable, this,
      [this](const QString& connection, const QString& file, const QString& table, const QString& reason,
             const QDateTime& when) { Q_EMIT errorLine(tableUnusableLine(connection, file, table, reason, when)); });
  connect(command, &TransferCommand::readFailed, this,
          [this](const QString& reason) { Q_EMIT messageRaised(readFailedText(reason)); });
}

QString TransferTexts::progressLine1(const QString& catalog) {
  return QStringLiteral("正在更新  ") + catalog + QStringLiteral("  内容");
}

QString TransferTexts::progressLine2(int index, int count) {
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
  return stamped(QStringLiteral("数据库联系 \"") + connection + QStringLiteral("\"（") + file +
                     QStringLiteral("）无法使用，未入库的记录留待下次入库：") + reason,
                 when);
}

QString TransferTexts::tableUnusableLine(const QString& connection, const QString& file, const QString& table,
                                         const QString& reason, const QDateTime& when) {
  return stamped(QStringLiteral("数据库联系 \"") + connection + QStringLiteral("\"（") + file +
                     QStringLiteral("）的目标表 \"") + table +
                     QStringLiteral("\" 无法插入，未入库的记录留待下次入库：") + reason,
                 when);
}

QString TransferTexts::readFailedText(const QString& reason) {
  return reason + QStringLiteral(", 请检查数据库连接！");
}

QString TransferTexts::noConnectionQuestion() {
  return QStringLiteral("您还没有建立数据库联系，是否现在建立？");
}

QString TransferTexts::logTimestamp(const QDateTime& when) {
  return SystemTime::dateTime(when);
}
