#include "platform/atomtable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each test gets its own folder for the table and points the runtime folder into a
// temporary folder, so no test touches the user's real table.
class AtomTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_oldXdg = qgetenv("XDG_RUNTIME_DIR");
    m_hadXdg = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
  }
  void TearDown() override {
    if (m_hadXdg)
      qputenv("XDG_RUNTIME_DIR", m_oldXdg);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }

  QTemporaryDir m_dir;
  QByteArray m_oldXdg;
  bool m_hadXdg = false;
};

TEST_F(AtomTableTest, CountsEachNameWithoutRegardToCase) {
  AtomTable table(m_dir.path());
  ASSERT_TRUE(table.isOpen()) << table.lastError().toStdString();

  enum class Op { Add, Take, Remove, Contains };
  struct Step {
    Op op;
    QString name;
    int result;    // the count after Add; 1/0 for the answer of Take and Contains
    QString probe; // the name whose count is checked after the step
    int probeRefs;
  };
  const Step steps[] = {
      {Op::Add, "全部资源Get", 1, "全部资源Get", 1},    {Op::Add, "全部资源get", 2, "全部资源GET", 2},
      {Op::Add, "全部资源GET", 3, "全部资源Get", 3},    {Op::Contains, "全部资源gET", 1, "全部资源Get", 3},
      {Op::Add, "新闻Get", 1, "全部资源Get", 3},        {Op::Contains, "新闻", 0, "新闻Get", 1},
      {Op::Contains, "新闻Get ", 0, "新闻Get", 1},      {Op::Contains, "新聞Get", 0, "新闻Get", 1},
      {Op::Contains, "新闻Into", 0, "新闻Into", 0},     {Op::Take, "全部资源get", 1, "全部资源Get", 2},
      {Op::Remove, "全部资源Get", 1, "全部资源Get", 1}, {Op::Take, "全部资源GET", 1, "全部资源Get", 0},
      {Op::Contains, "全部资源Get", 0, "新闻Get", 1},   {Op::Take, "全部资源Get", 0, "全部资源Get", 0},
      {Op::Remove, "全部资源Get", 1, "新闻Get", 1},     {Op::Add, "n18click", 1, "N18Click", 1},
      {Op::Take, "N18CLICK", 1, "n18click", 0},         {Op::Take, "新闻GET", 1, "新闻Get", 0},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << i++ << " on " << s.name.toStdString());
    switch (s.op) {
    case Op::Add:
      EXPECT_EQ(table.add(s.name), std::optional<int>(s.result));
      break;
    case Op::Take:
      EXPECT_EQ(table.take(s.name), s.result == 1);
      break;
    case Op::Remove:
      EXPECT_EQ(table.remove(s.name), s.result == 1);
      break;
    case Op::Contains:
      EXPECT_EQ(table.contains(s.name), s.result == 1);
      break;
    }
    EXPECT_TRUE(table.lastError().isEmpty()) << table.lastError().toStdString();
    EXPECT_EQ(table.refs(s.probe), std::optional<int>(s.probeRefs));
  }
}

TEST_F(AtomTableTest, NamesListsEachWaitingNameOnceOldestFirst) {
  AtomTable table(m_dir.path());
  ASSERT_TRUE(table.isOpen()) << table.lastError().toStdString();
  EXPECT_TRUE(table.names().isEmpty());
  ASSERT_TRUE(table.add("新闻Get"));
  ASSERT_TRUE(table.add("Config"));
  ASSERT_TRUE(table.add("新闻GET"));
  EXPECT_EQ(table.names(), (QStringList{"新闻Get", "Config"})) << "a name counted twice is one row, as first posted";
  ASSERT_TRUE(table.take("新闻get"));
  ASSERT_TRUE(table.take("新闻get"));
  EXPECT_EQ(table.names(), QStringList{"Config"});
  EXPECT_TRUE(table.lastError().isEmpty());
}

TEST_F(AtomTableTest, EmptyNameIsRefused) {
  AtomTable table(m_dir.path());
  ASSERT_TRUE(table.isOpen());
  EXPECT_EQ(table.add(QString()), std::nullopt);
  EXPECT_FALSE(table.lastError().isEmpty());
  EXPECT_FALSE(table.take(QString()));
  EXPECT_FALSE(table.lastError().isEmpty());
  EXPECT_FALSE(table.remove(QString()));
  EXPECT_EQ(table.refs(QString()), std::nullopt);
  // The table works on after a refusal.
  EXPECT_EQ(table.add("Config"), std::optional<int>(1));
  EXPECT_TRUE(table.lastError().isEmpty());
}

TEST_F(AtomTableTest, TableOutlivesTheObjectAndIsSharedInTheRuntimeFolder) {
  {
    AtomTable first; // the runtime folder: $XDG_RUNTIME_DIR/vorn
    ASSERT_TRUE(first.isOpen()) << first.lastError().toStdString();
    EXPECT_EQ(first.filePath(), m_dir.path() + "/vorn/atoms.sqlite");
    EXPECT_EQ(first.add("Config"), std::optional<int>(1));
    EXPECT_EQ(first.add("ViewHistory"), std::optional<int>(1));

    // A second object at the same time has its own connection and sees the first's atoms at once.
    AtomTable second(m_dir.path() + "/vorn");
    ASSERT_TRUE(second.isOpen());
    EXPECT_EQ(second.add("config"), std::optional<int>(2));
    EXPECT_TRUE(first.take("ViewHistory"));
    EXPECT_FALSE(second.contains("ViewHistory"));
  }
  AtomTable later;
  ASSERT_TRUE(later.isOpen());
  EXPECT_EQ(later.refs("CONFIG"), std::optional<int>(2));
  EXPECT_FALSE(later.contains("ViewHistory"));
}

TEST_F(AtomTableTest, ConcurrentProcessesLoseNoCount) {
  constexpr int processes = 8;
  constexpr int times = 40;
  const QString name = QStringLiteral("全部资源Into");
  // Every process opens the file for the first time at once, too.
  auto runAll = [&](const QString& op, int count, int each) {
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < count; ++i) {
      auto p = std::make_unique<QProcess>();
      p->start(QStringLiteral(VORN_ATOMPOSTER), {m_dir.path(), op, name, QString::number(each)});
      running.push_back(std::move(p));
    }
    for (auto& p : running) {
      ASSERT_TRUE(p->waitForFinished(60000));
      EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
  };
  runAll(QStringLiteral("add"), processes, times);
  AtomTable table(m_dir.path());
  ASSERT_TRUE(table.isOpen());
  EXPECT_EQ(table.refs(name), std::optional<int>(processes * times));

  // Takes from several processes at once find exactly as many counts as were added: none is
  // taken twice (each take would then find one fewer) and none is left over.
  runAll(QStringLiteral("take"), processes / 2, 2 * times);
  EXPECT_EQ(table.refs(name), std::optional<int>(0));
  EXPECT_FALSE(table.take(name));
}

TEST_F(AtomTableTest, UnusableFolderOrFileGivesAClearError) {
  // A regular file where a folder should be makes the folder impossible even for root.
  const QString file = m_dir.filePath("plain");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a folder");
  }
  const QString asFolder = m_dir.filePath("tablefolder");
  ASSERT_TRUE(QDir().mkpath(asFolder + "/atoms.sqlite"));
  const QString garbled = m_dir.filePath("garbled");
  ASSERT_TRUE(QDir().mkpath(garbled));
  {
    QFile f(garbled + "/atoms.sqlite");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
  }

  struct Case {
    const char* what;
    QString runtime; // XDG_RUNTIME_DIR for the table of the runtime folder, or empty
    QString folder;  // the folder given explicitly, or empty
    QString named;   // what the error must name
  };
  const Case cases[] = {
      {"runtime folder under a file", file, {}, file + "/vorn"},
      {"explicit folder under a file", {}, file + "/vorn", file + "/vorn"},
      {"table file is a folder", {}, asFolder, asFolder + "/atoms.sqlite"},
      {"table file is no database", {}, garbled, garbled + "/atoms.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
    const auto made = c.folder.isEmpty() ? std::make_unique<AtomTable>() : std::make_unique<AtomTable>(c.folder);
    AtomTable& table = *made;
    EXPECT_FALSE(table.isOpen());
    EXPECT_TRUE(table.lastError().contains(c.named)) << table.lastError().toStdString();
    // Every operation fails and keeps saying why.
    EXPECT_EQ(table.add("Config"), std::nullopt);
    EXPECT_FALSE(table.take("Config"));
    EXPECT_FALSE(table.remove("Config"));
    EXPECT_TRUE(table.lastError().contains(c.named)) << table.lastError().toStdString();
  }
  EXPECT_EQ(QFile(garbled + "/atoms.sqlite").size(), 4096) << "a foreign file is left as it was";
}

TEST_F(AtomTableTest, ScriptPostsWithTheSqliteTool) {
  const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (sqlite3.isEmpty()) GTEST_SKIP() << "sqlite3 is not installed";
  AtomTable table(m_dir.path());
  ASSERT_TRUE(table.isOpen());
  ASSERT_EQ(table.add("ViewErrLog"), std::optional<int>(1));

  auto script = [&](const QString& sql) {
    QProcess p;
    p.start(sqlite3, {table.filePath(), sql});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  const QString post =
      QStringLiteral("INSERT INTO atoms(name, refs) VALUES('%1', 1) ON CONFLICT(name) DO UPDATE SET refs = refs + 1;");
  script(post.arg("viewerrlog"));
  script(post.arg("新闻Get"));
  script(post.arg("新闻get"));
  EXPECT_EQ(table.refs("VIEWERRLOG"), std::optional<int>(2));
  EXPECT_TRUE(table.take("新闻GET"));
  EXPECT_TRUE(table.take("新闻Get"));
  EXPECT_FALSE(table.take("新闻Get"));

  // And a script reads what the table wrote, under the name first posted.
  EXPECT_EQ(script("SELECT name || '=' || refs FROM atoms ORDER BY name;"), "ViewErrLog=2");
}

} // namespace
