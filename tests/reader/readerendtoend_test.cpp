// The reader and the agent together, as a user meets them: the reader starts the agent of its
// install tree, "接收所有信息" makes the agent collect the sample site (served on 127.0.0.1),
// the records show in the reader, "所有信息入库" copies them into the user's database, and
// closing the reader closes the agent.
#include "platform/closechannel.h"
#include "platform/connectionstring.h"
#include "platform/instancelock.h"
#include "reader/main/umain.h"
#include "shared/connectionlist.h"
#include "shared/profilefile.h"
#include "shared/writeini.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"
#include "tests/store/storeprobe.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString u8(const char* s) {
  return QString::fromUtf8(s);
}

class ReaderWithAgentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
    ASSERT_TRUE(m_runtime.isValid());
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    ASSERT_TRUE(QDir().mkpath(m_install.path(QStringLiteral("bin"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORN_AGENT_PROGRAM), m_install.path(QStringLiteral("bin/Agent"))));
    serveSampleSite();
    // Nothing is collected before the user asks, and no sound plays.
    ProfileFile settings(m_install.path(QStringLiteral("Configuration/AcceptAndInsert.ini")));
    ASSERT_TRUE(settings.writeBool(QStringLiteral("AcceptInsert"), QStringLiteral("WhenCreate"), false));
    ASSERT_TRUE(settings.writeBool(QStringLiteral("AcceptInsert"), QStringLiteral("Sound"), false));
    addTargetDatabase();
  }
  void TearDown() override {
    m_window.reset();
    // An agent a failed test left behind.
    (void)CloseChannel::requestClose(QStringLiteral("Vorn设置"), 5000);
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
  }

  // The sample site of the install tree, from a server on 127.0.0.1 instead of its files.
  void serveSampleSite() {
    ASSERT_TRUE(m_site.isListening());
    const QString root = m_install.path(QStringLiteral("Sample/news"));
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QString suffix = QFileInfo(file).suffix().toLower();
      const QByteArray type = suffix == u"htm" ? "text/html" : suffix == u"gif" ? "image/gif" : "image/jpeg";
      m_site.setPage(QStringLiteral("/Sample/news/") + QDir(root).relativeFilePath(file), readFileBytes(file), type);
    }
    const QString sites = m_install.path(QStringLiteral("Configuration/ThreadWebs.ini"));
    QByteArray text = readFileBytes(sites);
    // The sample sites name files of the install folder ("file:Sample/..."); the server
    // answers the same paths.
    const QByteArray local = "url=file:";
    ASSERT_TRUE(text.contains(local));
    text.replace(local, "url=" + m_site.url(QString()).toUtf8() + '/');
    writeFileBytes(sites, text);
  }

  // The user's database: a SQLite file whose table News takes each record's title.
  void addTargetDatabase() {
    m_target = m_targetDir.filePath(QStringLiteral("site.db"));
    {
      QString error;
      QSqlDatabase db = ConnectionString::open(QStringLiteral("Provider=SQLite;Data Source=") + m_target,
                                               QStringLiteral("e2e-target"), &error);
      ASSERT_TRUE(db.isOpen()) << error.toStdString();
      ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("create table News (title text)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e-target"));
    ConnectionList list(m_install.path(QStringLiteral("Datacon")));
    ASSERT_TRUE(list.add(u8("网站")));
    TWriteIni w(list.associationFile(u8("网站")));
    ASSERT_TRUE(w.createConnection(QStringLiteral("Provider=SQLite;Data Source=") + m_target));
    w.setTable(QStringLiteral("News"));
    w.setField(QStringLiteral("title"));
    w.setKind(TWriteIni::Category);
    w.setCatalog(u8("示例"));
    w.setValue(u8("标题"));
    ASSERT_TRUE(w.SaveAssociation());
  }

  int targetRows() {
    int n = -1;
    {
      QSqlDatabase db = ConnectionString::open(QStringLiteral("Provider=SQLite;Data Source=") + m_target,
                                               QStringLiteral("e2e-count"));
      QSqlQuery q(db);
      if (q.exec(QStringLiteral("select count(*) from News")) && q.next()) n = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e-count"));
    return n;
  }
  QVariantList states() {
    StoreProbe store(m_install.path(QStringLiteral("tremcollection.dat")));
    return store.column(QStringLiteral("select distinct state from 示例"));
  }
  static bool agentRuns() {
    InstanceLock lock(QStringLiteral("Halvaring-VornAgent"));
    return lock.tryLock() != InstanceLock::Result::Acquired;
  }

  TestInstall m_install;
  QTemporaryDir m_runtime;
  QTemporaryDir m_targetDir;
  QByteArray m_oldRuntime;
  LoopbackServer m_site;
  QString m_target;
  std::unique_ptr<TFrmMain> m_window;
};

TEST_F(ReaderWithAgentTest, CollectShowTransferAndCloseTogether) {
  m_window = std::make_unique<TFrmMain>(m_install.dir());
  m_window->resize(1280, 860);
  m_window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  // The agent started with the window listens for its close request once it is ready.
  ASSERT_TRUE(
      QTest::qWaitFor([] { return QFileInfo::exists(CloseChannel::serverPath(QStringLiteral("Vorn设置"))); }, 30000));
  ASSERT_TRUE(agentRuns());

  // The user looks at the sample's sub-category before anything is collected: it is empty.
  auto* tree = m_window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
  QTreeWidgetItem* domestic = tree->topLevelItem(0)->child(1)->child(0);
  ASSERT_EQ(domestic->text(0), u8("国内新闻"));
  auto clickDomestic = [&] {
    tree->scrollToItem(domestic);
    tree->doItemsLayout();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(domestic).center());
  };
  clickDomestic();
  auto* list = m_window->findChild<QTreeView*>(QStringLiteral("ListView1"));
  ASSERT_EQ(list->model()->rowCount(), 0);
  auto listedTitles = [&] {
    QStringList listed;
    for (int r = 0; r < list->model()->rowCount(); ++r)
      listed << list->model()->index(r, 2).data().toString();
    std::sort(listed.begin(), listed.end());
    return listed;
  };
  auto* runResult = m_window->findChild<QLabel*>(QStringLiteral("StatusPanel4"));
  ASSERT_NE(runResult, nullptr);
  EXPECT_TRUE(runResult->text().isEmpty());

  auto* get = m_window->findChild<QToolButton*>(QStringLiteral("tbnNew"));
  get->click();
  StoreProbe store(m_install.path(QStringLiteral("tremcollection.dat")));
  const QString ranges = m_install.path(QStringLiteral("Datacon/_InsertRecords.qdt"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ProfileFile(ranges).readSection(u8("示例")).isEmpty(); }, 60000));
  EXPECT_GT(m_site.hits(QStringLiteral("/Sample/news/guonei.htm")), 0) << "collected from the server";
  const QVariantList collected =
      store.column(QStringLiteral("select title from 示例 where type = ?"), {u8("国内新闻")});
  ASSERT_FALSE(collected.isEmpty());
  QStringList stored;
  for (const QVariant& v : collected)
    stored << v.toString();
  std::sort(stored.begin(), stored.end());
  const int all = store.column(QStringLiteral("select count(*) from 示例")).value(0).toInt();

  // The end of the collection is told: the status bar says what came in and the open
  // sub-category lists the new records without another click.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !runResult->text().isEmpty(); }, 60000));
  EXPECT_EQ(runResult->text(), u8("接收完成：%1 条").arg(all));
  EXPECT_EQ(listedTitles(), stored);
  EXPECT_TRUE(QTest::qWaitFor([&] { return domestic->data(0, Qt::UserRole + 1).toInt() == stored.size(); }, 5000))
      << "unread number " << domestic->data(0, Qt::UserRole + 1).toInt();
  QDir().mkpath(QStringLiteral("/tmp/nu-reader"));
  m_window->grab().save(QStringLiteral("/tmp/nu-reader/reader-after-collect.png"));

  // The user clicks the sub-category: the collected records are listed.
  clickDomestic();
  EXPECT_EQ(listedTitles(), stored);

  // Everything goes into the user's database; once the transfer has ended the "未入库" list
  // is empty at once and the status bar gives the number copied.
  m_window->Command(QStringLiteral("S3"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return targetRows() == all; }, 60000)) << targetRows() << " of " << all;
  EXPECT_TRUE(QTest::qWaitFor([&] { return states() == QVariantList{u8("已入库")}; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return runResult->text().startsWith(u8("入库")); }, 20000))
      << runResult->text().toStdString();
  EXPECT_EQ(runResult->text(), u8("入库完成：%1 条").arg(all));
  EXPECT_EQ(list->model()->rowCount(), 0) << "the transferred rows left the list";
  EXPECT_TRUE(QTest::qWaitFor([&] { return domestic->data(0, Qt::UserRole + 1).toInt() == 0; }, 5000));
  m_window->grab().save(QStringLiteral("/tmp/nu-reader/reader-after-transfer.png"));

  // Closing the reader closes the agent.
  QTest::qWait(500); // the transfer's window goes away first
  m_window->close();
  EXPECT_TRUE(QTest::qWaitFor([] { return !agentRuns(); }, 20000));
}

} // namespace
