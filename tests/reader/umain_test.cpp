/*
 * Drives the reader's main window through its widgets: each test puts rows into the fixture's
 * store, at times rewrites Configuration/Catalog.ini in GBK, opens the window, then clicks tree
 * nodes and list rows or triggers actions found by object name, and checks the list, the header
 * labels, the page file, the web view and the store. Tree nodes are named by slash paths such as
 * 新闻/国内新闻, and DialogAnswer answers the message boxes and input dialogs a step raises, counting
 * them. The last tests start the program while its instance lock is held and build the tree from a
 * fresh install.
 */
#include "platform/instancelock.h"
#include "reader/core/recordlistmodel.h"
#include "reader/main/umain.h"
#include "shared/profilefile.h"
#include "tests/common/loopbackserver.h"
#include "tests/reader/readerfixture.h"
#include "tests/reader/readerwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Two top-level nodes: the root, holding the catalogs and then the user folders, and the trash. 新闻
// holds three sub-categories, and at start the first tab is selected.
TEST_F(ReaderWindowTest, TreeShowsCatalogsFoldersAndTrash) {
  open();
  ASSERT_EQ(tree()->topLevelItemCount(), 2);
  QTreeWidgetItem* root = tree()->topLevelItem(0);
  EXPECT_EQ(root->text(0), t("Vorn资讯"));
  QStringList children;
  for (int i = 0; i < root->childCount(); ++i)
    children << root->child(i)->text(0);
  EXPECT_EQ(children, (QStringList{kNews, kSports, t("收藏"), t("存档")}));
  EXPECT_EQ(root->child(0)->childCount(), 3);
  EXPECT_EQ(tree()->topLevelItem(1)->text(0), t("垃圾箱"));
  EXPECT_EQ(m_window->windowTitle(), t("Vorn Professional"));
  EXPECT_EQ(captions(), (QStringList{t("！"), t("类别"), t("标题"), t("发表时间"), t("接收时间")}));
  EXPECT_EQ(tabs()->tabText(tabs()->currentIndex()), t("未入库"));
}

// The replacement adds five catalogs after 体育, seven in all; node pictures follow a catalog's
// position, not its name: the fifth catalog shows the folder picture, the fourth a different one,
// the sixth the trash picture and the seventh none.
TEST_F(ReaderWindowTest, FifthCatalogTakesTheFolderPicture) {
  QString ini = ReaderFixture::kCatalogIni;
  ini.replace(t("体育=体育\r\n"), t("体育=体育\r\n三=三\r\n四=四\r\n五=五\r\n六=六\r\n七=七\r\n"));
  writeFileBytes(m_fx.path(QStringLiteral("Configuration/Catalog.ini")), gbk(ini));
  open();
  QTreeWidgetItem* root = tree()->topLevelItem(0);
  // Indexes 0 to 6 are the seven catalogs, so the first user folder sits at index 7.
  QTreeWidgetItem* folder = root->child(7); // the first user folder, after seven catalogs
  ASSERT_EQ(folder->text(0), t("收藏"));
  const QImage folderPicture = folder->icon(0).pixmap(16).toImage();
  EXPECT_EQ(root->child(4)->icon(0).pixmap(16).toImage(), folderPicture);
  EXPECT_NE(root->child(3)->icon(0).pixmap(16).toImage(), folderPicture);
  EXPECT_EQ(root->child(5)->icon(0).pixmap(16).toImage(),
            tree()->topLevelItem(1)->icon(0).pixmap(16).toImage()); // the sixth: the trash picture
  EXPECT_TRUE(root->child(6)->icon(0).isNull());
}

// Removing both catalog lines leaves none; the window says so in a message box, answered Ok, and
// the root then gets no child at all, not even the user folders.
TEST_F(ReaderWindowTest, WithoutCatalogsTheTreeHoldsTheRootAlone) {
  QString ini = ReaderFixture::kCatalogIni;
  ini.replace(t("新闻=新闻\r\n体育=体育\r\n"), QString());
  writeFileBytes(m_fx.path(QStringLiteral("Configuration/Catalog.ini")), gbk(ini));
  DialogAnswer ok(DialogAnswer::button(QMessageBox::Ok));
  open();
  EXPECT_EQ(ok.text(), t("当前类别为空,请联系HalvaringInfo，获得技术支持！"));
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 0);
}

TEST_F(ReaderWindowTest, CatalogClickListsNothingAndSubCategoryListsFromItsOwnTable) {
  m_fx.add(row(t("早的"), t("2026-03-01 08:00:00")));
  m_fx.add(row(t("晚的"), t("2026-03-02 08:00:00")));
  FixtureRow inFolder = row(t("在文件夹里"));
  inFolder.folder = t("收藏");
  m_fx.add(inFolder);
  FixtureRow sports = row(t("球赛"));
  sports.table = kSports;
  sports.type = t("足球");
  m_fx.add(sports);
  open();

  // A catalog node lists nothing; the sub-category lists its rows newest first by gettime, and the
  // record placed in a folder is not among them.
  clickNode(kNews);
  EXPECT_TRUE(titles().isEmpty());
  clickNode(t("新闻/国内新闻"));
  EXPECT_EQ(titles(), (QStringList{t("晚的"), t("早的")}));
  EXPECT_EQ(captions(), (QStringList{t("！"), t("子类别"), t("标题"), t("发表时间"), t("接收时间")}));
  EXPECT_EQ(countText(), t("2条记录,0条已读"));
  // Clicking the other catalog changes CurrentTable to 体育 while the list stays as it was.
  clickNode(kSports);
  EXPECT_EQ(titles(), (QStringList{t("晚的"), t("早的")})) << "a catalog keeps the list";
  EXPECT_EQ(m_window->CurrentTable(), kSports);
  // The sub-category of the other catalog reads its own table, not the one clicked last.
  clickNode(t("新闻/国际新闻"));
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(countText(), t("0条记录,0条已读"));
  clickNode(t("体育/足球"));
  EXPECT_EQ(titles(), QStringList{t("球赛")});
  // Column 3 of a sub-category view is the publish date, written without leading zeros.
  EXPECT_EQ(column(3), QStringList{QStringLiteral("2026/3/1")});
}

// Tab 0 lists 未入库 rows and tab 1 已入库 rows; the trash lists 删除 rows whatever tab is chosen.
TEST_F(ReaderWindowTest, TabsSelectTheStateButNotInTheTrash) {
  m_fx.add(row(t("未入库的")));
  FixtureRow done = row(t("已入库的"));
  done.state = t("已入库");
  done.ifread = true;
  m_fx.add(done);
  FixtureRow gone = row(t("删除的"));
  gone.state = t("删除");
  m_fx.add(gone);
  open();
  clickNode(t("新闻/国内新闻"));
  EXPECT_EQ(titles(), QStringList{t("未入库的")});
  tabs()->setCurrentIndex(1);
  EXPECT_EQ(titles(), QStringList{t("已入库的")});
  EXPECT_EQ(countText(), t("1条记录,1条已读"));
  clickNode(t("垃圾箱"));
  EXPECT_EQ(titles(), QStringList{t("删除的")});
  tabs()->setCurrentIndex(0);
  EXPECT_EQ(titles(), QStringList{t("删除的")});
}

TEST_F(ReaderWindowTest, FolderAndTrashListBothTablesAndEachRowUsesItsOwnTable) {
  FixtureRow a = row(t("新闻文件夹"), t("2026-03-01 10:00:00"));
  a.folder = t("收藏");
  a.content = t("<p>新闻的正文</p>");
  m_fx.add(a);
  FixtureRow b = row(t("体育文件夹"), t("2026-03-02 10:00:00"));
  b.table = kSports;
  b.type = t("足球");
  b.folder = t("收藏");
  b.content = t("<p>体育的正文</p>");
  m_fx.add(b);
  open();
  // A folder view spans both tables and sorts newest first across them; its column 3 shows each
  // row's catalog in place of the publish date.
  clickNode(t("收藏"));
  EXPECT_EQ(titles(), (QStringList{t("体育文件夹"), t("新闻文件夹")}));
  EXPECT_EQ(column(3), (QStringList{kSports, kNews}));
  EXPECT_EQ(captions(), (QStringList{t("！"), t("子类别"), t("标题"), t("类别"), t("接收时间")}));

  clickRow(0);
  EXPECT_EQ(m_window->CurrentTable(), kSports);
  EXPECT_TRUE(m_window->PageLines().join(u'\n').contains(t("体育的正文")));
  // The header names the record's catalog before its sub-category.
  EXPECT_EQ(label("StaticText1"), t("类别：体育->足球"));
  EXPECT_EQ(label("StaticText2"), t("标题：体育文件夹"));

  // Read marks, delete and restore act on each row's own table.
  action("N43")->trigger();
  // N43 marked the 体育 record read in its own table; m_fx.column gives the named column of every
  // record with that title.
  EXPECT_EQ(m_fx.column(kSports, t("体育文件夹"), QStringLiteral("ifread")), QVariantList{1});
  clickRow(1);
  EXPECT_TRUE(label("StaticText1").startsWith(t("类别：新闻->"))) << label("StaticText1").toStdString();
  // N58 in a folder view moves the record to the trash by its state but leaves its folder value,
  // so it no longer lists here.
  action("N58")->trigger();
  EXPECT_EQ(m_fx.column(kNews, t("新闻文件夹"), QStringLiteral("state")), QVariantList{t("删除")});
  EXPECT_EQ(m_fx.column(kNews, t("新闻文件夹"), QStringLiteral("folder")), QVariantList{t("收藏")});
  EXPECT_EQ(titles(), QStringList{t("体育文件夹")});
  clickRow(0);
  EXPECT_TRUE(action("N76")->isVisible());
  // Here N76 clears the record's folder, taking it out of the folder view; in a sub-category view
  // the action is hidden.
  action("N76")->trigger();
  EXPECT_TRUE(m_fx.column(kSports, t("体育文件夹"), QStringLiteral("folder")).value(0).isNull());
  EXPECT_TRUE(titles().isEmpty());

  clickNode(t("新闻/国内新闻"));
  EXPECT_TRUE(titles().isEmpty()) << "the deleted record is in the trash, not back in its catalog";
  clickNode(t("体育/足球"));
  EXPECT_EQ(titles(), QStringList{t("体育文件夹")});
  clickRow(0);
  EXPECT_FALSE(action("N76")->isVisible());
}

TEST_F(ReaderWindowTest, PageOfTheSelectedRecordIsShownAndMarkedReadAfterTheDelay) {
  FixtureRow r = row(t("It's 标题"));
  r.content = t("<p>正文第一段</p>");
  r.himage[1] = QStringLiteral("images/logo.gif");
  r.getdate = QStringLiteral("2002-03-06");
  m_fx.add(r);
  open();
  clickNode(t("新闻/国内新闻"));
  // The UserRole of column 0 carries the read flag, 0 before the page is shown.
  EXPECT_EQ(list()->model()->index(0, 0).data(Qt::UserRole).toInt(), 0);
  clickRow(0);
  ASSERT_TRUE(waitForPage());
  // The page file is written in GBK; getdate shows as 年月日, the second picture slot adds one
  // centered image, and the content is copied with CRLF after it.
  const QString page = fromGbk(readFileBytes(m_window->PageFile()));
  EXPECT_TRUE(page.contains(t("<TITLE>It's 标题</TITLE>")));
  EXPECT_TRUE(page.contains(t("2002年03月06日")));
  EXPECT_EQ(page.count(t("<br><div align=\"center\"> <img src=")), 1);
  EXPECT_TRUE(page.contains(t("<p>正文第一段</p>\r\n")));

  // The view shows the record, without scripts.
  QString html;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // toHtml answers through a callback, so each try asks again and waits 100 ms for the
        // answer before testing it.
        browser()->page()->toHtml([&](const QString& h) { html = h; });
        QTest::qWait(100);
        return html.contains(t("正文第一段"));
      },
      15000));
  EXPECT_FALSE(browser()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));

  // After the read-mark delay the store and the list row both turn read, and Timer1 has stopped.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return m_fx.column(kNews, t("It's 标题"), QStringLiteral("ifread")) == QVariantList{1}; }, 10000));
  EXPECT_EQ(list()->model()->index(0, 0).data(Qt::UserRole).toInt(), 1);
  EXPECT_FALSE(m_window->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

  // A tree click empties the view and resets the header strip.
  clickNode(t("新闻/国内新闻"));
  EXPECT_EQ(label("StaticText1"), t("类别："));
  EXPECT_EQ(label("StaticText3"), t("回复数："));
  EXPECT_EQ(countText(), t("1条记录,1条已读"));
}

TEST_F(ReaderWindowTest, WithShowOffNoRecordIsMarkedReadByDisplay) {
  // With the first setting off the window reports a delay of 0 although 1 is passed, starts no
  // Timer1, and displaying leaves ifread at 0.
  m_fx.setReadIni(false, 1);
  m_fx.add(row(t("不标记")));
  open();
  EXPECT_EQ(m_window->ReadMarkDelay(), 0);
  clickNode(t("新闻/国内新闻"));
  clickRow(0);
  ASSERT_TRUE(waitForPage());
  EXPECT_FALSE(m_window->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
  QTest::qWait(1500); // longer than any delay the file could have asked for
  EXPECT_EQ(m_fx.column(kNews, t("不标记"), QStringLiteral("ifread")), QVariantList{0});
}

TEST_F(ReaderWindowTest, SelectionRulesDecideWhichPageShows) {
  m_fx.setReadIni(false, 1);
  m_fx.add(row(t("第三"), t("2026-03-01 08:00:00")));
  m_fx.add(row(t("第二"), t("2026-03-02 08:00:00")));
  m_fx.add(row(t("第一"), t("2026-03-03 08:00:00")));
  open();
  clickNode(t("新闻/国内新闻"));
  ASSERT_EQ(titles(), (QStringList{t("第一"), t("第二"), t("第三")}));
  // Ctrl-clicks change the selection: with two rows selected the page stays, and when one is left
  // its page shows.
  clickRow(0);
  EXPECT_TRUE(m_window->PageLines().contains(t("第一")));
  clickRow(1, Qt::ControlModifier);
  EXPECT_TRUE(m_window->PageLines().contains(t("第一"))) << "two selected rows keep the page";
  clickRow(0, Qt::ControlModifier);
  EXPECT_TRUE(m_window->PageLines().contains(t("第二"))) << "the remaining row shows";

  // N32 steps to the next row and P2 to the previous one, each showing that row's page.
  action("N32")->trigger();
  EXPECT_TRUE(m_window->PageLines().contains(t("第三")));
  action("P2")->trigger();
  EXPECT_TRUE(m_window->PageLines().contains(t("第二")));
  action("N32")->trigger();
  // Stepping past the last row leaves no row selected, yet the view keeps the page it had.
  action("N32")->trigger(); // past the last row
  EXPECT_TRUE(list()->selectionModel()->selectedRows().isEmpty());
  EXPECT_TRUE(m_window->PageLines().contains(t("第三"))) << "the view keeps the last page";

  // Above the first of two selected rows there is none: the other row does not stay selected.
  clickRow(0);
  clickRow(2, Qt::ControlModifier);
  action("P2")->trigger();
  EXPECT_TRUE(list()->selectionModel()->selectedRows().isEmpty());

  // A2 selects every row of the list.
  action("A2")->trigger();
  EXPECT_EQ(list()->selectionModel()->selectedRows().size(), 3);
}

TEST_F(ReaderWindowTest, DeleteGoesToTheTrashAndForGoodOnlyAfterTheQuestion) {
  for (const char* title : {"一", "二", "三"})
    m_fx.add(row(t(title)));
  FixtureRow doneSameTitle = row(t("一"));
  doneSameTitle.state = t("已入库");
  doneSameTitle.folder = t("存档");
  m_fx.add(doneSameTitle);
  open();
  clickNode(t("新闻/国内新闻"));
  clickRow(0); // the row commands wait for a click on a row
  action("A2")->trigger();
  // D2 on the three selected rows also reaches the 已入库 record in 存档 that shares the title 一, so
  // four records turn 删除.
  action("D2")->trigger();
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(m_fx.count(kNews, QStringLiteral("state = '删除'")), 4) << "the sub-category's records of those titles";

  clickNode(t("垃圾箱"));
  // The trash shows three rows for four records, the two titled 一 sharing one row; deleting that
  // row for good takes both out of the store.
  ASSERT_EQ(titles().size(), 3);
  clickRow(0);
  {
    DialogAnswer no(DialogAnswer::button(QMessageBox::No));
    // Answering No leaves every record in place.
    action("N58")->trigger();
    EXPECT_EQ(no.text(), t("确定要永久删除选中内容么？"));
  }
  EXPECT_EQ(titles().size(), 3);
  EXPECT_EQ(m_fx.count(kNews), 4);
  clickRow(titles().indexOf(t("一")));
  {
    DialogAnswer yes(DialogAnswer::button(QMessageBox::Yes));
    action("N58")->trigger();
    EXPECT_EQ(yes.seen(), 1);
  }
  EXPECT_EQ(titles().size(), 2);
  EXPECT_EQ(m_fx.count(kNews), 2) << "both records titled 一 leave the store";
}

TEST_F(ReaderWindowTest, RestoreFromTheTrashTakesTheSelectedTabsState) {
  FixtureRow r = row(t("回来"));
  r.state = t("删除");
  m_fx.add(r);
  open();
  // Restore sets the state of the selected tab, here tab 1, 已入库, so the record leaves the trash
  // list.
  tabs()->setCurrentIndex(1);
  clickNode(t("垃圾箱"));
  clickRow(0);
  action("N76")->trigger();
  EXPECT_EQ(m_fx.column(kNews, t("回来"), QStringLiteral("state")), QVariantList{t("已入库")});
  EXPECT_TRUE(titles().isEmpty());
}

TEST_F(ReaderWindowTest, EmptyTrashActsOnlyInTheTrashView) {
  FixtureRow a = row(t("垃圾一"));
  a.state = t("删除");
  m_fx.add(a);
  FixtureRow b = row(t("垃圾二"));
  b.table = kSports;
  b.type = t("足球");
  b.state = t("删除");
  m_fx.add(b);
  m_fx.add(row(t("留下")));
  open();
  clickNode(t("新闻/国内新闻"));
  {
    // N21 outside the trash raises no question and deletes nothing.
    DialogAnswer any(DialogAnswer::button(QMessageBox::Yes));
    action("N21")->trigger();
    EXPECT_EQ(any.seen(), 0);
  }
  EXPECT_EQ(m_fx.count(kNews) + m_fx.count(kSports), 3);

  clickNode(t("垃圾箱"));
  EXPECT_TRUE(action("N77")->isVisible());
  clickRow(0);
  ASSERT_TRUE(waitForPage());
  {
    DialogAnswer yes(DialogAnswer::button(QMessageBox::Yes));
    // N77 asks once, then removes the 删除 records of both tables, keeps the others and turns the
    // view blank.
    action("N77")->trigger();
    EXPECT_EQ(yes.text(), t("确定要永久删除垃圾箱中的内容么？"));
    EXPECT_EQ(yes.seen(), 1) << "no second question";
  }
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(m_fx.count(kNews), 1);
  EXPECT_EQ(m_fx.count(kSports), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return browser()->url().toString() == u"about:blank"; }, 5000));
}

TEST_F(ReaderWindowTest, MarkAllActsInSubCategoryViewsOnly) {
  m_fx.add(row(t("甲")));
  FixtureRow inFolder = row(t("乙"));
  inFolder.folder = t("收藏");
  m_fx.add(inFolder);
  open();
  clickNode(t("收藏"));
  // N27 in a folder view changes nothing.
  action("N27")->trigger();
  EXPECT_EQ(m_fx.column(kNews, t("乙"), QStringLiteral("ifread")), QVariantList{0});
  clickNode(t("新闻/国内新闻"));
  // In a sub-category view N27 marks every record of that sub-category read, folder records
  // included; I2 then turns 甲 unread again.
  action("N27")->trigger();
  EXPECT_EQ(list()->model()->index(0, 0).data(Qt::UserRole).toInt(), 1);
  EXPECT_EQ(m_fx.column(kNews, t("乙"), QStringLiteral("ifread")), QVariantList{1}) << "reaches records in folders";
  action("I2")->trigger();
  EXPECT_EQ(m_fx.column(kNews, t("甲"), QStringLiteral("ifread")), QVariantList{0});

  // A sub-category whose records all sit in folders lists none and still marks them.
  FixtureRow abroad = row(t("丙"));
  abroad.type = t("国际新闻");
  abroad.folder = t("存档");
  m_fx.add(abroad);
  // 丙 sits in 存档, so 国际新闻 lists nothing, yet N27 still reaches it.
  clickNode(t("新闻/国际新闻"));
  ASSERT_TRUE(titles().isEmpty());
  action("N27")->trigger();
  EXPECT_EQ(m_fx.column(kNews, t("丙"), QStringLiteral("ifread")), QVariantList{1});
}

TEST_F(ReaderWindowTest, FolderRenameAndDeleteKeepTheRecordsFolderValues) {
  FixtureRow r = row(t("收着的"));
  r.folder = t("收藏");
  m_fx.add(r);
  open();
  clickNode(t("收藏"));
  ASSERT_EQ(titles(), QStringList{t("收着的")});
  {
    // R1 asks for a new name; the ini entry and the tree node are renamed, while records keep the
    // old folder value, so the renamed folder lists none of them.
    DialogAnswer answer(DialogAnswer::input(t("珍藏")));
    action("R1")->trigger();
    EXPECT_EQ(answer.text(), t("文件夹更名|请输入新的文件夹名："));
  }
  EXPECT_EQ(tree()->currentItem()->text(0), t("珍藏"));
  ProfileFile ini(m_fx.path(QStringLiteral("Configuration/Catalog.ini")));
  EXPECT_EQ(ini.readSection(t("UserCatalogs")), (QStringList{t("存档"), t("珍藏")}));
  EXPECT_EQ(m_fx.column(kNews, t("收着的"), QStringLiteral("folder")), QVariantList{t("收藏")});
  clickNode(t("珍藏"));
  EXPECT_TRUE(titles().isEmpty()) << "the renamed folder lists none of its former records";

  {
    // An empty answer keeps the old name.
    DialogAnswer empty(DialogAnswer::input(QString()));
    action("R1")->trigger();
  }
  EXPECT_EQ(tree()->currentItem()->text(0), t("珍藏"));

  {
    DialogAnswer yes(DialogAnswer::button(QMessageBox::Yes));
    // D1 after a Yes takes the folder out of the ini and the tree, leaving the two catalogs and 存档
    // under the root, and records keep their folder value.
    action("D1")->trigger();
    EXPECT_EQ(yes.text(), t("确定要删除该文件夹吗？"));
  }
  EXPECT_EQ(ini.readSection(t("UserCatalogs")), QStringList{t("存档")});
  EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 3);
  EXPECT_EQ(m_fx.column(kNews, t("收着的"), QStringLiteral("folder")), QVariantList{t("收藏")});

  // Renaming acts in folder views only.
  clickNode(t("新闻/国内新闻"));
  {
    DialogAnswer answer(DialogAnswer::input(t("不该有")));
    action("R1")->trigger();
    EXPECT_EQ(answer.seen(), 0);
  }
}

TEST_F(ReaderWindowTest, NewFolderIsWrittenAndShownInTheTree) {
  open();
  // Types into the new-folder dialog and presses "确 定" once the box is back in its loop.
  auto typeName = [](QWidget* w, const QString& name) {
    w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(name);
    QTimer::singleShot(0, w->findChild<QPushButton*>(QStringLiteral("Button1")), &QPushButton::click);
  };
  {
    QStringList shownTree;
    // The dialog shows the main tree's two top-level nodes; the typed name, with a space and
    // quotes, is written as both key and value under UserCatalogs and added as the last child of
    // the root.
    DialogAnswer answer([&](QWidget* w, int) {
      if (w->objectName() != u"TFrmNewFolder") return;
      auto* dialogTree = w->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
      for (int i = 0; i < dialogTree->topLevelItemCount(); ++i)
        shownTree << dialogTree->topLevelItem(i)->text(0);
      typeName(w, t("新的 'x'"));
    });
    action("N8")->trigger();
    EXPECT_EQ(shownTree, (QStringList{t("Vorn资讯"), t("垃圾箱")})) << "the dialog shows the main tree";
  }
  ProfileFile ini(m_fx.path(QStringLiteral("Configuration/Catalog.ini")));
  EXPECT_EQ(ini.readString(t("UserCatalogs"), t("新的 'x'")), t("新的 'x'"));
  QTreeWidgetItem* root = tree()->topLevelItem(0);
  EXPECT_EQ(root->child(root->childCount() - 1)->text(0), t("新的 'x'"));
  // A name that would break the file is refused, and asked for again.
  {
    // Three windows are seen in turn: the dialog, where a=b is typed, a message box refusing it,
    // accepted, and the dialog again, rejected; nothing is written.
    DialogAnswer answers([&](QWidget* w, int n) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        box->accept();
      } else if (n == 0) {
        typeName(w, QStringLiteral("a=b"));
      } else if (auto* dlg = qobject_cast<QDialog*>(w)) {
        dlg->reject();
      }
    });
    action("N8")->trigger();
    EXPECT_EQ(answers.seen(), 3);
  }
  EXPECT_FALSE(ini.valueExists(t("UserCatalogs"), QStringLiteral("a")));
}

TEST_F(ReaderWindowTest, FolderPropertiesCountTheListedRows) {
  for (const char* title : {"一", "二"}) {
    FixtureRow r = row(t(title));
    r.folder = t("存档");
    m_fx.add(r);
  }
  open();
  clickNode(t("存档"));
  EXPECT_EQ(countText(), t("2条记录,0条已读"));
  // N69 opens TFrmListProperty titled after the folder and counting the listed rows; Button1 hides
  // it.
  action("N69")->trigger();
  auto* dialog = m_window->findChild<QDialog*>(QStringLiteral("TFrmListProperty"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), t("存档属性"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text(), t("当前文件夹有2条纪录!"));
  dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ReaderWindowTest, PreviewTakesTheShownPageAndTheRecordsTexts) {
  m_fx.setReadIni(false, 1);
  FixtureRow r = row(t("预览的"), t("2026-03-04 09:08:07"));
  r.ifread = true;
  m_fx.add(r);
  open();
  clickNode(t("新闻/国内新闻"));
  clickRow(0);
  ASSERT_TRUE(waitForPage());
  // A double-click on the title cell opens the preview with the page file's address, the record's
  // texts, and picture 1 for a read record.
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(list()->model()->index(0, 2)).center());
  const PreviewContent& p = m_window->LastPreview();
  EXPECT_EQ(p.address, QUrl::fromLocalFile(m_window->PageFile()));
  EXPECT_EQ(p.caption, t("预览的"));
  EXPECT_EQ(p.picture, 1);
  EXPECT_EQ(p.label1, t("类别：国内新闻"));
  EXPECT_EQ(p.label2, t("标题：预览的"));
  EXPECT_EQ(p.label3, t("接收时间：") + RecordListModel::dateTimeText(QStringLiteral("2026-03-04 09:08:07")));
}

TEST_F(ReaderWindowTest, ReadMarkTurnsThePreviewIconRead) {
  m_fx.add(row(t("预览后变已读")));
  open();
  clickNode(t("新闻/国内新闻"));
  clickRow(0);
  ASSERT_TRUE(waitForPage());
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(list()->model()->index(0, 2)).center());
  // The preview picture follows the read flag: 0 while unread, 1 once the delay has marked the
  // record read.
  EXPECT_EQ(m_window->LastPreview().picture, 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return m_fx.column(kNews, t("预览后变已读"), QStringLiteral("ifread")) == QVariantList{1}; }, 10000));
  EXPECT_EQ(m_window->LastPreview().picture, 1);
}

// A million rows take no longer to list than a page of them: the list reads in batches.
TEST_F(ReaderWindowTest, ListReadsInBatches) {
  // Three batches of rows: the count label gives the full total at once, while the model holds
  // fewer rows until scrolling to the bottom, tried up to ten times 20 ms apart, fetches the rest.
  const int n = RecordListModel::kBatchSize * 3;
  QList<FixtureRow> rows;
  for (int i = 0; i < n; ++i)
    rows << row(QStringLiteral("第%1条").arg(i));
  m_fx.add(rows);
  open();
  clickNode(t("新闻/国内新闻"));
  EXPECT_EQ(countText(), QStringLiteral("%1条记录,0条已读").arg(n));
  EXPECT_LT(m_window->ListModel()->loadedRows(), n);
  list()->scrollToBottom();
  for (int i = 0; i < 10 && m_window->ListModel()->loadedRows() < n; ++i) {
    list()->scrollToBottom();
    QTest::qWait(20);
  }
  EXPECT_EQ(m_window->ListModel()->loadedRows(), n);
}

// Offline work refuses network addresses; online, a page's pictures come from the site.
TEST_F(ReaderWindowTest, OfflineWorkKeepsThePageOffTheNetwork) {
  m_fx.setReadIni(false, 1);
  QTcpServer site;
  ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
  int requests = 0;
  // The site counts each GET request and answers 404, closing the connection.
  QObject::connect(&site, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = site.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [s, &requests] {
        if (!s->readAll().startsWith("GET ")) return;
        ++requests;
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
    }
  });
  FixtureRow r = row(t("远程图片"));
  r.himage[0] = QStringLiteral("http://127.0.0.1:%1/pic.gif").arg(site.serverPort());
  m_fx.add(r);
  open();
  // W1 checked is offline work: loading the page makes no request to the site; unchecked, a reload
  // with N34 fetches the picture.
  action("W1")->trigger();
  EXPECT_TRUE(action("W1")->isChecked());
  clickNode(t("新闻/国内新闻"));
  QSignalSpy loaded(browser(), &QWebEngineView::loadFinished);
  clickRow(0);
  ASSERT_TRUE(loaded.wait(10000));
  QTest::qWait(500);
  EXPECT_EQ(requests, 0);

  action("W1")->trigger();
  EXPECT_FALSE(action("W1")->isChecked());
  action("N34")->trigger(); // reload
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests > 0; }, 10000));
}

// A collected page shows its pictures, but cannot leave the page file (a "refresh" header, a
// link), fetch style sheets or frames, or get its title read as rich text.
TEST_F(ReaderWindowTest, CollectedPageStaysThePageFile) {
  LoopbackServer site;
  // One small GIF payload is served for both picture addresses; the other pages count as leaks if
  // ever requested.
  const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAAAAACwAAAAAAQABAAACAkQBADs=");
  site.setPage("/in-content.gif", gif, "image/gif");
  site.setPage("/collected.gif", gif, "image/gif");
  site.setPage("/away.htm", "<html><body>away</body></html>");
  site.setPage("/frame.htm", "<html><body>frame</body></html>");
  site.setPage("/style.css", "body { color: red }", "text/css");
  // The title itself carries markup, to check that it is shown as text.
  FixtureRow r = row(t("<img src=/dev/zero>标题"));
  r.himage[0] = site.url("/collected.gif");
  r.content =
      QStringLiteral("<meta http-equiv=refresh content=\"0;url=%1\">"
                     "<link rel=stylesheet href=\"%2\"><iframe src=\"%3\"></iframe>"
                     "<iframe src=\"file:///etc/passwd\"></iframe><img src=\"%4\"><p>正文</p>")
          .arg(site.url("/away.htm"), site.url("/style.css"), site.url("/frame.htm"), site.url("/in-content.gif"));
  m_fx.add(r);
  open();
  clickNode(t("新闻/国内新闻"));
  QSignalSpy loaded(browser(), &QWebEngineView::loadFinished);
  clickRow(0);
  ASSERT_TRUE(loaded.wait(10000));
  // Both the collected picture and the one inside the content load, while the refresh target, the
  // style sheet and the frame get no request, and the view stays on the page file.
  EXPECT_TRUE(QTest::qWaitFor([&] { return site.hits("/collected.gif") > 0; }, 10000)) << "collected pictures show";
  EXPECT_TRUE(QTest::qWaitFor([&] { return site.hits("/in-content.gif") > 0; }, 10000));
  QTest::qWait(1000);
  EXPECT_EQ(site.hits("/away.htm"), 0);
  EXPECT_EQ(site.hits("/frame.htm"), 0);
  EXPECT_EQ(site.hits("/style.css"), 0);
  EXPECT_EQ(browser()->url(), QUrl::fromLocalFile(m_window->PageFile()));

  // The properties box names the title as written.
  Qt::TextFormat format = Qt::AutoText;
  // The properties box's text format is caught before it is accepted, so asGuessed can tell how
  // the title would appear.
  DialogAnswer answer([&](QWidget* w, int) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      format = box->textFormat();
      box->accept();
    }
  });
  action("R2")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.seen() == 1; }, 10000));
  EXPECT_TRUE(answer.text().contains(t("<img src=/dev/zero>标题"))) << answer.text().toStdString();
  const GuessedText shown = asGuessed(answer.text(), format);
  EXPECT_FALSE(shown.picture);
  EXPECT_TRUE(shown.shown.contains(t("<img src=/dev/zero>标题")));
  EXPECT_EQ(label("StaticText2"), t("标题：<img src=/dev/zero>标题"));
}

TEST_F(ReaderWindowTest, FolderNamedLikeACatalogBehavesAsTheCatalog) {
  QString ini = ReaderFixture::kCatalogIni;
  // Adds a user folder named 新闻, the same as the catalog; it becomes the root's last child.
  ini.replace(t("存档=存档\r\n"), t("存档=存档\r\n新闻=新闻\r\n"));
  writeFileBytes(m_fx.path(QStringLiteral("Configuration/Catalog.ini")), gbk(ini));
  m_fx.add(row(t("目录里的")));
  FixtureRow inFolder = row(t("文件夹里的"));
  inFolder.folder = kNews;
  m_fx.add(inFolder);
  open();
  clickNode(t("新闻/国内新闻"));
  ASSERT_EQ(titles(), QStringList{t("目录里的")});
  QTreeWidgetItem* root = tree()->topLevelItem(0);
  QTreeWidgetItem* folder = root->child(root->childCount() - 1);
  ASSERT_EQ(folder->text(0), kNews);
  // Layout is forced so visualItemRect gives the folder's real place for the click.
  tree()->doItemsLayout();
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(folder).center());
  ASSERT_EQ(tree()->currentItem(), folder);
  // Clicking that folder acts as the catalog does: it lists nothing, keeping the list and the
  // sub-category view kind.
  EXPECT_EQ(titles(), QStringList{t("目录里的")}) << "a catalog node lists nothing";
  EXPECT_EQ(m_window->CurrentViewKind(), ViewKind::SubCategory);
}

// A click lists by the kind each node was built with, not by its text: here the root is
// named like a catalog and a sub-category like a user folder.
TEST_F(ReaderWindowTest, NodeKindsDecideWhatAClickLists) {
  QString ini = ReaderFixture::kCatalogIni;
  ini.replace(t("Name=Vorn资讯"), t("Name=体育"));
  ini.replace(t("科技新闻=科技新闻\r\n"), t("科技新闻=科技新闻\r\n收藏=收藏\r\n"));
  writeFileBytes(m_fx.path(QStringLiteral("Configuration/Catalog.ini")), gbk(ini));
  FixtureRow sub = row(t("子类别收藏里的"));
  sub.type = t("收藏");
  m_fx.add(sub);
  FixtureRow inFolder = row(t("文件夹收藏里的"));
  inFolder.folder = t("收藏");
  m_fx.add(inFolder);
  FixtureRow football = row(t("足球的"));
  football.table = kSports;
  football.type = t("足球");
  m_fx.add(football);
  open();

  struct Case {
    QString path;
    QStringList titles;
    ViewKind kind;
    QString table;
  };
  // Each case is clicked in order, so the last case sees the list left by the one before it.
  const Case cases[] = {
      // A sub-category of the catalog named like the root.
      {t("体育/足球"), {t("足球的")}, ViewKind::SubCategory, kSports},
      // A sub-category named like a user folder lists its own records, outside folders.
      {t("新闻/收藏"), {t("子类别收藏里的")}, ViewKind::SubCategory, kNews},
      {t("收藏"), {t("文件夹收藏里的")}, ViewKind::Folder, kNews},
      // The root named like a catalog lists nothing and keeps the view.
      {t("体育"), {t("文件夹收藏里的")}, ViewKind::Folder, kNews},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    clickNode(c.path);
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(m_window->CurrentViewKind(), c.kind);
    EXPECT_EQ(m_window->CurrentTable(), c.table);
  }
  // After the root click N63 is disabled.
  EXPECT_FALSE(action("N63")->isEnabled()) << "the root disables finding";
}

TEST_F(ReaderWindowTest, KeyboardListsShowsAndDeletes) {
  m_fx.setReadIni(false, 1);
  m_fx.add(row(t("上面"), t("2026-03-02 08:00:00")));
  m_fx.add(row(t("下面"), t("2026-03-01 08:00:00")));
  open();
  QTreeWidgetItem* sub = tree()->topLevelItem(0)->child(0)->child(0);
  ASSERT_EQ(sub->text(0), t("国内新闻"));
  tree()->setFocus();
  tree()->setCurrentItem(sub);
  // Return on a sub-category node lists it, Down in the list shows the next row's page, and Delete
  // sends that row to the trash.
  QTest::keyClick(tree(), Qt::Key_Return);
  ASSERT_EQ(titles(), (QStringList{t("上面"), t("下面")}));
  list()->setFocus();
  list()->setCurrentIndex(list()->model()->index(0, 2));
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_TRUE(m_window->PageLines().contains(t("下面")));
  QTest::keyClick(list(), Qt::Key_Delete);
  EXPECT_EQ(titles(), QStringList{t("上面")});
  EXPECT_EQ(m_fx.column(kNews, t("下面"), QStringLiteral("state")), QVariantList{t("删除")});
}

TEST_F(ReaderWindowTest, ScreenshotOfTheMainWindowWithARecord) {
  m_fx.setReadIni(false, 1);
  for (int i = 0; i < 6; ++i)
    m_fx.add(row(QStringLiteral("国内要闻第%1条：城市建设稳步推进").arg(i + 1),
                 QStringLiteral("2026-03-0%1 10:2%1:00").arg(i + 1)));
  FixtureRow r = row(t("新一代列车试运行成功"), t("2026-03-09 14:30:00"));
  r.content = t("<p>　　本报讯 新一代高速列车今日在京沪线上完成试运行，最高时速达到四百公里。</p>"
                "<p>　　据介绍，该列车采用了全新的车体设计，乘坐更加舒适，能耗进一步降低。</p>");
  r.himage[0] = QStringLiteral("images/logo.gif");
  r.getdate = QStringLiteral("2026-03-09");
  m_fx.add(r);
  open();
  clickNode(t("新闻/国内新闻"));
  clickRow(0);
  ASSERT_TRUE(waitForPage());
  QSignalSpy loaded(browser(), &QWebEngineView::loadFinished);
  // The page may have loaded before the spy existed, so it waits only while loading or when no
  // load was seen.
  if (browser()->page()->isLoading() || loaded.isEmpty()) loaded.wait(10000);
  QTest::qWait(1500); // let the engine paint the page
  // VORN_SCREENSHOT_DIR must expand to a string literal, since it is joined with the file name at
  // compile time.
  QDir().mkpath(QStringLiteral(VORN_SCREENSHOT_DIR));
  const QString file = QStringLiteral(VORN_SCREENSHOT_DIR "/reader_main.png");
  const QPixmap shot = m_window->grab();
  ASSERT_TRUE(shot.save(file));
  EXPECT_GT(shot.width(), 1000);
}

TEST(ReaderProgram, SecondStartEndsSilently) {
  QTemporaryDir runtime;
  // The lock is placed in a private XDG_RUNTIME_DIR; the second process gets the same directory
  // and the offscreen platform, and must exit with code 0 and print nothing while the first lock
  // is held.
  const QByteArray oldXdg = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  InstanceLock first(QStringLiteral("Halvaring-Vorn2.01"));
  ASSERT_EQ(first.tryLock(), InstanceLock::Result::Acquired);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(VORN_READER_PROGRAM), {});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
  EXPECT_TRUE(second.readAllStandardError().isEmpty());
  // The caller's value is put back for later tests.
  qputenv("XDG_RUNTIME_DIR", oldXdg);
}

} // namespace

namespace {

// The tree of the Catalog.ini that ships, on a fresh install tree.
TEST(ReaderShippedTree, ShowsTheShippedCatalog) {
  // A fresh install holds the shipped Catalog.ini: two catalogs, 新闻 with three sub-categories and
  // 示例 with two, and a read-mark delay of 3000.
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  TFrmMain window(install.dir());
  window.show();
  auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), t("Vorn资讯"));
  ASSERT_EQ(root->childCount(), 2);
  QStringList subs;
  for (int i = 0; i < root->child(0)->childCount(); ++i)
    subs << root->child(0)->child(i)->text(0);
  EXPECT_EQ(root->child(0)->text(0), t("新闻"));
  EXPECT_EQ(subs, (QStringList{t("国内新闻"), t("国际新闻"), t("科技新闻")}));
  // The sample sites' own catalog, which no association uses.
  EXPECT_EQ(root->child(1)->text(0), t("示例"));
  EXPECT_EQ(root->child(1)->childCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->text(0), t("垃圾箱"));
  EXPECT_EQ(window.ReadMarkDelay(), 3000);
  // Building and expanding everything select nothing and fold nothing.
  window.findChild<QAction*>(QStringLiteral("X2"))->trigger();
  // After X2 no node is current and 新闻 is expanded.
  EXPECT_EQ(tree->currentItem(), nullptr);
  EXPECT_TRUE(root->child(0)->isExpanded());
  // What ./run.sh shows at first.
  window.resize(1024, 700);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QDir().mkpath(QStringLiteral(VORN_SCREENSHOT_DIR));
  EXPECT_TRUE(window.grab().save(QStringLiteral(VORN_SCREENSHOT_DIR "/reader_start.png")));
}

} // namespace
