// The association manager's engine: field kinds read from real databases, the Datacon
// folder found without regard to case, names, the script rules and association writing.
#include "mapdesk/associationeditor.h"
#include "mapdesk/connectiondraft.h"
#include "mapdesk/connectionnames.h"
#include "mapdesk/connectiontree.h"
#include "mapdesk/mapdeskconnections.h"
#include "mapdesk/scriptrulelist.h"
#include "mapdesk/userdatabase.h"
#include "platform/connectionstring.h"
#include "shared/dataconfolder.h"
#include "shared/profilefile.h"
#include "shared/readini.h"
#include "tests/mapdesk/mapdeskfixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

struct FieldCase {
  const char* name;
  const char* type;
  int length;
};

// Each field's listed type and length, in table order: "name type length".
QStringList listed(UserDatabase& db, const QString& table) {
  QStringList out;
  const auto fields = db.fields(table);
  EXPECT_TRUE(fields.has_value()) << db.error().toStdString();
  for (const UserDatabase::Field& f : fields.value_or(QList<UserDatabase::Field>()))
    out << QStringLiteral("%1 %2 %3").arg(f.name, FieldTypeName(f.kind)).arg(f.length);
  return out;
}

QStringList expected(std::initializer_list<FieldCase> cases) {
  QStringList out;
  for (const FieldCase& c : cases)
    out << QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(c.name), QString::fromUtf8(c.type)).arg(c.length);
  return out;
}

} // namespace

// Boolean and floating-point fields are "Unknown"; text keeps its declared length.
TEST(FieldTypeNameTest, SqliteFieldsAreNamedByTheirDeclaredTypes) {
  TargetDatabases targets;
  const QString file = targets.sqlite(
      "kinds.db", {"create table kinds(id integer primary key, title varchar(50), body text, flag boolean, "
                   "score float, price real, amount numeric(10,2), small smallint, big bigint, count integer, "
                   "day date, moment time, stamp datetime, data blob, wide nvarchar(20), cash money)"});
  UserDatabase db(TargetDatabases::sqliteConnection(file));
  EXPECT_EQ(listed(db, "kinds"), expected({{"id", "AutoInc", 0},
                                           {"title", "String", 50},
                                           {"body", "Memo", 0},
                                           {"flag", "Unknown", 0},
                                           {"score", "Unknown", 0},
                                           {"price", "Unknown", 0},
                                           {"amount", "Unknown", 0},
                                           {"small", "Smallint", 0},
                                           {"big", "Largeint", 0},
                                           {"count", "Integer", 0},
                                           {"day", "Date", 0},
                                           {"moment", "Time", 0},
                                           {"stamp", "DateTime", 0},
                                           {"data", "Blob", 0},
                                           {"wide", "WideString", 20},
                                           {"cash", "Currency", 0}}));
}

TEST(FieldTypeNameTest, PostgresFieldsAreNamedByTheirServerTypes) {
  const QString pg = TargetDatabases::postgres(
      {"drop table if exists md_kinds",
       "create table md_kinds(id serial primary key, title varchar(30), body text, flag boolean, score float8, "
       "amount numeric(10,2), small int2, big int8, count int4, day date, moment time, stamp timestamp, "
       "data bytea, cash money, code char(4))"});
  if (pg.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  UserDatabase db(pg);
  const QStringList fields = listed(db, "md_kinds");
  ASSERT_EQ(fields.size(), 15);
  // The serial column reports its own type; the layer's length of fixed-size types is its size in bytes.
  const QStringList types = [&] {
    QStringList out;
    for (const QString& f : fields)
      out << f.section(u' ', 0, 1);
    return out;
  }();
  EXPECT_EQ(types, QStringList({"id AutoInc", "title String", "body Memo", "flag Unknown", "score Unknown",
                                "amount Unknown", "small Smallint", "big Largeint", "count Integer", "day Date",
                                "moment Time", "stamp DateTime", "data Blob", "cash Currency", "code String"}));
  EXPECT_EQ(fields[1], "title String 30");
  EXPECT_EQ(fields[14], "code String 4");
  EXPECT_EQ(fields[2], "body Memo 0");
}

TEST(UserDatabaseTest, ListsUserTablesOnlyAndCountsRows) {
  TargetDatabases targets;
  const QString file =
      targets.sqlite("tables.db", {"create table News(id integer primary key autoincrement, Title varchar(80))",
                                   "create table Other(x int)", "insert into News(Title) values('a')",
                                   "insert into News(Title) values('b')"});
  UserDatabase db(TargetDatabases::sqliteConnection(file));
  EXPECT_EQ(db.tables().value_or(QStringList()), QStringList({"News", "Other"}));
  EXPECT_EQ(db.rowCount("News").value_or(-1), 2);
}

// A missing SQLite file is not made: a typing error must not leave an empty database behind.
TEST(UserDatabaseTest, MissingSqliteFileFailsWithoutMakingIt) {
  TargetDatabases targets;
  const QString file = targets.path("missing.db");
  const QString why = UserDatabase::test(TargetDatabases::sqliteConnection(file));
  EXPECT_TRUE(why.contains(file)) << why.toStdString();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(UserDatabase::test(QString()).isEmpty());
}

// A file named by a Windows path on a drive the drive map does not know: the message says
// which line would map the drive, and nothing is made under a name such as "Z:".
TEST(UserDatabaseTest, MissingWindowsFileSaysHowToMapTheDrive) {
  TargetDatabases targets;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, targets.path("config"));
  const QString why =
      UserDatabase::test(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Z:\\web\\site.dat"));
  EXPECT_TRUE(why.contains(t("数据库文件不存在：Z:/web/site.dat"))) << why.toStdString();
  EXPECT_TRUE(why.contains("drive Z: has no folder")) << why.toStdString();
  EXPECT_TRUE(why.contains("[DriveMap]")) << why.toStdString();
  EXPECT_FALSE(QFile::exists(QStringLiteral("Z:/web/site.dat")));
}

// No message of a failed connection repeats its password: not the string's own, not one the
// ODBC string built from it carries, not one read from a data link file.
TEST(UserDatabaseTest, FailuresNeverRepeatThePassword) {
  TargetDatabases targets;
  // A folder named like the password, so a missing-file message would repeat it.
  const QString folder = targets.path("Secret99");
  QDir().mkpath(folder);
  // A server that does not answer, named in a data link file with a database named like
  // the password.
  const QString udl = targets.path("link.udl");
  writeFileBytes(udl, QByteArray("[oledb]\r\nProvider=PostgreSQL;Server=127.0.0.1;Port=1;Database=Secret99;"
                                 "User ID=web;Password=Secret99\r\n"));
  const struct {
    const char* name;
    QString connection;
  } cases[] = {
      {"ODBC data source that does not exist", "Provider=MSDASQL;DSN=vorn_no_such_dsn;UID=web;PWD=Secret99"},
      {"ODBC driver that does not exist", "Provider=MSDASQL;Driver=/no/such/Secret99.so;PWD=Secret99"},
      {"password in a data link file", "FILE NAME=" + udl},
      {"SQLite file in a folder named like the password",
       QStringLiteral("Provider=SQLite;Data Source=%1/none.db;Password=Secret99").arg(folder)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserDatabase db(c.connection);
    EXPECT_FALSE(db.open());
    EXPECT_FALSE(db.error().isEmpty());
    EXPECT_FALSE(db.error().contains("Secret99")) << db.error().toStdString();
    EXPECT_FALSE(db.tables().has_value());
    EXPECT_FALSE(db.error().contains("Secret99")) << db.error().toStdString();
  }
}

TEST(UserDatabaseTest, WrongPostgresPasswordIsReportedWithoutThePassword) {
  const QString pg = qEnvironmentVariable("VORN_TEST_PG");
  if (pg.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  // A database that does not exist on the server fails the same way a refused login does.
  const QString wrong = QString(pg).replace(QRegularExpression("Database=[^;]*"), "Database=vorn_no_such_db") +
                        QStringLiteral(";Password=Secret9");
  const QString why = UserDatabase::test(wrong);
  EXPECT_FALSE(why.isEmpty());
  EXPECT_FALSE(why.contains("Secret")) << why.toStdString();
  EXPECT_TRUE(UserDatabase::test(pg).isEmpty());
}

// A user's copy from another system may spell the folder and its files in other cases.
TEST(DataconFolderTest, FolderAndFilesAreFoundWithoutRegardToCase) {
  QTemporaryDir install;
  QDir(install.path()).mkpath("datacon");
  writeFileBytes(install.filePath("datacon/DATACON.INI"), gbk(t("[ConnectionFiles]\r\n站点=\r\n")));
  writeFileBytes(install.filePath("datacon/站点.QDT"),
                 gbk(t("[Connection]\r\nConnectionString=Provider=SQLite;Data Source=/x.db\r\n")));
  MapdeskConnections connections(install.path());
  EXPECT_EQ(connections.folder().dir(), install.filePath("datacon"));
  EXPECT_EQ(connections.names(), QStringList({t("站点")}));
  EXPECT_EQ(connections.connectionString(t("站点")), "Provider=SQLite;Data Source=/x.db");

  // Without any folder, "Datacon" is made on the first new connection.
  QTemporaryDir fresh;
  MapdeskConnections made(fresh.path());
  EXPECT_TRUE(made.names().isEmpty());
  EXPECT_EQ(made.create("A"), MapdeskConnections::CreateResult::Created);
  EXPECT_TRUE(QFile::exists(fresh.filePath("Datacon/datacon.ini")));
  EXPECT_EQ(ProfileFile(fresh.filePath("Datacon/A.qdt")).readString("ConnectionVersion", "Version"), "2.01");
}

TEST(MapdeskConnectionsTest, CreateRefusesEmptyDuplicateAndUnstorableNames) {
  QTemporaryDir install;
  MapdeskConnections c(install.path());
  EXPECT_EQ(c.create("Site"), MapdeskConnections::CreateResult::Created);
  EXPECT_EQ(c.create(""), MapdeskConnections::CreateResult::Empty);
  EXPECT_EQ(c.create("Site"), MapdeskConnections::CreateResult::Duplicate);
  // Keys and file names compare without regard to case: "site" would overwrite "Site".
  EXPECT_EQ(c.create("site"), MapdeskConnections::CreateResult::Duplicate);
  EXPECT_EQ(c.create("Other"), MapdeskConnections::CreateResult::Created);
  QString why;
  EXPECT_EQ(c.create("a=b", &why), MapdeskConnections::CreateResult::Refused);
  EXPECT_FALSE(why.isEmpty());
  EXPECT_EQ(c.names(), QStringList({"Site", "Other"}));
  // Cancelling the creation takes the key and the file.
  EXPECT_TRUE(c.cancelCreate("Other"));
  EXPECT_EQ(c.names(), QStringList({"Site"}));
  EXPECT_FALSE(QFile::exists(install.filePath("Datacon/Other.qdt")));
  EXPECT_TRUE(QFile::exists(install.filePath("Datacon/Site.qdt")));
}

// The renamed connection moves to the end and its file follows, unless a file of the new
// name is in the way: then the keys change and the file keeps its name.
TEST(MapdeskConnectionsTest, RenameMovesTheKeyAndTheFile) {
  QTemporaryDir install;
  MapdeskConnections c(install.path());
  ASSERT_EQ(c.create("A"), MapdeskConnections::CreateResult::Created);
  ASSERT_EQ(c.create("B"), MapdeskConnections::CreateResult::Created);
  ASSERT_TRUE(c.writeConnectionString("A", "Provider=SQLite;Data Source=/a.db"));
  ASSERT_TRUE(c.rename("A", "C"));
  EXPECT_EQ(c.names(), QStringList({"B", "C"}));
  EXPECT_EQ(c.connectionString("C"), "Provider=SQLite;Data Source=/a.db");
  EXPECT_FALSE(QFile::exists(install.filePath("Datacon/A.qdt")));

  writeFileBytes(install.filePath("Datacon/D.qdt"), "[Connection]\r\nConnectionString=other\r\n");
  ASSERT_TRUE(c.rename("C", "D"));
  EXPECT_EQ(c.names(), QStringList({"B", "D"}));
  EXPECT_TRUE(QFile::exists(install.filePath("Datacon/C.qdt")));
  EXPECT_EQ(c.connectionString("D"), "other");
}

TEST(ConnectionNamesTest, RefusesWhatTheFilesCannotHold) {
  struct Case {
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {"新闻站点", false},
      {"site 2", false},
      {"a[b", true},
      {"a]b", true},
      {"a=b", true},
      {";comment", true},
      {"a/b", true},
      {"a\\b", true},
      {"a:b", true},
      {"a*b", true},
      {"a?b", true},
      {"a\"b", true},
      {"a<b", true},
      {"a|b", true},
      {" lead", true},
      {"trail.", true},
      {"_InsertRecords", true},
      {"..", true},
      {"a;b", false},
      {"a.b", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!ConnectionNames::refusal(t(c.name)).isEmpty(), c.refused) << c.name;
  EXPECT_FALSE(ConnectionNames::associationRefusal("News", "Ti=tle").isEmpty());
  EXPECT_FALSE(ConnectionNames::associationRefusal("[News]", "Title").isEmpty());
  EXPECT_TRUE(ConnectionNames::associationRefusal("News", "Title").isEmpty());
}

// The first rule fixes catalog and catalog field; the catalog is fixed even by a rule that
// is then refused for its field or its empty boxes, and only clear() lets another in.
TEST(ScriptRuleListTest, FirstRuleFixesCatalogAndField) {
  ScriptRuleList rules;
  const QString target = "News.Kind";
  EXPECT_EQ(rules.add(t("新闻"), t("类别"), "", "1", target), ScriptRuleList::AddResult::Incomplete);
  EXPECT_EQ(rules.sourceCatalog(), t("新闻"));
  EXPECT_EQ(rules.add(t("体育"), t("类别"), t("国内新闻"), "1", target), ScriptRuleList::AddResult::OtherCatalog);
  EXPECT_EQ(rules.refusalText(ScriptRuleList::AddResult::OtherCatalog),
            t("一个目标表只能对应一个来源表\n您现在的来源表是：新闻"));
  EXPECT_EQ(rules.add(t("新闻"), t("标题"), "x", "1", target), ScriptRuleList::AddResult::OtherField);
  EXPECT_EQ(rules.refusalText(ScriptRuleList::AddResult::OtherField),
            t("一个目标字段只能对应一个来源字段\n您现在的来源字段是：类别"));
  EXPECT_EQ(rules.add(t("新闻"), t("类别"), t("国内新闻"), "1", target), ScriptRuleList::AddResult::Added);
  EXPECT_EQ(rules.add(t("新闻"), t("类别"), t("科技新闻"), "2", target), ScriptRuleList::AddResult::Added);
  EXPECT_EQ(rules.lines(), QStringList({t("if 新闻.类别 = 国内新闻 then News.Kind = 1"),
                                        t("if 新闻.类别 = 科技新闻 then News.Kind = 2")}));
  rules.removeAt(0);
  EXPECT_EQ(rules.values(), QStringList({t("科技新闻")}));
  EXPECT_EQ(rules.results(), QStringList({"2"}));
  EXPECT_EQ(rules.lines().size(), 1);
  rules.clear();
  EXPECT_EQ(rules.add(t("体育"), t("标题"), "x", "y", target), ScriptRuleList::AddResult::Added);
}

// An assigned value the association file cannot hold as a key is refused when it is added,
// with the value named; a value with those characters elsewhere is taken.
TEST(ScriptRuleListTest, AssignedValueThatCannotBeAKeyIsRefused) {
  ScriptRuleList rules;
  const QString target = "News.Kind";
  for (const QString assigned : {"a=b", "[x]", ";y", " ;z"}) {
    EXPECT_EQ(rules.add(t("新闻"), t("类别"), "c", assigned, target), ScriptRuleList::AddResult::Unstorable)
        << assigned.toStdString();
    const QString text = rules.refusalText(ScriptRuleList::AddResult::Unstorable);
    EXPECT_TRUE(text.contains(u'“' + assigned.trimmed() + u'”')) << text.toStdString();
    EXPECT_TRUE(text.contains(t("无法保存"))) << text.toStdString();
  }
  EXPECT_TRUE(rules.lines().isEmpty());
  EXPECT_EQ(rules.add(t("新闻"), t("类别"), "a=b", "x[1];", target), ScriptRuleList::AddResult::Added);
  EXPECT_EQ(rules.rules(), (QList<Association::ScriptRule>{{t("类别"), "a=b", "x[1];"}}));
}

// "确定" in the editor appends: pressed twice, every line stands twice in the script text.
TEST(ScriptRuleListTest, AcceptingTwiceAppendsTheLinesTwice) {
  const QStringList lines = {"if a.b = 1 then T.F = x", "if a.b = 2 then T.F = y"};
  const QString once = ScriptRuleList::appendLines(QString(), lines);
  EXPECT_EQ(once, "if a.b = 1 then T.F = x,if a.b = 2 then T.F = y");
  EXPECT_EQ(ScriptRuleList::appendLines(once, lines), once + u',' + once);
}

class AssociationEditorTest : public ::testing::Test {
protected:
  QString file() const { return m_dir.filePath("site.qdt"); }
  QTemporaryDir m_dir;
};

// A second catalog for a table moves it: the first catalog's section stays but is no longer read.
TEST_F(AssociationEditorTest, CategoryWithAnotherCatalogMovesTheTable) {
  AssociationEditor e(file());
  AssociationEditor::Choice c{AssociationEditor::Choice::Category, t("新闻"), t("标题"), {}, {}};
  ASSERT_TRUE(e.save("News", "Title", c, {}));
  EXPECT_EQ(e.associationText("News", "Title"), t("新闻.标题"));
  c.catalog = t("体育");
  c.catalogField = t("内容");
  ASSERT_TRUE(e.save("News", "Body", c, {}));
  EXPECT_EQ(e.catalogOf("News"), t("体育"));
  EXPECT_EQ(e.associationText("News", "Title"), "");
  EXPECT_EQ(ProfileFile(file()).readString(t("News=新闻"), "Title"), t("标题"));
  EXPECT_EQ(e.associationText("News", "Body"), t("体育.内容"));
}

// Rules with equal assigned values (also differing only in case) share one key: the later wins.
TEST_F(AssociationEditorTest, RulesWithEqualAssignedValuesKeepTheLater) {
  AssociationEditor e(file());
  AssociationEditor::Choice c{AssociationEditor::Choice::Script, {}, {}, {}, "if ..."};
  ASSERT_TRUE(
      e.save("News", "Kind", c,
             {{t("类别"), t("国内新闻"), "A"}, {t("类别"), t("国际新闻"), "a"}, {t("类别"), t("科技新闻"), "B"}}));
  const QList<Association::ScriptRule> stored = e.storedRules("News", "Kind");
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].condition, t("国际新闻"));
  EXPECT_EQ(stored[1].assigned, "B");
  EXPECT_EQ(e.associationText("News", "Kind"), "if ...");
}

TEST_F(AssociationEditorTest, ScriptWithoutRulesWritesNothingButTheRowShowsIt) {
  AssociationEditor e(file());
  const AssociationEditor::Choice c{AssociationEditor::Choice::Script, {}, {}, {}, "if x"};
  ASSERT_TRUE(e.save("News", "Kind", c, {}));
  EXPECT_EQ(AssociationEditor::rowText(c), "\"if x\"");
  EXPECT_EQ(e.associationText("News", "Kind"), "");
}

// A constant loses its surrounding spaces in the file; the row right after saving shows it as typed.
TEST_F(AssociationEditorTest, ConstantIsReadBackWithoutSurroundingSpaces) {
  AssociationEditor e(file());
  const AssociationEditor::Choice c{AssociationEditor::Choice::Constant, {}, {}, t("  本站  "), {}};
  ASSERT_TRUE(e.save("News", "Source", c, {}));
  EXPECT_EQ(AssociationEditor::rowText(c), t("<  本站  >"));
  EXPECT_EQ(e.associationText("News", "Source"), t("<本站>"));
}

// Cancelling removes one entry per use, the category entry first; cancelling a whole table
// removes every entry of its fields and takes it out of ConnRelation.
TEST_F(AssociationEditorTest, CancelTakesOneEntryAndCancelTableTakesAll) {
  AssociationEditor e(file());
  ASSERT_TRUE(e.save("News", "Title", {AssociationEditor::Choice::Category, t("新闻"), t("标题"), {}, {}}, {}));
  ASSERT_TRUE(e.save("News", "Title", {AssociationEditor::Choice::Constant, {}, {}, "c", {}}, {}));
  ASSERT_TRUE(e.save("News", "Kind", {AssociationEditor::Choice::Script, {}, {}, {}, "s"}, {{t("类别"), "x", "1"}}));
  EXPECT_TRUE(e.cancel("News", "Title"));
  EXPECT_EQ(e.associationText("News", "Title"), "<c>");
  EXPECT_EQ(e.associatedCount("News", {"Title", "Kind", "Other"}), 2);

  ASSERT_TRUE(e.save("News", "Title", {AssociationEditor::Choice::Category, t("新闻"), t("标题"), {}, {}}, {}));
  EXPECT_EQ(e.cancelTable("News", {"Title", "Kind", "Other"}), 2);
  EXPECT_EQ(e.associatedCount("News", {"Title", "Kind", "Other"}), 0);
  EXPECT_TRUE(e.catalogOf("News").isEmpty());
  EXPECT_TRUE(e.storedRules("News", "Kind").isEmpty());
}

// The builder's string is read back by the connection-string layer as the builder meant it,
// also with separators and quotes in the values.
TEST(ConnectionDraftTest, StringsRoundTripThroughTheConnectionLayer) {
  ConnectionDraft pg;
  pg.driver = ConnectionDraft::PostgreSQL;
  pg.host = "127.0.0.1";
  pg.port = 55432;
  pg.database = "site";
  pg.user = "web";
  pg.password = "p;w\"d'x";
  const QString text = pg.connectionString();
  const auto parsed = ConnectionString::parse(text);
  ASSERT_TRUE(parsed.has_value()) << text.toStdString();
  EXPECT_EQ(parsed->driver, "QPSQL");
  EXPECT_EQ(parsed->password, pg.password);
  EXPECT_EQ(parsed->port, 55432);
  EXPECT_EQ(ConnectionDraft::fromConnectionString(text), pg);
  EXPECT_FALSE(ConnectionString::masked(text).contains("p;w"));

  ConnectionDraft lite;
  lite.file = "/data/my site;1.db";
  EXPECT_EQ(ConnectionDraft::fromConnectionString(lite.connectionString()), lite);
  EXPECT_EQ(ConnectionString::parse(lite.connectionString())->databaseName, lite.file);

  ConnectionDraft empty;
  EXPECT_TRUE(empty.connectionString().isEmpty());
  EXPECT_FALSE(empty.missingPart().isEmpty());
}

// A connection that cannot be reached is listed as such between the others, which keep their tables.
TEST(ConnectionTreeDataTest, FailedConnectionLeavesTheOthers) {
  QTemporaryDir install;
  TargetDatabases targets;
  const QString a = targets.sqlite("a.db", {"create table T1(x int)"});
  const QString c = targets.sqlite("c.db", {"create table T3(x int)", "create table T4(x int)"});
  MapdeskConnections list(install.path());
  for (const char* n : {"A", "B", "C"})
    ASSERT_EQ(list.create(n), MapdeskConnections::CreateResult::Created);
  ASSERT_TRUE(list.writeConnectionString("A", TargetDatabases::sqliteConnection(a)));
  ASSERT_TRUE(list.writeConnectionString("C", TargetDatabases::sqliteConnection(c)));
  const ConnectionTreeData data = ConnectionTreeData::build(list);
  ASSERT_EQ(data.connections.size(), 3);
  EXPECT_EQ(data.connections[0].tables, QStringList({"T1"}));
  EXPECT_FALSE(data.connections[1].reachable);
  EXPECT_FALSE(data.connections[1].error.isEmpty());
  EXPECT_EQ(data.connections[2].tables, QStringList({"T3", "T4"}));
}
