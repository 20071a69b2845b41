// Records that go into PostgreSQL by the quick roads (a record's insert sent ahead of its
// mark, a batch as one copy of rows) arrive as the driver's own insert statement gives them:
// the same texts, types and NULLs, the same records refused with the same messages.
#include "agent/transfer/targetinsert.h"
#include "shared/acceptinsertsettings.h"
#include "store/storeschema.h"
#include "tests/transfer/transferfixture.h"

#include <QRegularExpression>

namespace {

const QString kNews = QStringLiteral("新闻");
constexpr int kRecords = 130;

class QuickRoadsTest : public TransferFixture {
protected:
  // The target table, and a log of the statement that brought each record in.
  QString makeTarget(const QString& table) {
    return postgresTarget(
        {QStringLiteral("drop table if exists %1").arg(table), "drop table if exists roads",
         "create table roads (id integer, query text)",
         QStringLiteral("create table %1 (id integer, t text check (t <> 'bad'), v varchar(40), b boolean, "
                        "n integer, d date, ts timestamp, tm time, dt text, img text, c text)")
             .arg(table),
         "create or replace function vorn_road() returns trigger language plpgsql as "
         "$$ begin insert into roads values (new.id, current_query()); return new; end $$",
         QStringLiteral("create trigger road before insert on %1 for each row execute function vorn_road()")
             .arg(table)});
  }

  void fillStore() {
    addRecords(kNews, 1, kRecords);
    for (int id = 1; id <= kRecords; ++id)
      setField(kNews, id, "content", QString::number(id));
    // Texts COPY must escape, and texts that look like its markers.
    setField(kNews, 2, "title", "tab\there");
    setField(kNews, 3, "title", "line\nbreak\r\nCR LF\r");
    setField(kNews, 4, "title", "back\\slash \\N \\t");
    setField(kNews, 5, "title", "it's \"quoted\"");
    setField(kNews, 6, "title", "");
    setField(kNews, 7, "title", "bad"); // refused by the check
    setField(kNews, 8, "title", "\\.");
    setField(kNews, 9, "title", QStringLiteral("文字 中文 ㄅ𠀀"));
    // Dates, empty and invalid ones refused by the date and time columns.
    setField(kNews, 10, "getdate", "");
    setField(kNews, 11, "getdate", "invalid");
    setField(kNews, 12, "getdate", "2024-02-29");
    setField(kNews, 13, "getdate", "2026-02-29");
    setField(kNews, 14, "getdate", "0001-01-01");
    setField(kNews, 15, "getdate", "9999-12-31");
    setField(kNews, 16, "getdate", "2026-12-16T24:00:00");
    setField(kNews, 17, "gettime", "2026-12-16 23:59:59");
    setField(kNews, 18, "gettime", "2026-12-16T07:45:01.5");
    setField(kNews, 19, "gettime", "");
    setField(kNews, 20, "gettime", QVariant());
    // Whole numbers as text, and a text the integer column refuses.
    setField(kNews, 21, "content", "abc");
    setField(kNews, 22, "content", " 7 ");
    setField(kNews, 23, "ifread", 1);
    setField(kNews, 24, "image1", QVariant());
    setField(kNews, 25, "type", QString(41, u'长')); // too long for varchar(40)
  }

  void associate(const QString& db, const QString& table) {
    addConnection("site", db);
    const std::vector<std::pair<const char*, const char*>> fields = {
        {"id", "编号"}, {"t", "标题"},      {"v", "类别"},      {"b", "已读"},  {"n", "内容"},
        {"d", "日期"},  {"ts", "接收时间"}, {"tm", "接收时间"}, {"dt", "日期"}, {"img", "图片1"}};
    for (const auto& [field, label] : fields)
      category("site", table, field, kNews, QString::fromUtf8(label));
    constant("site", table, "c", QStringLiteral("常量 \\ x"));
  }

  struct Outcome {
    QStringList rows;
    QStringList errors;
    int inserted = 0;
    QStringList roads; // per record: "copy", "sent" or "statement"
  };

  Outcome transferWith(const QString& db, const QString& table, int batchRows) {
    rows(db, QStringLiteral("truncate %1, roads").arg(table));
    QSqlQuery reset(store());
    EXPECT_TRUE(reset.exec(
        QStringLiteral("update \"新闻\" set state='%1'").arg(StoreSchema::stateText(RecordState::Collected))));
    pending(kNews, 1, kRecords);
    EXPECT_TRUE(AcceptInsertSettings(paths()).setBatchRows(batchRows));
    const TransferRecord run = runAll();
    Outcome o;
    // The driver numbers its prepared statements, and a message may quote the statement.
    static const QRegularExpression statementNumber(QStringLiteral("qpsqlpstmt_[0-9]+"));
    for (QString e : run.errors)
      o.errors << e.replace(statementNumber, QStringLiteral("qpsqlpstmt_N"));
    o.inserted = run.inserted();
    o.rows = rows(db, QStringLiteral("select id, t, v, b::text, n::text, d::text, ts::text, tm::text, dt, img, c "
                                     "from %1 order by id")
                          .arg(table));
    for (const QString& q : rows(db, "select lower(query) from roads order by id")) {
      if (q.startsWith(u"copy"))
        o.roads << "copy";
      else if (q.contains(u"$1"))
        o.roads << "sent";
      else
        o.roads << "statement";
    }
    EXPECT_TRUE(pendingKeys(kNews).isEmpty()) << batchRows;
    return o;
  }
};

TEST_F(QuickRoadsTest, EveryRoadGivesTheRowsAndRefusalsOfTheInsertStatement) {
  const QString table = QStringLiteral("roads_target");
  const QString db = makeTarget(table);
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  fillStore();
  associate(db, table);

  const Outcome one = transferWith(db, table, 1);
  // The refused records, each alone with the target's own words.
  const QList<int> refused = {7, 10, 11, 13, 19, 21, 25};
  ASSERT_EQ(one.errors.size(), refused.size()) << one.errors.join("\n").toStdString();
  EXPECT_TRUE(one.errors[0].startsWith(QStringLiteral("插入  \"bad\"  错误：   "))) << one.errors[0].toStdString();
  EXPECT_TRUE(one.errors[0].contains(QStringLiteral("check"))) << one.errors[0].toStdString();
  EXPECT_EQ(one.inserted, kRecords - int(refused.size()));
  ASSERT_EQ(one.rows.size(), kRecords - refused.size());
  // Records went out ahead of their marks; a refused one was tried again by the statement.
  EXPECT_EQ(one.roads.count("sent"), kRecords - refused.size());

  auto row = [&](const Outcome& o, int id) {
    for (const QString& r : o.rows)
      if (r.section(u'|', 0, 0) == QString::number(id)) return r;
    return QString();
  };
  // Texts arrive whole, NULL stays NULL and empty stays empty, dates and times as written.
  EXPECT_EQ(row(one, 2).section(u'|', 1, 1), "tab\there");
  EXPECT_EQ(row(one, 3).section(u'|', 1, 1), "line\nbreak\r\nCR LF\r");
  EXPECT_EQ(row(one, 4).section(u'|', 1, 1), "back\\slash \\N \\t");
  EXPECT_EQ(row(one, 6).section(u'|', 1, 1), "");
  EXPECT_EQ(row(one, 8).section(u'|', 1, 1), "\\.");
  EXPECT_EQ(row(one, 9).section(u'|', 1, 1), QStringLiteral("文字 中文 ㄅ𠀀"));
  EXPECT_EQ(row(one, 12).section(u'|', 5, 5), "2024-02-29");
  EXPECT_EQ(row(one, 14).section(u'|', 5, 5), "0001-01-01");
  EXPECT_EQ(row(one, 15).section(u'|', 5, 5), "9999-12-31");
  EXPECT_EQ(row(one, 16).section(u'|', 5, 5), "2026-12-17");
  EXPECT_EQ(row(one, 16).section(u'|', 8, 8), "2026-12-16T24:00:00");
  EXPECT_EQ(row(one, 17).section(u'|', 6, 7), "2026-12-16 23:59:59|23:59:59");
  EXPECT_EQ(row(one, 18).section(u'|', 6, 7), "2026-12-16 07:45:01|07:45:01.5");
  EXPECT_EQ(row(one, 20).section(u'|', 6, 7), "<null>|<null>");
  EXPECT_EQ(row(one, 22).section(u'|', 4, 4), "7");
  EXPECT_EQ(row(one, 23).section(u'|', 3, 3), "true");
  EXPECT_EQ(row(one, 1).section(u'|', 3, 3), "false");
  EXPECT_EQ(row(one, 24).section(u'|', 9, 9), "<null>");
  EXPECT_EQ(row(one, 1).section(u'|', 9, 10), QStringLiteral("|常量 \\ x"));

  for (const int batchRows : {50, 7}) {
    const Outcome batch = transferWith(db, table, batchRows);
    EXPECT_EQ(batch.rows, one.rows) << batchRows;
    EXPECT_EQ(batch.errors, one.errors) << batchRows;
    EXPECT_EQ(batch.inserted, one.inserted) << batchRows;
    // The batches without a refused record went in as copies of rows.
    EXPECT_GE(batch.roads.count("copy"), batchRows == 50 ? 80 : 70) << batchRows;
  }
}

// A view takes inserts but no copy of rows, and a rule may rewrite a table's inserts, which a
// copy would pass by: such targets receive their batches by the insert statement.
TEST_F(QuickRoadsTest, ViewsAndTablesWithRulesTakeTheInsertStatement) {
  const QString db = postgresTarget(
      {"drop view if exists roads_view", "drop table if exists roads_base", "drop table if exists roads_ruled",
       "drop table if exists roads_elsewhere", "create table roads_base (id integer, t text)",
       "create view roads_view as select id, t from roads_base", "create table roads_ruled (id integer, t text)",
       "create table roads_elsewhere (id integer, t text)",
       "create rule elsewhere as on insert to roads_ruled do instead insert into roads_elsewhere values (new.id, "
       "new.t)"});
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  addRecords(kNews, 1, 60);
  addConnection("site", db);
  category("site", "roads_view", "id", kNews, QStringLiteral("编号"));
  category("site", "roads_view", "t", kNews, QStringLiteral("标题"));
  addCatalog(QStringLiteral("要闻"));
  addRecords(QStringLiteral("要闻"), 1, 60);
  category("site", "roads_ruled", "id", QStringLiteral("要闻"), QStringLiteral("编号"));
  category("site", "roads_ruled", "t", QStringLiteral("要闻"), QStringLiteral("标题"));
  pending(kNews, 1, 60);
  pending(QStringLiteral("要闻"), 1, 60);
  ASSERT_TRUE(AcceptInsertSettings(paths()).setBatchRows(25));

  const TransferRecord run = runAll();
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
  EXPECT_EQ(run.inserted(), 120);
  EXPECT_EQ(rows(db, "select count(*), count(distinct id) from roads_base"), QStringList{"60|60"});
  EXPECT_EQ(rows(db, "select count(*), count(distinct id) from roads_elsewhere"), QStringList{"60|60"});
  EXPECT_EQ(rows(db, "select count(*) from roads_ruled"), QStringList{"0"});
}

// The three roads of TargetInsert over one table of values of every kind the store gives:
// the statement record by record, the record sent ahead, and the copy of all of them.
TEST_F(QuickRoadsTest, SentAndCopiedRecordsMatchTheStatementValueForValue) {
  QStringList ddl;
  for (const char* t : {"by_statement", "by_sending", "by_copy"})
    ddl << QStringLiteral("drop table if exists %1").arg(t)
        << QStringLiteral("create table %1 (id integer, t text, b boolean, n integer, r real, x numeric, d date, "
                          "ts timestamp, tm time)")
               .arg(t);
  const QString db = postgresTarget(ddl);
  if (db.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  const QStringList fields = {"id", "t", "b", "n", "r", "x", "d", "ts", "tm"};
  const QVariant null;
  const QList<QVariantList> records = {
      {1, "plain", 0, 5, 1.5, 2, "2026-12-16", "2026-12-16 08:00:00", "2026-12-16 08:00:00"},
      {2, QString(), 1, qlonglong(1) << 30, "2.25", "0.1", null, null, null},
      {3, "", "true", " 12 ", 1e20, 1e-7, "2024-02-29", "2026-12-16T07:45:01.5", "2026-12-16T07:45:01.5"},
      {4, "a\tb\\c\nd", "false", -7, "nan", 3.0, "0001-01-01", "9999-12-31 23:59:59", "9999-12-31 23:59:59"},
      {5, "\\N", 2.5, 2.5, -0.0, qlonglong(123456789012LL), "2026-12-16T24:00:00", "2026-12-16T24:00:00", null},
      {6, QStringLiteral("中文 ㄅ"), "yes", "", 1, "x", "", "", ""},
  };
  // Per record: "ok", or the refusal's message without the driver's statement number.
  static const QRegularExpression statementNumber(QStringLiteral("qpsqlpstmt_[0-9]+"));
  auto said = [](const TargetInsert& t, TargetInsert::Outcome o) {
    if (o == TargetInsert::Outcome::Inserted) return QStringLiteral("ok");
    return (o == TargetInsert::Outcome::Refused ? QStringLiteral("refused: ") : QStringLiteral("unusable: ")) +
           t.error().replace(statementNumber, QStringLiteral("N"));
  };
  QStringList byStatement;
  QStringList bySending;
  int sent = 0;
  {
    TargetInsert statement(db);
    ASSERT_TRUE(statement.prepare("by_statement", fields)) << statement.error().toStdString();
    for (const QVariantList& r : records)
      byStatement << said(statement, statement.insert({r}));
    TargetInsert sending(db);
    ASSERT_TRUE(sending.prepare("by_sending", fields)) << sending.error().toStdString();
    for (const QVariantList& r : records) {
      if (sending.send({r})) {
        ++sent;
        bySending << said(sending, sending.finish());
      } else {
        bySending << said(sending, sending.insert({r}));
      }
    }
    TargetInsert copy(db);
    ASSERT_TRUE(copy.prepare("by_copy", fields)) << copy.error().toStdString();
    const QList<QVariantList> good = {records[0], records[2], records[3]};
    EXPECT_EQ(copy.insert(good), TargetInsert::Outcome::Inserted) << copy.error().toStdString();
    // The last record's text cannot be an integer: the whole copy is refused, nothing is in.
    EXPECT_EQ(copy.insert({records[1], records[5]}), TargetInsert::Outcome::Refused);
    EXPECT_EQ(copy.insert({records[1], records[4]}), TargetInsert::Outcome::Inserted) << copy.error().toStdString();
  }
  EXPECT_EQ(bySending, byStatement);
  EXPECT_GE(sent, 3) << "records with whole numbers, texts and dates are sent ahead";
  EXPECT_EQ(byStatement.count("ok"), 5) << byStatement.join("\n").toStdString();
  const QString dump = QStringLiteral("select id, t, b::text, n::text, r::text, x::text, d::text, ts::text, tm::text "
                                      "from %1 order by id");
  const QStringList reference = rows(db, dump.arg("by_statement"));
  EXPECT_EQ(rows(db, dump.arg("by_sending")), reference);
  EXPECT_EQ(rows(db, dump.arg("by_copy")), reference);
}

} // namespace
