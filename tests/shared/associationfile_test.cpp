/*
 * Checks the association file that TWriteIni writes and TReadIni reads, the connection list, and
 * the pending-ranges file. Each AssociationFileTest writes one .qdt file in a temporary folder
 * through save(), which sets table, field, kind, catalog and value on a fresh TWriteIni and
 * asserts that SaveAssociation succeeded. Reads go through a new TReadIni on the same path, or
 * compare the GBK-decoded bytes. The expected contents show the layout: a ConnRelation section
 * mapping tables to catalogs, a table=catalog section for category fields, a table section for
 * constants and scripts, and a table.field section for script rules keyed by assigned value. The
 * PendingRanges tests cover appending, taking a range once, a failed deletion, and two processes
 * appending through a lock file.
 */
#include "shared/connectionlist.h"
#include "shared/pendingranges.h"
#include "shared/readini.h"
#include "shared/writeini.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using Association::FixedValue;
using Association::ScriptRule;

namespace {

class AssociationFileTest : public ::testing::Test {
protected:
  // One association file per test, with a name in Chinese characters, inside the temporary folder.
  QString path() const { return m_dir.filePath(QStringLiteral("我的网站.qdt")); }

  // Each call opens a fresh TWriteIni on the same path, so successive saves add to the file as it
  // stands on disk; rules are passed only for the Script kind.
  void save(const QString& table, const QString& field, TWriteIni::Kind kind, const QString& catalog,
            const QString& value, const QList<ScriptRule>& rules = {}) {
    TWriteIni w(path());
    w.setTable(table);
    w.setField(field);
    w.setKind(kind);
    w.setCatalog(catalog);
    w.setValue(value);
    ASSERT_TRUE(w.SaveAssociation(rules)) << w.lastError().toStdString();
  }
  void category(const QString& table, const QString& field, const QString& catalog, const QString& value) {
    save(table, field, TWriteIni::Category, catalog, value);
  }
  // Constants and scripts carry no catalog, so an empty one is passed.
  void constant(const QString& table, const QString& field, const QString& value) {
    save(table, field, TWriteIni::Constant, {}, value);
  }
  void script(const QString& table, const QString& field, const QString& text, const QList<ScriptRule>& rules) {
    save(table, field, TWriteIni::Script, {}, text, rules);
  }

  // Removed with its files when the test ends.
  QTemporaryDir m_dir;
};

TEST_F(AssociationFileTest, WritesTheThreeKindsAndReadsThemBack) {
  ASSERT_TRUE(TWriteIni(path()).createConnection(QStringLiteral("Provider=SQLite;Data Source=/data/site.db")));
  category("News", "Title", QStringLiteral("新闻"), QStringLiteral("标题"));
  constant("News", "Author", QStringLiteral("  编辑部  "));
  script("News", "Kind", QStringLiteral("if 新闻.类别 = 国内新闻 then News.Kind = 1"),
         {{QStringLiteral("类别"), QStringLiteral("国内新闻"), "1"}, {QStringLiteral("类别"), " x.y ", " 2 "}});
  // Without a rule a script is not written at all.
  script("News", "Empty", QStringLiteral("if x"), {});

  // Traced: the constant '  编辑部  ' is stored trimmed inside angle brackets, the script text is
  // quoted, and its rules go under [News.Kind] keyed by trimmed assigned value as field.value, so
  // ' x.y ' with ' 2 ' becomes 2=类别.x.y; Empty is absent. Lines end in CRLF and the bytes are GBK.
  const QString expected =
      QStringLiteral("[ConnectionVersion]\r\nVersion=2.01\r\n"
                     "[Connection]\r\nConnectionString=Provider=SQLite;Data Source=/data/site.db\r\n"
                     "[ConnRelation]\r\nNews=新闻\r\n"
                     "[News=新闻]\r\nTitle=标题\r\n"
                     "[News]\r\nAuthor=<编辑部>\r\nKind=\"if 新闻.类别 = 国内新闻 then News.Kind = 1\"\r\n"
                     "[News.Kind]\r\n1=类别.国内新闻\r\n2=类别.x.y\r\n");
  EXPECT_EQ(fromGbk(readFileBytes(path())), expected);
  // The file holds a connection string: only its owner may read it.
  EXPECT_EQ(QFileInfo(path()).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  const TReadIni r(path());
  EXPECT_EQ(r.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/data/site.db"));
  // A category association reads as catalog.field, and lookups ignore the case of table and field.
  EXPECT_EQ(r.associationText("News", "Title"), QStringLiteral("新闻.标题"));
  EXPECT_EQ(r.associationText("news", "AUTHOR"), QStringLiteral("<编辑部>"));
  // The quotes around a script are gone on reading.
  EXPECT_EQ(r.associationText("News", "Kind"), QStringLiteral("if 新闻.类别 = 国内新闻 then News.Kind = 1"));
  EXPECT_EQ(r.associationText("News", "Empty"), QString());
  // fixedFields gives the table section's entries in the order written, Author then Kind; the
  // constant comes back without brackets, and Empty is absent.
  const auto fixed = r.fixedFields("News");
  ASSERT_EQ(fixed.size(), 2);
  EXPECT_EQ(fixed[0].field, QStringLiteral("Author"));
  EXPECT_EQ(fixed[0].value.kind, FixedValue::Constant);
  EXPECT_EQ(fixed[0].value.constant, QStringLiteral("编辑部"));
  EXPECT_EQ(fixed[1].value.kind, FixedValue::Script);
  // Rule values come back trimmed.
  const QList<ScriptRule> rules = {{QStringLiteral("类别"), QStringLiteral("国内新闻"), "1"},
                                   {QStringLiteral("类别"), QStringLiteral("x.y"), "2"}};
  EXPECT_EQ(fixed[1].rules, rules);
  ASSERT_EQ(r.relations().size(), 1);
  EXPECT_EQ(r.relations()[0].section, QStringLiteral("News=新闻"));
}

TEST_F(AssociationFileTest, SecondCatalogTakesTheTableAndHidesTheFirstCatalogsFields) {
  category("News", "Title", QStringLiteral("新闻"), QStringLiteral("标题"));
  category("News", "Body", QStringLiteral("体育新闻"), QStringLiteral("内容"));
  const TReadIni r(path());
  // Saving a category under another catalog rewrites the table's ConnRelation entry, so News now
  // maps to 体育新闻 and fields are read from [News=体育新闻] only.
  EXPECT_EQ(r.catalogOf("News"), QStringLiteral("体育新闻"));
  // The old relation section is still in the file but no longer read.
  EXPECT_TRUE(ProfileFile(path()).sectionExists(QStringLiteral("News=新闻")));
  EXPECT_EQ(r.categoryValue("News", "Title"), QString());
  EXPECT_EQ(r.associationText("News", "Title"), QString());
  ASSERT_EQ(r.relations().size(), 1);
  // Only Body, stored under the new catalog's section, is listed.
  EXPECT_EQ(r.categoryFields(r.relations()[0].section),
            (QList<std::pair<QString, QString>>{{"Body", QStringLiteral("内容")}}));
}

TEST_F(AssociationFileTest, FieldWithTwoEntriesShowsCategoryAndCancelsOneEntryPerUse) {
  // Title ends up with two entries: the script in [News], with its rule in [News.Title], and the
  // category in [News=新闻].
  script("News", "Title", "s", {{QStringLiteral("类别"), "a", "1"}});
  category("News", "Title", QStringLiteral("新闻"), QStringLiteral("标题"));
  TReadIni r(path());
  EXPECT_EQ(r.associationText("News", "Title"), QStringLiteral("新闻.标题"));

  // The first cancel removes the category, which was the entry shown; the script shows after it.
  EXPECT_TRUE(r.CancelAssociation("News", "Title"));
  EXPECT_EQ(r.associationText("News", "Title"), QStringLiteral("s"));
  EXPECT_EQ(r.catalogOf("News"), QStringLiteral("新闻")); // ConnRelation is never touched

  // The second cancel removes the script together with its rules; a third finds nothing and
  // returns false.
  EXPECT_TRUE(r.CancelAssociation("News", "Title"));
  EXPECT_EQ(r.associationText("News", "Title"), QString());
  EXPECT_TRUE(r.rules("News", "Title").isEmpty());
  EXPECT_FALSE(r.CancelAssociation("News", "Title"));
  EXPECT_EQ(r.catalogOf("News"), QStringLiteral("新闻"));
}

TEST_F(AssociationFileTest, RulesWithEqualAssignedValuesCollide) {
  script("News", "Kind", "s",
         {{QStringLiteral("类别"), "a", "Sport"},
          {QStringLiteral("类别"), "b", "sport"},
          {QStringLiteral("类别"), "c", "x"}});
  // The second rule took the key of the first, whatever its case; the key keeps its first spelling.
  EXPECT_EQ(TReadIni(path()).rules("News", "Kind"),
            (QList<ScriptRule>{{QStringLiteral("类别"), "b", "Sport"}, {QStringLiteral("类别"), "c", "x"}}));
}

TEST_F(AssociationFileTest, ValuesOfATablesSectionReadByTheRules) {
  struct Case {
    const char* name;
    QString stored; // as it stands in the file
    FixedValue::Kind kind;
    QString constant;
  };
  const std::vector<Case> cases = {
      {"constant", "<abc>", FixedValue::Constant, "abc"},
      {"empty constant", "<>", FixedValue::Constant, ""},
      {"spaces inside the brackets", "<  a b  >", FixedValue::Constant, "a b"},
      {"no closing bracket keeps the rest", "<abc", FixedValue::Constant, "abc"},
      {"a lone bracket", "<", FixedValue::Constant, ""},
      {"last character dropped whatever it is", "<a>b", FixedValue::Constant, "a>"},
      {"script starting with < is a constant", "\"<if a then b>\"", FixedValue::Constant, "if a then b"},
      {"script", "\"if 新闻.类别 = a then T.F = b\"", FixedValue::Script, ""},
  };
  for (const Case& c : cases) {
    // Each case rewrites the file with a single [T] section that holds only F, so exactly one
    // fixed field is read.
    writeFileBytes(path(), gbk(QStringLiteral("[T]\r\nF=") + c.stored + QStringLiteral("\r\n")));
    const auto fixed = TReadIni(path()).fixedFields("T");
    ASSERT_EQ(fixed.size(), 1) << c.name;
    EXPECT_EQ(fixed[0].value.kind, c.kind) << c.name;
    EXPECT_EQ(fixed[0].value.constant, c.constant) << c.name;
  }
}

TEST_F(AssociationFileTest, RuleValueSplitsAtTheFirstDot) {
  // Keys and both halves are trimmed: ' 类别 . 国内.新闻 ' splits at its first dot into 类别 and 国内.新闻;
  // without a dot the catalog value is empty.
  writeFileBytes(path(), gbk(QStringLiteral("[T.F]\r\n 甲 = 类别 . 国内.新闻 \r\n乙=无点\r\n丙=图片.1.x\r\n")));
  EXPECT_EQ(TReadIni(path()).rules("T", "F"),
            (QList<ScriptRule>{{QStringLiteral("类别"), QStringLiteral("国内.新闻"), QStringLiteral("甲")},
                               {QStringLiteral("无点"), QString(), QStringLiteral("乙")},
                               {QStringLiteral("图片"), QStringLiteral("1.x"), QStringLiteral("丙")}}));
}

// An assigned value is its rule's key: one that holds "=" or starts with "[" or ";" would
// be cut, open a section or become a comment, so the whole script is refused and nothing of
// it is written. The characters elsewhere in the value are stored and read back whole.
TEST_F(AssociationFileTest, ScriptWhoseAssignedValueCannotBeAKeyIsRefusedWhole) {
  constant("News", "Author", "x");
  const QByteArray before = readFileBytes(path());
  // Leading spaces are trimmed before the checks, so ' [x' and '  ;x' are refused too; the file
  // bytes must match the snapshot taken before.
  for (const QString assigned : {"a=b", "=", "[国内]", " [x", ";注释", "  ;x"}) {
    TWriteIni w(path());
    w.setTable("News");
    w.setField("Kind");
    w.setKind(TWriteIni::Script);
    w.setValue("s");
    EXPECT_FALSE(w.SaveAssociation({{QStringLiteral("类别"), "a", "ok"}, {QStringLiteral("类别"), "b", assigned}}))
        << assigned.toStdString();
    EXPECT_EQ(w.lastError(), Association::unstorableAssignedText(assigned)) << assigned.toStdString();
    EXPECT_TRUE(w.lastError().contains(assigned.trimmed())) << w.lastError().toStdString();
    EXPECT_EQ(readFileBytes(path()), before) << assigned.toStdString();
  }
  // The catalog values may hold =, [ and ; anywhere, and the assigned values may hold [ and ;
  // after their first character.
  const QList<ScriptRule> storable = {{QStringLiteral("类别"), "a=b", "x[1]"},
                                      {QStringLiteral("类别"), "[c]", "y;z"},
                                      {QStringLiteral("类别"), ";d", "a.b"}};
  script("News", "Kind", "s", storable);
  EXPECT_EQ(TReadIni(path()).rules("News", "Kind"), storable);
}

// Rules an older writer stored with "=" in the assigned value: the key was cut at its first
// "=", and the rest stands before the catalog field, which never holds "=".
TEST_F(AssociationFileTest, RuleWhoseKeyWasCutAtAnEqualsSignReadsWhole) {
  writeFileBytes(path(), gbk(QStringLiteral("[T.F]\r\n"
                                            "a=b=类别.国内\r\n"
                                            "x = 1=2 = 类别 . 国际 \r\n"
                                            "y==类别.c\r\n"
                                            "甲=类别.a=b\r\n"
                                            "乙=c=无点\r\n")));
  // The part before the first dot is split at its last =: '乙=c=无点' has no dot, so 无点 is the field
  // and 乙=c the assigned value; in '甲=类别.a=b' the = after the dot stays in the catalog value a=b,
  // and 'y==类别.c' gives y= with the field 类别.
  EXPECT_EQ(TReadIni(path()).rules("T", "F"),
            (QList<ScriptRule>{{QStringLiteral("类别"), QStringLiteral("国内"), QStringLiteral("a=b")},
                               {QStringLiteral("类别"), QStringLiteral("国际"), QStringLiteral("x=1=2")},
                               {QStringLiteral("类别"), QStringLiteral("c"), QStringLiteral("y=")},
                               {QStringLiteral("类别"), QStringLiteral("a=b"), QStringLiteral("甲")},
                               {QStringLiteral("无点"), QString(), QStringLiteral("乙=c")}}));
}

TEST_F(AssociationFileTest, TableNamedLikeTheFilesOwnSectionsSharesThem) {
  ASSERT_TRUE(TWriteIni(path()).createConnection(QStringLiteral("Provider=SQLite;Data Source=/d.db")));
  // Table Connection shares the file's own [Connection] section, and the category for table
  // ConnRelation writes ConnRelation=新闻 into the section of the same name.
  constant("Connection", "Source", QStringLiteral("web"));
  category("ConnRelation", "Title", QStringLiteral("新闻"), QStringLiteral("标题"));
  const TReadIni r(path());
  // The connection string survives next to the table's constant...
  EXPECT_EQ(r.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/d.db"));
  // ...and the file's own key reads as one more association of the table named Connection.
  const auto fixed = r.fixedFields("Connection");
  ASSERT_EQ(fixed.size(), 2);
  EXPECT_EQ(fixed[0].field, QStringLiteral("ConnectionString"));
  // The connection string has no angle brackets, so it reads as a script.
  EXPECT_EQ(fixed[0].value.kind, FixedValue::Script);
  EXPECT_EQ(fixed[1].value.constant, QStringLiteral("web"));
  EXPECT_EQ(r.catalogOf("ConnRelation"), QStringLiteral("新闻"));

  // Cancelling what reads as an association of such a table never removes the file's own keys.
  TReadIni w(path());
  EXPECT_FALSE(w.CancelAssociation("Connection", "ConnectionString"));
  EXPECT_FALSE(w.CancelAssociation("connrelation", "ConnRelation"));
  EXPECT_FALSE(w.CancelAssociation("ConnectionVersion", "Version"));
  // Only the table's own Source is removed; the cancels above match the file's own keys without
  // regard to case and refuse them.
  EXPECT_TRUE(w.CancelAssociation("Connection", "Source"));
  // r was built before the cancel and still sees it, so each call reads the file as it stands.
  EXPECT_EQ(r.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/d.db"));
  EXPECT_EQ(r.catalogOf("ConnRelation"), QStringLiteral("新闻"));
  EXPECT_EQ(r.fixedFields("Connection").size(), 1);
}

TEST(ConnectionListTest, ListsConnectionsInCreationOrderAndFindsTheirFiles) {
  QTemporaryDir dir;
  ConnectionList list(dir.path());
  EXPECT_TRUE(list.names().isEmpty()); // no datacon.ini
  ASSERT_TRUE(list.add(QStringLiteral("主站")));
  ASSERT_TRUE(list.add("B"));
  ASSERT_TRUE(list.add("C"));
  ASSERT_TRUE(list.rename(QStringLiteral("主站"), QStringLiteral("主站2")));
  // Removal matches B without regard to case.
  ASSERT_TRUE(list.remove("b"));
  EXPECT_EQ(list.names(), (QStringList{"C", QStringLiteral("主站2")}));
  // datacon.ini lists the names as keys with empty values under [ConnectionFiles], in GBK with
  // CRLF.
  EXPECT_EQ(fromGbk(readFileBytes(dir.filePath("datacon.ini"))),
            QStringLiteral("[ConnectionFiles]\r\nC=\r\n主站2=\r\n"));

  // File names compare without regard to case.
  writeFileBytes(dir.filePath("site.QDT"), "[Connection]\r\n");
  // An existing file keeps its own spelling; a missing one gives the name plus .qdt in the folder.
  EXPECT_EQ(list.associationFile("Site"), dir.filePath("site.QDT"));
  EXPECT_EQ(list.associationFile("new"), dir.filePath("new.qdt"));
  // The pending ranges file is never a connection's file, nor is anything outside the folder.
  for (const QString& name : {QStringLiteral("_InsertRecords"), QStringLiteral("_insertRECORDS"),
                              QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("")})
    EXPECT_EQ(list.associationFile(name), QString()) << name.toStdString();
}

TEST(PendingRangesTest, RangesAreAppendedPerRunAndTakenOnce) {
  QTemporaryDir dir;
  PendingRanges ranges(dir.filePath("_InsertRecords.qdt"));
  ASSERT_TRUE(ranges.append(QStringLiteral("新闻"), 10, 20));
  ASSERT_TRUE(ranges.append(QStringLiteral("新闻"), 25, 25));
  ASSERT_TRUE(ranges.append(QStringLiteral("新闻"), 31, 30)); // a run that took no link
  ASSERT_TRUE(ranges.append(QStringLiteral("体育"), 1, 4));
  // Each append adds a key from-to with an empty value under the table's section; 31-30 left
  // nothing.
  EXPECT_EQ(fromGbk(readFileBytes(ranges.fileName())),
            QStringLiteral("[新闻]\r\n10-20=\r\n25-25=\r\n[体育]\r\n1-4=\r\n"));
  // take returns the keys and removes them, so a second take is empty, while keys only reads.
  EXPECT_EQ(ranges.take(QStringLiteral("新闻")), (QStringList{"10-20", "25-25"}));
  EXPECT_TRUE(ranges.take(QStringLiteral("新闻")).isEmpty());
  EXPECT_EQ(ranges.keys(QStringLiteral("体育")), QStringList{"1-4"});
}

TEST(PendingRangesTest, RangeThatCannotBeDeletedIsNotTaken) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("Datacon");
  PendingRanges ranges(folder + QStringLiteral("/_InsertRecords.qdt"));
  writeFileBytes(ranges.fileName(), gbk(QStringLiteral("[新闻]\r\n1-5=\r\n")));
  // Owner read and search only, so no file in the folder can be removed.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  const QStringList taken = ranges.take(QStringLiteral("新闻"));
  // Write permission is restored before any assertion so that the temporary folder can still be
  // cleaned up.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (!taken.isEmpty()) GTEST_SKIP() << "running with rights that ignore folder permissions";
  // Taken anyway, it would be copied again by every later transfer.
  EXPECT_FALSE(ranges.lastError().isEmpty());
  // The failure leaves the range in the file and a message in lastError.
  EXPECT_EQ(ranges.keys(QStringLiteral("新闻")), QStringList{"1-5"});
}

// Two processes appending to one file at the same time: every change of each survives, and a
// reader in between always sees a whole file (never fewer keys than it saw before).
TEST(PendingRangesTest, TwoProcessesAppendingLoseNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath("_InsertRecords.qdt");
  const QString table = QStringLiteral("新闻");
  QProcess a;
  QProcess b;
  // Arguments are file, table, first id and count; judging by the checks below, each process
  // writes 300 single-id ranges, one starting from 1 and the other from 1001.
  a.start(QStringLiteral(VORN_RANGEAPPENDER), {file, table, "1", "300"});
  b.start(QStringLiteral(VORN_RANGEAPPENDER), {file, table, "1001", "300"});
  ASSERT_TRUE(a.waitForStarted());
  ASSERT_TRUE(b.waitForStarted());
  PendingRanges reader(file);
  qsizetype seen = 0;
  int reads = 0;
  // Polls until both processes exit; waitForFinished(1) paces the loop at about a millisecond per
  // process.
  while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
    const qsizetype now = reader.keys(table).size();
    EXPECT_GE(now, seen) << "a read saw a file older or shorter than an earlier read";
    seen = std::max(seen, now);
    ++reads;
    a.waitForFinished(1);
    b.waitForFinished(1);
  }
  EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
  EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
  const QStringList keys = reader.keys(table);
  EXPECT_EQ(keys.size(), 600);
  // Equal total and distinct counts show that no key was written twice.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 600);
  for (int i = 0; i < 300; ++i) {
    EXPECT_TRUE(keys.contains(QStringLiteral("%1-%1").arg(1 + i))) << i;
    EXPECT_TRUE(keys.contains(QStringLiteral("%1-%1").arg(1001 + i))) << i;
  }
  // The lock file is the only thing beside the file, and the file itself is plain ranges.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("._InsertRecords.qdt.lock"), QStringLiteral("_InsertRecords.qdt")}));
  EXPECT_TRUE(fromGbk(readFileBytes(file)).startsWith(QStringLiteral("[新闻]\r\n"))) << reads;
}

TEST(PendingRangesTest, KeysParseAsTwoDecimalIds) {
  // Keys must be exactly two decimal numbers joined by one dash, with spaces around them allowed;
  // ids past the 32-bit range parse, while a single number, a leading dash, a third part, hex or
  // empty text give nullopt.
  const std::vector<std::pair<QString, std::optional<IdRange>>> cases = {
      {"10-20", IdRange{10, 20}}, {"25-25", IdRange{25, 25}},
      {" 7 - 9 ", IdRange{7, 9}}, {"3000000000-3000000001", IdRange{3000000000LL, 3000000001LL}},
      {"10", std::nullopt},       {"-5", std::nullopt},
      {"a-b", std::nullopt},      {"1-2-3", std::nullopt},
      {"0x10-20", std::nullopt},  {"", std::nullopt}};
  for (const auto& [key, expected] : cases)
    EXPECT_EQ(PendingRanges::parse(key), expected) << key.toStdString();
}

} // namespace
