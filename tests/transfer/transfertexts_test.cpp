// The texts the windows and vornctl make of what the transfer reports are the system's
// sentences, character for character.
#include "agent/transfer/transferevent.h"
#include "agent/transfer/transfertexts.h"
#include "shared/systemtime.h"
#include "tests/transfer/transferfixture.h"

#include <QLocale>

namespace {

// The cases are built while a German locale is the default, where grouping would turn 1234567 into
// "1.234.567", so any grouped number fails to match.
TEST(TransferTextsTest, SentencesOfTheTransfer) {
  // Numbers are written without grouping, whatever the locale.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QDateTime when(QDate(2026, 12, 16), QTime(9, 30, 5));
  // Log lines end with eleven blanks and then the system's date-time text of when.
  const QString stamp = QString(11, u' ') + SystemTime::dateTime(when);
  struct Case {
    const char* name;
    QString text;
    QString expected;
  };
  // In progressLine2 the first argument is a zero-based row index shown one higher, for example
  // 12344 is shown as 第12345, and the second argument is the row total.
  const Case cases[] = {
      {"line 1", TransferTexts::progressLine1(QStringLiteral("新闻")), QStringLiteral("正在更新  新闻  内容")},
      {"line 1, catalog with blanks", TransferTexts::progressLine1(QStringLiteral(" 体育 新闻 ")),
       QStringLiteral("正在更新   体育 新闻   内容")},
      {"line 2, first row", TransferTexts::progressLine2(0, 1), QStringLiteral("共有1条纪录,正在更新第1条")},
      {"line 2, last row", TransferTexts::progressLine2(28, 29), QStringLiteral("共有29条纪录,正在更新第29条")},
      {"line 2, large", TransferTexts::progressLine2(12344, 1234567),
       QStringLiteral("共有1234567条纪录,正在更新第12345条")},
      {"failed row", TransferTexts::rowFailedLine(QStringLiteral("标题一"), "duplicate key", when),
       QStringLiteral("插入  \"标题一\"  错误：   duplicate key") + stamp},
      {"failed row without title", TransferTexts::rowFailedLine(QString(), "no such table: T", when),
       QStringLiteral("插入  \"\"  错误：   no such table: T") + stamp},
      {"table without fields", TransferTexts::tableWithoutFieldsLine("E", when),
       QStringLiteral("目标表 \"E\" 没有关联任何字段，未入库") + stamp},
      {"ranges kept",
       TransferTexts::rangesKeptLine("/opt/vorn/Datacon/_InsertRecords.qdt", QStringLiteral("新闻"), "read-only", when),
       QStringLiteral(
           "无法从 /opt/vorn/Datacon/_InsertRecords.qdt 删除 新闻 的待入库范围，这些范围留待下次入库：read-only") +
           stamp},
      {"connection name unusable", TransferTexts::connectionNameUnusableLine("a/b", when),
       QStringLiteral("数据库联系 \"a/b\" 的名称不能用作联系文件名") + stamp},
      {"read failure", TransferTexts::readFailedText("disk I/O error"),
       QStringLiteral("disk I/O error, 请检查数据库连接！")},
      {"no connection", TransferTexts::noConnectionQuestion(),
       QStringLiteral("您还没有建立数据库联系，是否现在建立？")},
      {"time stamp", TransferTexts::logTimestamp(when), SystemTime::dateTime(when)},
  };
  // Every text was already made under the German default, so the saved locale can be restored
  // before the comparisons.
  QLocale::setDefault(saved);
  for (const Case& c : cases)
    EXPECT_EQ(c.text, c.expected) << c.name;
}

} // namespace

namespace {

// The result a command hands over sums what its events told, per connection in the order
// first reported on, and says whether anything needs the user's eye.
TEST(TransferResultTest, SumsTheEventsPerConnection) {
  const QDateTime when(QDate(2026, 12, 16), QTime(9, 30, 5));
  TransferResult r;
  // tableStarted and rowInserted add nothing to the sums; only finished tables and rows left
  // pending are counted.
  r.add(TransferEvent::tableStarted("B", "News", "新闻"));
  r.add(TransferEvent::rowInserted("新闻", 0, 2));
  r.add(TransferEvent::tableLeftPending("B", "News", 3));
  r.add(TransferEvent::tableFinished("B", "News", 2, 0, false));
  r.add(TransferEvent::tableFinished("A", "Posts", 5, 0, false));
  r.add(TransferEvent::tableFinished("B", "Other", 1, 0, false));
  EXPECT_FALSE(r.troubled);
  ASSERT_EQ(r.connections.size(), 2);
  EXPECT_EQ(r.connections[0].name, "B");
  // B's 3 is 2 from News plus 1 from Other, joined under the connection that was reported first.
  EXPECT_EQ(r.connections[0].inserted, 3);
  EXPECT_EQ(r.connections[0].pending, 3);
  EXPECT_EQ(r.connections[1].name, "A");
  const TransferResult::Connection total = r.total();
  EXPECT_EQ(total.name, "total");
  // The total of 8 is B's 3 plus A's 5; pending 3 comes only from B.
  EXPECT_EQ(total.inserted, 8);
  EXPECT_EQ(total.failed, 0);
  EXPECT_EQ(total.pending, 3);

  const std::vector<std::pair<const char*, TransferEvent>> troubles = {
      {"a record refused", TransferEvent::tableFinished("A", "T", 0, 1, true)},
      {"connection unusable", TransferEvent::connectionUnusable("A", "A.qdt", "down", when)},
      {"table unusable", TransferEvent::tableUnusable("A", "A.qdt", "T", "no such table", when)},
      {"connection name unusable", TransferEvent::connectionNameUnusable("a/b", when)},
      {"read failed", TransferEvent::readFailed("gone")},
      {"command failed", TransferEvent::commandFailed("store missing")},
  };
  for (const auto& [name, event] : troubles) {
    TransferResult t;
    t.add(event);
    EXPECT_TRUE(t.troubled) << name;
    // Each trouble event sets troubled, but only CommandFailed also fills failure.
    EXPECT_EQ(t.failure.isEmpty(), event.kind != TransferEvent::Kind::CommandFailed) << name;
  }
}

} // namespace
