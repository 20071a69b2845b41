/*
 * Tests three start-up duties of ProgramStart. After setUp on the running application, the
 * standard message-box buttons read in Chinese and the organization name is set. claimInstance
 * fails while an InstanceLock of the same name is held and succeeds once that lock is released.
 * The message handler it installs drops the PostgreSQL driver's warnings and passes every other
 * message on to the handler that was installed before it.
 */
#include "platform/instancelock.h"
#include "platform/programstart.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A fresh UUID on each call keeps lock names apart between tests and between test runs on one
// machine.
QString uniqueName() {
  return QStringLiteral("vorn-start-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

// The standard buttons of message boxes speak the user's language, as every other text does.
TEST(ProgramStart, StandardButtonsReadChinese) {
  ProgramStart start(uniqueName(), ProgramStart::Engine::None);
  start.setUp(*qApp);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Vorn"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  const struct {
    QMessageBox::StandardButton button;
    const char16_t* text;
  } cases[] = {
      {QMessageBox::Yes, u"是"}, {QMessageBox::No, u"否"}, {QMessageBox::Ok, u"确定"}, {QMessageBox::Cancel, u"取消"}};
  for (const auto& c : cases) {
    QString shown = box.button(c.button)->text();
    // Strips the accelerator mark, either a bracketed form such as "(&Y)" or a bare "&", so only
    // the visible words are compared.
    shown.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    EXPECT_EQ(shown, QString::fromUtf16(c.text)) << int(c.button);
  }
  EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("HalvaringInfo"));
}

TEST(ProgramStart, SecondCopyIsTurnedAway) {
  const QString name = uniqueName();
  InstanceLock first(name);
  ASSERT_EQ(first.tryLock(), InstanceLock::Result::Acquired);
  ProgramStart second(name, ProgramStart::Engine::None);
  EXPECT_FALSE(second.claimInstance());
  first.release();
  ProgramStart third(name, ProgramStart::Engine::None);
  EXPECT_TRUE(third.claimInstance());
}

namespace {

QStringList s_passed;

// Records each message that reaches the earlier handler as "type category text". Messages sent
// without a category arrive in Qt's "default" category.
void keepPassed(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  s_passed << QStringLiteral("%1 %2 %3").arg(int(type)).arg(QLatin1StringView(context.category), message);
}

} // namespace

// The PostgreSQL driver's own warnings stay off stderr (the program says once that the server
// went away); every other message, of Qt's SQL module too, goes where it went.
TEST(ProgramStart, DriverWarningsStayOffStderrAndOthersPass) {
  s_passed.clear();
  const QtMessageHandler before = qInstallMessageHandler(keepPassed);
  ProgramStart::installMessageHandler();
  // Calling it a second time must still leave a single filter in place: expected holds each passed
  // message only once.
  ProgramStart::installMessageHandler();
  const QLoggingCategory driverCategory("qt.sql.postgresql");
  const QLoggingCategory storeCategory("vorn.store");
  qWarning("Unable to free statement: server closed the connection unexpectedly");
  qWarning("QPSQLDriver::beginTransaction: Database not open");
  qCWarning(driverCategory) << "QPSQLResult::data: column 3 out of range";
  qWarning("QSqlDatabasePrivate::removeDatabase: connection 'x' is still in use");
  qWarning("the store is not open");
  qCWarning(storeCategory).noquote() << "QPSQL: a line of our own";
  qCritical("QPSQLDriver: critical");
  qInstallMessageHandler(before);

  // Three driver warnings are dropped: two by their text and one by the qt.sql.postgresql
  // category. A warning of another category that merely starts with QPSQL passes, as do the
  // removeDatabase warning of Qt's SQL module and the driver's critical message.
  const QStringList expected = {
      QStringLiteral("%1 default QSqlDatabasePrivate::removeDatabase: connection 'x' is still in use")
          .arg(QtWarningMsg),
      QStringLiteral("%1 default the store is not open").arg(QtWarningMsg),
      QStringLiteral("%1 vorn.store QPSQL: a line of our own").arg(QtWarningMsg),
      QStringLiteral("%1 default QPSQLDriver: critical").arg(QtCriticalMsg),
  };
  EXPECT_EQ(s_passed, expected) << s_passed.join(u'\n').toStdString();
}
