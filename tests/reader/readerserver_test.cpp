// The reader's window on a store on a server that others change, and that goes away.
#include "platform/connectionstring.h"
#include "reader/core/storewatch.h"
#include "reader/views/catalogtreeview.h"
#include "shared/installpaths.h"
#include "shared/storesettings.h"
#include "tests/reader/readerwindowfixture.h"
#include "tests/reader/tcpproxy.h"
#include "tests/store/storebackend.h"

#include <QDir>
#include <QSignalSpy>
#include <QStatusBar>

namespace {

const QStringList kTables = {kNews, kSports};

class ReaderOnServer : public ReaderWindowTest {
protected:
  void SetUp() override {
    if (!StoreBackend::onServer()) GTEST_SKIP() << "a store file has no server to follow or to lose";
    ReaderWindowTest::SetUp();
    RecordStore upkeep(m_fx.store());
    ASSERT_TRUE(upkeep.buildUpkeep(kTables)) << upkeep.lastError().toStdString();
    m_fx.add({row(t("A"), t("2026-03-01 10:03:00")), row(t("B"), t("2026-03-01 10:02:00")),
              row(t("C"), t("2026-03-01 10:01:00"))});
  }

  void openListening() {
    open();
    m_window->Watch()->setCheckInterval(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->Watch()->isListening(); }, 10000));
  }

  QTreeWidgetItem* node(const QString& catalog, const QString& sub) const {
    for (QTreeWidgetItem* c : tree()->findItems(catalog, Qt::MatchExactly | Qt::MatchRecursive))
      for (int i = 0; i < c->childCount(); ++i)
        if (c->child(i)->text(0) == sub) return c->child(i);
    return nullptr;
  }
  int unreadNumber(const QString& catalog, const QString& sub) const {
    QTreeWidgetItem* n = node(catalog, sub);
    return n ? n->data(0, CatalogTreeView::UnreadCountRole).toInt() : -1;
  }
  int selectedRow() const {
    const QModelIndexList rows = list()->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
  }
};

// Another reader or an agent deletes, adds and marks rows: the list, its count and the tree's
// numbers follow without a click, and no box opens, also when the row shown went.
TEST_F(ReaderOnServer, ListFollowsChangesMadeElsewhere) {
  openListening();
  clickNode(kNews + t("/国内新闻"));
  ASSERT_EQ(titles(), QStringList({"A", "B", "C"}));
  clickRow(1);
  ASSERT_EQ(label("StaticText2"), t("标题：B"));
  DialogAnswer boxes(DialogAnswer::button(QMessageBox::Ok));

  // The row shown is deleted elsewhere: it leaves, and the row in its place is shown.
  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title = 'B'")));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return titles() == QStringList({"A", "C"});
      },
      10000))
      << titles().join(u',').toStdString();
  EXPECT_EQ(selectedRow(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return label("StaticText2") == t("标题：C"); }, 5000));

  // A new row joins above, the selection stays with its row; a read mark shows in the count.
  m_fx.add(row(t("N"), t("2026-03-01 10:09:00")));
  ASSERT_TRUE(m_fx.probe().exec(t("update 新闻 set ifread = 1 where title = 'A'")));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return titles() == QStringList({"N", "A", "C"});
      },
      10000))
      << titles().join(u',').toStdString();
  EXPECT_EQ(selectedRow(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return countText() == t("3条记录,1条已读"); }, 10000)) << countText().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return unreadNumber(kNews, t("国内新闻")) == 2; }, 10000));

  // The last rows go: the page goes with them.
  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title in ('N', 'A', 'C')")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles().isEmpty(); }, 10000));
  EXPECT_EQ(label("StaticText2"), t("标题："));
  EXPECT_TRUE(QTest::qWaitFor([&] { return countText() == t("0条记录,0条已读"); }, 10000));
  EXPECT_EQ(boxes.seen(), 0) << boxes.text().toStdString();
}

// The server goes away (through a door the test shuts) and comes back: the reader says so once
// in its status bar, opens no box, keeps its rows, never shows the password, and once the
// server answers again it shows what changed meanwhile.
TEST_F(ReaderOnServer, UnreachableStoreIsShownOnceAndRecovers) {
  const auto parts = ConnectionString::parse(m_fx.store());
  ASSERT_TRUE(parts);
  TcpProxy door(quint16(parts->port));
  ASSERT_NE(door.port(), 0);
  const QString secret = QStringLiteral("pw-not-to-be-shown-7731");
  QString location = m_fx.store();
  location.replace(QStringLiteral(";Port=%1;").arg(parts->port), QStringLiteral(";Port=%1;").arg(door.port()));
  ASSERT_NE(location, m_fx.store());
  StoreSettings(InstallPaths(m_fx.dir())).setConnection(location + QStringLiteral(";Password=") + secret);

  openListening();
  QSignalSpy said(m_window->Watch(), &StoreWatch::unreachable);
  clickNode(kNews + t("/国内新闻"));
  ASSERT_EQ(titles(), QStringList({"A", "B", "C"}));
  DialogAnswer boxes(DialogAnswer::button(QMessageBox::Ok));

  door.shut();
  // Statements meet the gone server: a row shown, the node listed again, the counts taken.
  clickRow(1);
  clickNode(kNews + t("/国内新闻"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->StoreUnreachable(); }, 10000));
  clickRow(0);
  m_window->Command(QStringLiteral("N23"))->trigger(); // a read mark
  QTest::qWait(1500);
  EXPECT_EQ(said.count(), 1);
  EXPECT_EQ(boxes.seen(), 0) << boxes.text().toStdString();
  EXPECT_EQ(titles(), QStringList({"A", "B", "C"}));
  auto* state = m_window->findChild<QLabel*>(QStringLiteral("StatusPanel5"));
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->isVisible());
  EXPECT_FALSE(state->text().isEmpty());
  for (const QWidget* w : m_window->findChildren<QWidget*>()) {
    EXPECT_FALSE(w->toolTip().contains(secret)) << w->objectName().toStdString();
    if (auto* l = qobject_cast<const QLabel*>(w)) {
      EXPECT_FALSE(l->text().contains(secret));
    }
  }
  EXPECT_FALSE(said.first().first().toString().contains(secret));
  EXPECT_FALSE(m_window->statusBar()->currentMessage().contains(secret));
  QDir().mkpath(QStringLiteral(VORN_SCREENSHOT_DIR));
  EXPECT_TRUE(m_window->grab().save(QStringLiteral(VORN_SCREENSHOT_DIR "/reader_store_unreachable.png")));

  // Meanwhile another desktop changes the store; then the server answers again.
  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title = 'C'")));
  m_fx.add(row(t("N"), t("2026-03-01 10:09:00")));
  ASSERT_TRUE(door.reopen());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->StoreUnreachable(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return titles() == QStringList({"N", "A", "B"});
      },
      10000))
      << titles().join(u',').toStdString();
  EXPECT_FALSE(state->isVisible());
  // Changes are followed again.
  ASSERT_TRUE(m_fx.probe().exec(t("delete from 新闻 where title = 'N'")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return titles() == QStringList({"A", "B"});
      },
      10000))
      << titles().join(u',').toStdString();
  EXPECT_EQ(said.count(), 1);
  EXPECT_EQ(boxes.seen(), 0) << boxes.text().toStdString();
}

} // namespace
