/*
 * Checks RecordSearch, which finds the rows of one store table matching SearchCriteria and returns
 * them as FoundRecord values. The criteria are a table, a title text, a sub-category, a state, and
 * received-before and received-after bounds. A fixture fills six 新闻 rows, and the ids helper turns
 * a search into its list of ids, with or without the title index. Later tests build that index
 * through RecordStore::buildUpkeep. They require it to give the very rows, in the same order, that
 * a plain scan gives, both on the small table and on one of several thousand rows.
 */
#include "store/recordsearch.h"
#include "store/recordstore.h"
#include "tests/store/storebackend.h"
#include "tests/store/storefixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

const QString kNews = t("新闻");

class RecordSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
    QList<FixtureRow> rows;
    // Each row's gettime is its getdate at 08:00:00, which the day-bound cases below rely on.
    auto add = [&rows](const char* title, const char* type, const char* getdate, const char* state, bool read) {
      FixtureRow r;
      r.title = t(title);
      r.type = t(type);
      r.getdate = t(getdate);
      r.gettime = t(getdate) + t(" 08:00:00");
      r.state = t(state);
      r.ifread = read;
      rows << r;
    };
    add("股市今日大涨", "国内新闻", "2026-03-01", "未入库", false);          // id 1
    add("O'Brien visits Beijing", "国际新闻", "2026-03-02", "已入库", true); // id 2
    // Ids 3 and 4 differ exactly where % and _ stand: as LIKE wildcards, "0%" and "增长_" would also
    // match id 4's title, so only id 3 coming back proves they are taken literally.
    add("100% 增长_报告", "财经新闻", "2026-03-03", "未入库", false);        // id 3
    add("1000 增长报告", "财经新闻", "2026-03-03", "删除", true);            // id 4
    add("Weather REPORT today", "国内新闻", "2026-03-04", "未入库", false);  // id 5
    add("股市回落", "国内新闻(地方)", "2026-03-05", "已入库", false);        // id 6
    m_fx.add(rows);
  }

  // Passing useIndex false makes the search scan the table, the reference that index results are
  // compared with.
  QList<qint64> ids(const SearchCriteria& c, bool useIndex = true) {
    RecordSearch search(m_fx.store());
    search.setUseTitleIndex(useIndex);
    QList<FoundRecord> rows;
    QString error;
    EXPECT_TRUE(search.run(c, &rows, &error)) << error.toStdString();
    QList<qint64> out;
    for (const FoundRecord& r : rows)
      out << r.id;
    return out;
  }

  StoreFixture m_fx;
};

QDateTime at(const char* text) {
  return QDateTime::fromString(t(text), t("yyyy-MM-dd HH:mm:ss"));
}

TEST_F(RecordSearchTest, CriteriaSelectTheRowsTheyDescribe) {
  struct Case {
    const char* what;
    SearchCriteria criteria;
    QList<qint64> ids;
  };
  // Before is compared by day: both 00:00:00 and 23:59:59 on 03-02 keep id 2, received at 08:00.
  // After compares the time itself: 03-04 00:00:00 keeps id 5, received at 08:00, while 09:30:00
  // drops it. Id 4, in the trash, is listed unless a state is asked for.
  const QList<Case> cases = {
      {"no criteria lists every row", {kNews, {}, {}, {}, {}, {}}, {1, 2, 3, 4, 5, 6}},
      {"sub-category contains, not equals", {kNews, {}, t("国内新闻"), {}, {}, {}}, {1, 5, 6}},
      {"title contains", {kNews, t("股市"), {}, {}, {}, {}}, {1, 6}},
      {"apostrophe is a value", {kNews, t("O'Brien"), {}, {}, {}, {}}, {2}},
      {"apostrophe closing a quote is a value", {kNews, t("' or '1'='1"), {}, {}, {}, {}}, {}},
      {"title ignores ASCII case", {kNews, t("report"), {}, {}, {}, {}}, {5}},
      {"% is a character, not any text", {kNews, t("0%"), {}, {}, {}, {}}, {3}},
      {"_ is a character, not any character", {kNews, t("增长_"), {}, {}, {}, {}}, {3}},
      {"state collected", {kNews, {}, {}, t("未入库"), {}, {}}, {1, 3, 5}},
      {"state transferred", {kNews, {}, {}, t("已入库"), {}, {}}, {2, 6}},
      {"received before day D includes D", {kNews, {}, {}, {}, at("2026-03-02 00:00:00"), {}}, {1, 2}},
      {"received before D late in the day", {kNews, {}, {}, {}, at("2026-03-02 23:59:59"), {}}, {1, 2}},
      {"received after D at midnight includes D", {kNews, {}, {}, {}, {}, at("2026-03-04 00:00:00")}, {5, 6}},
      {"received after D after midnight excludes D", {kNews, {}, {}, {}, {}, at("2026-03-04 09:30:00")}, {6}},
      {"both bounds on one day", {kNews, {}, {}, {}, at("2026-03-03 12:00:00"), at("2026-03-03 00:00:00")}, {3, 4}},
      {"all conditions together", {kNews, t("增长"), t("财经"), t("未入库"), at("2026-03-03 00:00:00"), {}}, {3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(c.criteria), c.ids) << c.what;
}

TEST_F(RecordSearchTest, FoundRowsCarryTheirColumns) {
  RecordSearch search(m_fx.store());
  QList<FoundRecord> rows;
  ASSERT_TRUE(search.run({kNews, t("O'Brien"), {}, {}, {}, {}}, &rows));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].id, 2);
  EXPECT_EQ(rows[0].type, t("国际新闻"));
  EXPECT_EQ(rows[0].title, t("O'Brien visits Beijing"));
  // getdate comes back as a date-time at the start of the stored day.
  EXPECT_EQ(rows[0].getdate, QDate(2026, 3, 2).startOfDay());
  EXPECT_TRUE(rows[0].ifread);
}

TEST_F(RecordSearchTest, ATableTheStoreDoesNotHoldFails) {
  // An empty name, an unknown table, a name carrying a quote and SQL text, and SQLite's own
  // catalog table must each make the search fail.
  for (const QString& table : {QString(), t("不存在"), t("新闻\" where 1=1 --"), t("sqlite_master")}) {
    RecordSearch search(m_fx.store());
    // The list starts with one element, so the check below shows that a failing run empties it.
    QList<FoundRecord> rows{FoundRecord{}};
    QString error;
    EXPECT_FALSE(search.run({table, {}, {}, {}, {}, {}}, &rows, &error)) << table.toStdString();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST_F(RecordSearchTest, RunsOnAnotherThreadThanTheOneThatMadeIt) {
  RecordSearch search(m_fx.store());
  QList<FoundRecord> first;
  ASSERT_TRUE(search.run({kNews, {}, {}, {}, {}, {}}, &first));
  QList<FoundRecord> rows;
  bool ok = false;
  // The second run happens on a thread other than the one that created the search and ran the
  // first query.
  std::thread worker([&] { ok = search.run({kNews, t("股市"), {}, {}, {}, {}}, &rows); });
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(rows.size(), 2);
}

// The title index serves texts of three characters or more; whatever serves, the rows are
// the scan's, in the same order.
TEST_F(RecordSearchTest, TitleIndexFindsWhatTheScanFinds) {
  RecordStore store(m_fx.store());
  ASSERT_TRUE(store.buildUpkeep({kNews})) << store.lastError().toStdString();
  // The flag is whether usedTitleIndex must report the index: 股市 and 股, under three characters,
  // fall back to the scan.
  const QList<std::pair<const char*, bool>> texts = {
      {"股市今日", true},     {"股市", false},
      {"股", false},          {"O'Brien", true},
      {"o'BRIEN vis", true},  {"report", true},
      {"REPORT TODAY", true}, {"0% 增", true},
      {"% 增长_报", true},    {"增长_", true},
      {"_报告", true},        {"长报告", true},
      {"\"引号\"", true},     {"Beijing\" OR title:x", true},
      {"不存在的标题", true},
  };
  for (const auto& [text, indexed] : texts) {
    // Each text is tried without a state and with 未入库, so the index result is also checked when
    // another condition is combined with it.
    for (const QString& state : {QString(), t("未入库")}) {
      const SearchCriteria c{kNews, t(text), {}, state, {}, {}};
      RecordSearch search(m_fx.store());
      QList<FoundRecord> withIndex;
      ASSERT_TRUE(search.run(c, &withIndex)) << text;
      EXPECT_EQ(search.usedTitleIndex(), indexed) << text;
      QList<qint64> a;
      for (const FoundRecord& r : withIndex)
        a << r.id;
      EXPECT_EQ(a, ids(c, false)) << text;
    }
  }
  EXPECT_EQ(ids({kNews, t("O'Brien"), {}, {}, {}, {}}), QList<qint64>{2});
  EXPECT_EQ(ids({kNews, t("REPORT TODAY"), {}, {}, {}, {}}), QList<qint64>{5});
}

// On a larger table the index narrows by the rarer runs of three characters of the text, and
// where every run is common, by those least common among the newest rows. Whichever runs
// narrow, the rows are the scan's: here every run of "智能汽车展" is in over a thousand
// titles, the whole text in a few old and new ones, some in other ASCII case.
TEST(RecordSearchNarrowingTest, RareAndCommonRunsFindWhatTheScanFinds) {
  StoreFixture fx;
  ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
  QList<FixtureRow> rows;
  auto add = [&rows](const QString& title) {
    FixtureRow r;
    r.title = title;
    rows << r;
  };
  for (int i = 0; i < 1100; ++i) {
    add(t("汽车展第%1场").arg(i));
    add(t("人工智能汽%1").arg(i));
    add(t("新能汽车%1号 Report").arg(i));
    // i = 7, 407 and 807: three old rows hold the whole text 智能汽车展.
    if (i % 400 == 7) add(t("智能汽车展 Weather%1 REPORT").arg(i));
  }
  for (int i = 0; i < 1100; ++i) {
    add(t("智能汽%1").arg(i));
    add(t("能汽车%1 report").arg(i));
    // i = 3, 503 and 1003: three of the newest rows hold it too, so 智能汽车展 is expected 6 times.
    if (i % 500 == 3) add(t("国际智能汽车展开幕%1 rEpOrT").arg(i));
  }
  fx.add(rows);
  RecordStore store(fx.store());
  ASSERT_TRUE(store.buildUpkeep({kNews})) << store.lastError().toStdString();

  // Asserting that usedTitleIndex equals the request shows that each text below does reach the
  // index when it is allowed.
  auto found = [&fx](const SearchCriteria& c, bool index) {
    RecordSearch search(fx.store());
    search.setUseTitleIndex(index);
    QList<FoundRecord> out;
    QString error;
    EXPECT_TRUE(search.run(c, &out, &error)) << error.toStdString();
    EXPECT_EQ(search.usedTitleIndex(), index);
    QList<qint64> ids;
    for (const FoundRecord& r : out)
      ids << r.id;
    return ids;
  };
  // The counts follow from the loops. 汽车展 is 1100 汽车展第 titles plus the six, 1106. 能汽车, and Report
  // ignoring case, are each 1100 + 1100 + 6 = 2206. 展 WEATHER7 report matches only i = 7, since
  // Weather407 and Weather807 break the run.
  const QList<std::pair<const char*, qsizetype>> texts = {
      {"智能汽车展", 6},   {"汽车展", 1106},  {"智能汽车展开幕", 3},     {"汽车展 weather", 3},
      {"车展 Weather", 3}, {"能汽车", 2206},  {"展 WEATHER7 report", 1}, {"智能汽车展 Weather", 3},
      {"Report", 2206},    {"不存在的字", 0},
  };
  for (const auto& [text, expected] : texts) {
    const SearchCriteria c{kNews, t(text), {}, {}, {}, {}};
    const QList<qint64> byIndex = found(c, true);
    EXPECT_EQ(byIndex, found(c, false)) << text;
    EXPECT_EQ(byIndex.size(), expected) << text;
  }
}

} // namespace
