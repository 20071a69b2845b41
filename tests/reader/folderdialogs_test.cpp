/*
 * Drives the reader's main window through its folder dialogs, filter, quick find, layout and tips.
 * Each test checks what the dialogs show and what reaches the fixture's tables and ini files. A
 * test adds fixture rows, opens the window, and clicks tree nodes and list rows. It then calls a
 * window method that shows a dialog and presses that dialog's buttons, found by object name. Modal
 * boxes that open on the way are answered by a DialogAnswer from inside their event loops.
 * m_window.reset() followed by open() stands for a restart, after which saved files and settings
 * must take effect.
 */
#include "reader/core/recordlistmodel.h"
#include "reader/dialogs/layout.h"
#include "reader/dialogs/ulitsearch.h"
#include "reader/dialogs/utips.h"
#include "reader/views/catalogtreeview.h"
#include "shared/profilefile.h"
#include "tests/reader/readerwindowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWebEngineSettings>

namespace {

// The folder dialogs, find in folder, filter, layout and tips, driven from the main window.
class FolderDialogsTest : public ReaderWindowTest {
protected:
  // findChild searches every level below parent and returns nullptr when no child of type T has
  // that name.
  template <typename T = QWidget> T* child(QObject* parent, const char* name) const {
    return parent->findChild<T*>(QString::fromLatin1(name));
  }
  QDialog* dialog(const char* name) const { return child<QDialog>(m_window.get(), name); }
  QPushButton* button(QWidget* parent, const char* name) const { return child<QPushButton>(parent, name); }
  // The user folders of Catalog.ini.
  QStringList folders() const {
    // A new ProfileFile is made on each call, so the file is read as it is at that moment.
    return ProfileFile(m_fx.path(QStringLiteral("Configuration/Catalog.ini"))).readSection(t("UserCatalogs"));
  }
  // Without under it lists the top-level items; otherwise it lists the direct children of under.
  // Deeper levels are left out.
  QStringList nodeTexts(QTreeWidget* t, QTreeWidgetItem* under = nullptr) const {
    QStringList out;
    const int n = under ? under->childCount() : t->topLevelItemCount();
    for (int i = 0; i < n; ++i)
      out << (under ? under->child(i) : t->topLevelItem(i))->text(0);
    return out;
  }
  // Clicks a node of a dialog's tree, found by its text.
  void clickDialogNode(QTreeWidget* t, const QString& text) {
    const QList<QTreeWidgetItem*> found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    t->doItemsLayout();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(found.first()).center());
    ASSERT_EQ(t->currentItem(), found.first());
  }
  // The first row is clicked plainly, which replaces any selection; each later row is Ctrl-clicked
  // and added to it.
  void selectRows(const QList<int>& rows) {
    bool first = true;
    for (int r : rows) {
      clickRow(r, first ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
      first = false;
    }
  }
  // The screenshot directory is made first if it does not exist, and the grab must save without
  // error.
  void saveScreen(QWidget* w, const char* name) {
    QDir().mkpath(QStringLiteral(VORN_SCREENS_DIR));
    EXPECT_TRUE(w->grab().save(QStringLiteral(VORN_SCREENS_DIR "/") + QLatin1String(name)));
  }
  // toLatin1 turns any character outside Latin-1 into '?', so layout text must stay within
  // Latin-1.
  void writeLayout(const QString& text) {
    writeFileBytes(m_fx.path(QStringLiteral("Configuration/Layout.ini")), text.toLatin1());
  }
  QString layoutValue(const char* key) const {
    return ProfileFile(m_fx.path(QStringLiteral("Configuration/Layout.ini")))
        .readString(QStringLiteral("Layout"), QString::fromLatin1(key));
  }
  // isVisibleTo answers whether the widget shows when the window does, so the result does not
  // depend on the window being on screen. A widget that is missing counts as not shown.
  bool shown(const char* name) const {
    QWidget* w = child(m_window.get(), name);
    return w && w->isVisibleTo(m_window.get());
  }
  // Whether the splitter between the left panel's parts shows its handle.
  bool partsHandleShown() const {
    auto* splitter = child<QSplitter>(m_window.get(), "Splitter3");
    return splitter->handle(1)->isVisibleTo(m_window.get());
  }
};

// A folder view lists the records of both catalog tables; each row's records are found in
// their own table.
TEST_F(FolderDialogsTest, MoveAndCopyPutTheRowsOfBothTablesIntoTheFolder) {
  // rowsLeft is what the source folder still lists afterwards: a move takes the two selected rows
  // away, a copy leaves all three.
  struct Case {
    bool copy;
    QString caption;
    QString label;
    QStringList rowsLeft;
  };
  const Case cases[] = {
      {false, t("移动到文件夹"), t("移动到下列的自定义文件夹："), {t("留在收藏")}},
      {true, t("复制到文件夹"), t("复制到下列的自定义文件夹："), {t("新闻的"), t("体育的"), t("留在收藏")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    // Each case has records of its own, named after it.
    const QString p = c.caption;
    // Titles carry the case's caption as a prefix, which caseRows strips. This keeps the two
    // cases' records apart while the expectations are written only once.
    auto caseRows = [&] {
      QStringList out;
      for (const QString& title : titles())
        if (title.startsWith(p)) out << title.mid(p.size());
      return out;
    };
    // The previous case's window is destroyed before new rows are added, and open() then builds a
    // fresh one.
    m_window.reset();
    FixtureRow news = row(p + t("新闻的"), t("2026-03-03 08:00:00"));
    news.folder = t("收藏");
    m_fx.add(news);
    FixtureRow newsSameTitle = row(p + t("新闻的"), t("2026-03-01 08:00:00"));
    newsSameTitle.type = t("国际新闻"); // another record of the same title, in no folder
    m_fx.add(newsSameTitle);
    FixtureRow sports = row(p + t("体育的"), t("2026-03-02 08:00:00"));
    sports.table = kSports;
    sports.type = t("足球");
    sports.folder = t("收藏");
    m_fx.add(sports);
    FixtureRow stays = row(p + t("留在收藏"), t("2026-02-01 08:00:00"));
    stays.folder = t("收藏");
    m_fx.add(stays);
    open();
    clickNode(t("收藏"));
    ASSERT_EQ(caseRows(), (QStringList{t("新闻的"), t("体育的"), t("留在收藏")}));
    // The list is ordered newest first, so rows 0 and 1 are the news and sports records. The older
    // third row stays unselected.
    selectRows({0, 1});

    m_window->MoveToFolder(c.copy);
    QDialog* dlg = dialog("TFrmToFolder");
    ASSERT_TRUE(dlg && dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), c.caption);
    EXPECT_EQ(child<QLabel>(dlg, "Label1")->text(), c.label);
    auto* folderTree = child<QTreeWidget>(dlg, "TreeView1");
    // The dialog's tree has a single root whose children are the user folders of Catalog.ini, in
    // file order.
    ASSERT_EQ(nodeTexts(folderTree), QStringList{t("Vorn资讯")});
    EXPECT_EQ(nodeTexts(folderTree, folderTree->topLevelItem(0)), (QStringList{t("收藏"), t("存档")}));
    EXPECT_FALSE(button(dlg, "Button1")->isEnabled()) << "until a node is clicked";
    clickDialogNode(folderTree, t("存档"));
    ASSERT_TRUE(button(dlg, "Button1")->isEnabled());
    // Only the move case saves its dialog as a screenshot.
    if (!c.copy) saveScreen(dlg, "move_dialog.png");
    button(dlg, "Button1")->click();
    EXPECT_FALSE(dlg->isVisible());

    EXPECT_EQ(caseRows(), c.rowsLeft);
    EXPECT_EQ(m_fx.column(kNews, p + t("新闻的"), QStringLiteral("folder")), (QVariantList{t("存档"), t("存档")}))
        << "every record of the row's table with that title";
    EXPECT_EQ(m_fx.column(kSports, p + t("体育的"), QStringLiteral("folder")), QVariantList{t("存档")});
    EXPECT_EQ(m_fx.column(kNews, p + t("留在收藏"), QStringLiteral("folder")), QVariantList{t("收藏")});
  }
}

// Choosing the root node itself is accepted. The record's folder column takes the root's text, and
// the row leaves its category listing. Catalog.ini still holds only its two user folders, so no
// user folder is made for the root.
TEST_F(FolderDialogsTest, TheRootAsTargetNamesAFolderThatIsNoUserFolder) {
  m_fx.add(row(t("到根里")));
  open();
  clickNode(t("新闻/国内新闻"));
  clickRow(0);
  m_window->MoveToFolder(false);
  QDialog* dlg = dialog("TFrmToFolder");
  clickDialogNode(child<QTreeWidget>(dlg, "TreeView1"), t("Vorn资讯"));
  button(dlg, "Button1")->click();
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(m_fx.column(kNews, t("到根里"), QStringLiteral("folder")), QVariantList{t("Vorn资讯")});
  EXPECT_EQ(folders(), (QStringList{t("收藏"), t("存档")}));
}

TEST_F(FolderDialogsTest, WithoutUserFoldersTheDialogSaysSoAndHoldsTheRootAlone) {
  QString ini = ReaderFixture::kCatalogIni;
  // Removing both user-folder lines leaves the catalog with no user folders. The file is written
  // back through gbk().
  ini.replace(t("收藏=收藏\r\n存档=存档\r\n"), QString());
  writeFileBytes(m_fx.path(QStringLiteral("Configuration/Catalog.ini")), gbk(ini));
  open();
  DialogAnswer ok(DialogAnswer::button(QMessageBox::Ok));
  m_window->MoveToFolder(false);
  QDialog* dlg = dialog("TFrmToFolder");
  // The box is waited for rather than assumed, and after it is acknowledged the dialog is still
  // open with only its root.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ok.seen() == 1; }, 5000));
  EXPECT_EQ(ok.text(), t("当前没有可移动到的文件夹"));
  EXPECT_TRUE(dlg->isVisible());
  auto* folderTree = child<QTreeWidget>(dlg, "TreeView1");
  ASSERT_EQ(folderTree->topLevelItemCount(), 1);
  EXPECT_EQ(folderTree->topLevelItem(0)->childCount(), 0);
}

// Button3 asks for a name in an input box. The new folder must reach Catalog.ini, the dialog's
// tree and, as its last child, the root of the main tree.
TEST_F(FolderDialogsTest, ANewFolderMadeInTheMoveDialogJoinsBothTrees) {
  m_fx.add(row(t("新夹子的")));
  open();
  clickNode(t("新闻/国内新闻"));
  clickRow(0);
  m_window->MoveToFolder(false);
  QDialog* dlg = dialog("TFrmToFolder");
  auto* folderTree = child<QTreeWidget>(dlg, "TreeView1");
  {
    DialogAnswer answer(DialogAnswer::input(t("项目")));
    button(dlg, "Button3")->click();
    EXPECT_EQ(answer.text(), t("新建文件夹|新文件夹名："));
  }
  EXPECT_EQ(folders(), (QStringList{t("收藏"), t("存档"), t("项目")}));
  EXPECT_EQ(nodeTexts(folderTree, folderTree->topLevelItem(0)), (QStringList{t("收藏"), t("存档"), t("项目")}));
  QTreeWidgetItem* root = tree()->topLevelItem(0);
  EXPECT_EQ(root->child(root->childCount() - 1)->text(0), t("项目")) << "the main tree was built again";
  // Cancelling the name box says the name may not be empty and adds nothing.
  {
    // Rejecting the name box is followed by one message box, so two boxes are seen: the message is
    // acknowledged and no folder is added.
    DialogAnswer cancel([](QWidget* w, int) {
      if (auto* input = qobject_cast<QInputDialog*>(w)) input->reject();
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();
    });
    button(dlg, "Button3")->click();
    EXPECT_EQ(cancel.seen(), 2);
  }
  EXPECT_EQ(folders().size(), 3);
  clickDialogNode(folderTree, t("项目"));
  button(dlg, "Button1")->click();
  EXPECT_EQ(m_fx.column(kNews, t("新夹子的"), QStringLiteral("folder")), QVariantList{t("项目")});
  clickNode(t("项目"));
  EXPECT_EQ(titles(), QStringList{t("新夹子的")});
}

// The filter dialog writes the keywords and the listings narrow to them at once.
TEST_F(FolderDialogsTest, FilterKeywordsNarrowTheListings) {
  auto add = [&](const char* title, const char* content, const char* time, const QVariant& folder = {}) {
    FixtureRow r = row(t(title), t(time));
    r.content = t(content);
    r.folder = folder;
    m_fx.add(r);
  };
  add("苹果发布会", "<p>新手机上市</p>", "2026-03-05 08:00:00");
  add("香蕉价格", "<p>苹果产量下降</p>", "2026-03-04 08:00:00");
  add("涨幅50%", "<p>行情</p>", "2026-03-03 08:00:00");
  add("APPLE 新品", "<p>apple</p>", "2026-03-02 08:00:00");
  add("收藏的苹果", "<p>手机</p>", "2026-03-01 08:00:00", t("收藏"));
  open();
  struct Case {
    QString node;
    QString title;
    QString content;
    QStringList titles;
  };
  // The title keyword is matched against titles and the content keyword against contents, and both
  // must match when both are given. With 苹果 and 产量 nothing is found, because the one record whose
  // content holds 产量 has no 苹果 in its title. APPLE 新品 never matches 苹果. Empty keywords list the
  // four records outside folders.
  const Case cases[] = {
      {t("新闻/国内新闻"), t("苹果"), {}, {t("苹果发布会")}},
      {t("新闻/国内新闻"), {}, t("苹果"), {t("香蕉价格")}},
      {t("新闻/国内新闻"), t("苹果"), t("手机"), {t("苹果发布会")}},
      {t("新闻/国内新闻"), t("苹果"), t("产量"), {}},
      // The keyword is plain text: "%" and "_" are no wildcards.
      {t("新闻/国内新闻"), t("0%"), {}, {t("涨幅50%")}},
      {t("新闻/国内新闻"), t("_"), {}, {}},
      {t("新闻/国内新闻"), {}, {}, {t("苹果发布会"), t("香蕉价格"), t("涨幅50%"), t("APPLE 新品")}},
      // Folder views read every table through one union; the keywords narrow each part.
      {t("收藏"), t("苹果"), t("手机"), {t("收藏的苹果")}},
      {t("收藏"), t("苹果"), t("产量"), {}},
  };
  // The filter dialog exists before it is first shown and is the same object each time, so it is
  // looked up only once.
  QDialog* dlg = dialog("TFrmFilter");
  ASSERT_NE(dlg, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE((c.node + u'|' + c.title + u'|' + c.content).toStdString());
    clickNode(c.node);
    m_window->ShowFilterDialog();
    ASSERT_TRUE(dlg->isVisible());
    child<QLineEdit>(dlg, "Edit1")->setText(c.title);
    child<QLineEdit>(dlg, "Edit2")->setText(c.content);
    button(dlg, "Button1")->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(titles(), c.titles);
    // The count line starts with the number listed, for example 1 in the first row, and says that
    // none of them is read.
    EXPECT_EQ(countText(), QStringLiteral("%1").arg(c.titles.size()) + t("条记录,0条已读"));
    EXPECT_EQ(m_window->MyFilter().title, c.title);
    EXPECT_EQ(m_window->MyFilter().content, c.content);
  }
}

// Under a filter the tree's unread numbers count what the listings show, and the status bar
// says that a filter is on.
TEST_F(FolderDialogsTest, UnderAFilterTheTreeCountsTheListedRows) {
  // Each place is a tree path with the table, type, optional folder and state that its rows get,
  // which puts rows in two categories, a user folder and the trash.
  struct Place {
    const char* node; // the tree path
    const char *table, *type, *folder, *state;
  };
  const Place places[] = {
      {"新闻/国内新闻", "新闻", "国内新闻", nullptr, "未入库"},
      {"新闻/国际新闻", "新闻", "国际新闻", nullptr, "未入库"},
      {"体育/足球", "体育", "足球", nullptr, "未入库"},
      {"收藏", "体育", "足球", "收藏", "未入库"},
      {"垃圾箱", "新闻", "国内新闻", nullptr, "删除"},
  };
  QList<FixtureRow> rows;
  int n = 0;
  for (const Place& p : places) {
    // Two rows hold the keyword in their titles, one only in its content, one nowhere.
    for (const char* title : {"甲一", "乙甲", "丙", "丁"}) {
      // n numbers the rows across all places, so no two titles are alike.
      FixtureRow r = row(t(title) + QString::number(n++));
      r.table = t(p.table);
      r.type = t(p.type);
      if (p.folder) r.folder = t(p.folder);
      r.state = t(p.state);
      // Only 丙's content holds 甲, which is why a content keyword of 甲 lists one row in each place.
      r.content = QString::fromUtf8(title) == t("丙") ? t("<p>有甲的正文</p>") : t("<p>正文</p>");
      rows << r;
    }
  }
  m_fx.add(rows);
  open();
  auto* status = child<QLabel>(m_window.get(), "StatusPanel2");
  EXPECT_TRUE(status->text().isEmpty()) << "no filter, no mark";
  auto node = [&](const char* path) {
    const QString last = t(path).split(u'/').last();
    const QList<QTreeWidgetItem*> found = tree()->findItems(last, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
  };
  auto unread = [&](const char* path) { return node(path)->data(0, CatalogTreeView::UnreadCountRole).toInt(); };
  // The tree's unread numbers are waited for, because they may be filled in only after open()
  // returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return unread("新闻/国内新闻") == 4; }, 10000));

  struct Filter {
    const char* title;
    const char* content;
    int listed; // rows each node lists
    const char* mark;
  };
  // With 甲 and 正文 together, every content holds 正文, so the title decides and two rows list. The
  // status mark then shows both keywords, joined by a blank.
  for (const Filter& f : {Filter{"甲", "", 2, "已过滤：甲"}, Filter{"", "甲", 1, "已过滤：甲"},
                          Filter{"甲", "正文", 2, "已过滤：甲 正文"}, Filter{"", "", 4, ""}}) {
    SCOPED_TRACE(std::string(f.title) + "|" + f.content);
    QDialog* dlg = dialog("TFrmFilter");
    m_window->ShowFilterDialog();
    child<QLineEdit>(dlg, "Edit1")->setText(t(f.title));
    child<QLineEdit>(dlg, "Edit2")->setText(t(f.content));
    button(dlg, "Button1")->click();
    EXPECT_EQ(status->text(), t(f.mark));
    for (const Place& p : places) {
      SCOPED_TRACE(p.node);
      clickNode(t(p.node));
      EXPECT_EQ(titles().size(), f.listed);
      EXPECT_TRUE(QTest::qWaitFor([&] { return unread(p.node) == f.listed; }, 10000))
          << "the tree shows " << unread(p.node);
    }
    // A catalog counts its sub-categories' rows outside folders.
    EXPECT_TRUE(QTest::qWaitFor([&] { return unread("新闻") == 2 * f.listed; }, 10000)) << unread("新闻");
    // A screenshot is saved only for the state with both keywords.
    if (f.title == std::string("甲") && f.content == std::string("正文")) {
      QDir().mkpath(QStringLiteral("/tmp/nu-reader"));
      m_window->grab().save(QStringLiteral("/tmp/nu-reader/reader-filtered.png"));
    }
  }
}

TEST_F(FolderDialogsTest, FilterIniRoundTrip) {
  const QString file = m_fx.path(QStringLiteral("Configuration/Filter.ini"));
  // Filter.ini is written through gbk() before open(), so both keywords are read at start.
  writeFileBytes(file, gbk(t("[Filter]\r\nTitleFilter=标题词\r\nContentFilter=内容词\r\n")));
  open();
  EXPECT_EQ(m_window->MyFilter().title, t("标题词"));
  QDialog* dlg = dialog("TFrmFilter");
  m_window->ShowFilterDialog();
  EXPECT_EQ(child<QLineEdit>(dlg, "Edit1")->text(), t("标题词"));
  EXPECT_EQ(child<QLineEdit>(dlg, "Edit2")->text(), t("内容词"));
  saveScreen(dlg, "filter_dialog.png");

  // Cancel writes nothing, and the edits keep what was typed.
  child<QLineEdit>(dlg, "Edit1")->setText(t("没保存"));
  button(dlg, "Button2")->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(fromGbk(readFileBytes(file)), t("[Filter]\r\nTitleFilter=标题词\r\nContentFilter=内容词\r\n"));
  m_window->ShowFilterDialog();
  EXPECT_EQ(child<QLineEdit>(dlg, "Edit1")->text(), t("没保存"));

  // Both keywords empty: two empty values are written.
  child<QLineEdit>(dlg, "Edit1")->clear();
  child<QLineEdit>(dlg, "Edit2")->clear();
  button(dlg, "Button1")->click();
  const ProfileFile ini(file);
  // valueExists tells an empty value from a missing one. The readString default "x" would come
  // back only if the key were absent.
  EXPECT_TRUE(ini.valueExists(QStringLiteral("Filter"), QStringLiteral("TitleFilter")));
  EXPECT_TRUE(ini.valueExists(QStringLiteral("Filter"), QStringLiteral("ContentFilter")));
  EXPECT_EQ(ini.readString(QStringLiteral("Filter"), QStringLiteral("TitleFilter"), t("x")), QString());
  EXPECT_EQ(m_window->MyFilter().title, QString());
  EXPECT_EQ(m_window->MyFilter().content, QString());

  // A keyword written now is the one the next start lists by.
  m_window->ShowFilterDialog();
  child<QLineEdit>(dlg, "Edit1")->setText(t("下次"));
  button(dlg, "Button1")->click();
  // Rows are added only after the reset, so the second open() must list them under the saved title
  // keyword.
  m_window.reset();
  m_fx.add(row(t("下次再看")));
  m_fx.add(row(t("不看")));
  open();
  EXPECT_EQ(child<QLineEdit>(dialog("TFrmFilter"), "Edit1")->text(), t("下次"));
  clickNode(t("新闻/国内新闻"));
  EXPECT_EQ(titles(), QStringList{t("下次再看")});
}

TEST_F(FolderDialogsTest, QuickFindMatchesTitlesWithoutCaseAndWrapsRound) {
  m_fx.setReadIni(false, 1);
  m_fx.add(row(t("Alpha 一"), t("2026-03-04 08:00:00")));
  m_fx.add(row(t("beta"), t("2026-03-03 08:00:00")));
  m_fx.add(row(t("第三 ALPHA"), t("2026-03-02 08:00:00")));
  m_fx.add(row(t("gamma"), t("2026-03-01 08:00:00")));
  open();
  clickNode(t("新闻/国内新闻"));
  ASSERT_EQ(titles().size(), 4);
  auto* dlg = static_cast<TFrmLitSearch*>(dialog("TFrmLitSearch"));
  ASSERT_NE(dlg, nullptr);
  dlg->show(); // shown here without its own loop, so the test can press its buttons
  dlg->ComboBox1()->setEditText(QStringLiteral("alpha"));
  QStringList shownTitles;
  // Three presses of Button1 find row 0, then row 2, then row 0 again, because after the last
  // match the search starts over at the top. Matching ignores case, and StaticText2 shows the
  // title found.
  for (int i = 0; i < 3; ++i) {
    button(dlg, "Button1")->click();
    shownTitles << label("StaticText2");
  }
  EXPECT_EQ(shownTitles, (QStringList{t("标题：Alpha 一"), t("标题：第三 ALPHA"), t("标题：Alpha 一")}));
  // Finding moves the current row without selecting it, and the current record's page is then
  // loaded.
  EXPECT_TRUE(list()->selectionModel()->selectedRows().isEmpty()) << "finding selects nothing";
  EXPECT_EQ(list()->currentIndex().row(), 0);
  EXPECT_TRUE(waitForPage());

  // A single match is found again and again.
  dlg->ComboBox1()->setEditText(QStringLiteral("GAM"));
  // FindNext returns the matching row, here 3, or -1 when nothing matches. With a single match the
  // search wraps round to that same row each time.
  EXPECT_EQ(dlg->FindNext(QStringLiteral("GAM")), 3);
  EXPECT_EQ(dlg->FindNext(QStringLiteral("GAM")), 3);
  EXPECT_EQ(dlg->FindNext(QStringLiteral("delta")), -1);

  // Not found: Yes keeps the dialog open, No closes it.
  dlg->ComboBox1()->setEditText(QStringLiteral("delta"));
  {
    DialogAnswer yes(DialogAnswer::button(QMessageBox::Yes));
    button(dlg, "Button1")->click();
    EXPECT_EQ(yes.text(), t("没有找到纪录，是否继续查找？"));
  }
  EXPECT_TRUE(dlg->isVisible());
  {
    DialogAnswer no(DialogAnswer::button(QMessageBox::No));
    button(dlg, "Button1")->click();
  }
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(FolderDialogsTest, QuickFindReadsOnThroughBatches) {
  m_fx.setReadIni(false, 1);
  QList<FixtureRow> rows;
  // With more rows than one batch of RecordListModel, the match lies beyond the first batch. The
  // times count down from n seconds, so the newest-first order keeps insertion order and the last
  // row ends at index n-1.
  const int n = RecordListModel::kBatchSize + 50;
  for (int i = 0; i < n; ++i)
    rows << row(
        QStringLiteral("row %1").arg(i),
        QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(n - i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  // Only the last row gets this title, so a case-insensitive search for "last one" has exactly one
  // place to land.
  rows.last().title = QStringLiteral("The Last One");
  m_fx.add(rows);
  open();
  clickNode(t("新闻/国内新闻"));
  auto* dlg = static_cast<TFrmLitSearch*>(dialog("TFrmLitSearch"));
  EXPECT_EQ(dlg->FindNext(QStringLiteral("last one")), n - 1);
}

TEST_F(FolderDialogsTest, FindInFolderOpensModallyOnlyOverRows) {
  m_fx.add(row(t("有一行")));
  open();
  {
    DialogAnswer none([](QWidget* w, int) { static_cast<QDialog*>(w)->reject(); });
    m_window->ShowFindInFolder();
    // The short wait gives a box time to appear if one were opened.
    QTest::qWait(100);
    EXPECT_EQ(none.seen(), 0) << "an empty list opens nothing";
  }
  clickNode(t("新闻/国内新闻"));
  QString seenName;
  {
    // Over rows the find dialog opens modally, so ShowFindInFolder returns only after Button2
    // closes it.
    DialogAnswer close([&](QWidget* w, int) {
      seenName = w->objectName();
      button(w, "Button2")->click();
    });
    m_window->ShowFindInFolder();
  }
  EXPECT_EQ(seenName, QStringLiteral("TFrmLitSearch"));
}

TEST_F(FolderDialogsTest, AdvancedSearchFromFindInFolderOpensAUsableSearchWindow) {
  m_fx.add(row(t("有一行")));
  open();
  clickNode(t("新闻/国内新闻"));
  {
    // SpeedButton1 in the find box leads to the search window. The find box must be gone, and no
    // modal window may remain, so that the search window can take input.
    DialogAnswer advanced([this](QWidget* w, int) { child<QAbstractButton>(w, "SpeedButton1")->click(); });
    m_window->ShowFindInFolder();
    EXPECT_EQ(advanced.seen(), 1);
  }
  QWidget* search = dialog("TFrmSearch");
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, 2000));
  EXPECT_FALSE(dialog("TFrmLitSearch")->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no modal dialog blocks the search window";
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowActive(search)) << "the search window takes the focus";
}

// Layout.ini decides at start which parts of the window show.
TEST_F(FolderDialogsTest, SavedLayoutIsAppliedAtStart) {
  struct Case {
    const char* file; // nullptr: no Layout.ini at all
    bool leftPanel, resource, additory, handle, toolBar, banner;
  };
  // The left panel is hidden only when both of its parts are off, as in the fourth row. The parts'
  // handle shows only when both parts do. Without Layout.ini no part shows at all.
  const Case cases[] = {
      {"Resouce=1\nToolbar=1\nAdditory=1\nBanner=1", true, true, true, true, true, true},
      {"Resouce=1\nToolbar=0\nAdditory=0\nBanner=1", true, true, false, false, false, true},
      {"Resouce=0\nToolbar=1\nAdditory=1\nBanner=0", true, false, true, false, true, false},
      {"Resouce=0\nToolbar=1\nAdditory=0\nBanner=1", false, false, false, false, true, true},
      // Values other than 0 and 1 leave the left panel as it was built; only 1 shows a band.
      {"Resouce=2\nToolbar=2\nAdditory=1\nBanner=1", true, true, true, true, false, true},
      {nullptr, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    m_window.reset();
    if (c.file)
      writeLayout(QStringLiteral("[Layout]\r\n") + QString::fromLatin1(c.file).replace(u'\n', QStringLiteral("\r\n")));
    else
      QFile::remove(m_fx.path(QStringLiteral("Configuration/Layout.ini")));
    open();
    EXPECT_EQ(shown("Panel1"), c.leftPanel);
    // Parts inside a hidden panel are not checked, because isVisibleTo is false for them whatever
    // their own state.
    if (c.leftPanel) {
      EXPECT_EQ(shown("Panel4"), c.resource);
      EXPECT_EQ(shown("Panel6"), c.additory);
      EXPECT_EQ(partsHandleShown(), c.handle);
    }
    EXPECT_EQ(shown("ToolBar1"), c.toolBar);
    EXPECT_EQ(shown("CoolBar2"), c.banner);
  }
}

TEST_F(FolderDialogsTest, ShippedLayoutShowsEveryPart) {
  open();
  for (const char* part : {"Panel1", "Panel4", "Panel6", "ToolBar1", "CoolBar2"})
    EXPECT_TRUE(shown(part)) << part;
  EXPECT_TRUE(partsHandleShown());
  // The resource part's height is the fixed kResourceHeight that TShowLayout gives.
  EXPECT_EQ(child(m_window.get(), "Panel4")->height(), TShowLayout::kResourceHeight);
}

TEST_F(FolderDialogsTest, LayoutDialogAppliesWritesAndCancels) {
  open();
  // Apply: written and shown at once, the dialog stays; Cancel then changes nothing more.
  {
    // The values read afterwards map CheckBox2 to Toolbar, CheckBox3 to Additory and CheckBox4 to
    // Banner. Button3 applies and keeps the dialog open; Button2 then drops the unchecked banner
    // box.
    DialogAnswer answer([&](QWidget* w, int) {
      child<QCheckBox>(w, "CheckBox2")->setChecked(false);
      child<QCheckBox>(w, "CheckBox3")->setChecked(false);
      button(w, "Button3")->click();
      EXPECT_TRUE(w->isVisible());
      child<QCheckBox>(w, "CheckBox4")->setChecked(false);
      button(w, "Button2")->click();
    });
    m_window->ShowLayoutDialog();
  }
  EXPECT_EQ(layoutValue("Toolbar"), QStringLiteral("0"));
  EXPECT_EQ(layoutValue("Additory"), QStringLiteral("0"));
  EXPECT_EQ(layoutValue("Banner"), QStringLiteral("1")) << "cancelled";
  EXPECT_FALSE(shown("ToolBar1"));
  EXPECT_FALSE(shown("Panel6"));
  EXPECT_TRUE(shown("CoolBar2"));
  EXPECT_FALSE(partsHandleShown());
  // The cancelled box stays as the user left it; OK writes and applies it.
  {
    // bannerBox starts true, so the check below shows that the box really was read as unchecked.
    bool bannerBox = true;
    DialogAnswer answer([&](QWidget* w, int) {
      bannerBox = child<QCheckBox>(w, "CheckBox4")->isChecked();
      button(w, "Button1")->click();
    });
    m_window->ShowLayoutDialog();
    EXPECT_FALSE(bannerBox);
  }
  EXPECT_EQ(layoutValue("Banner"), QStringLiteral("0"));
  EXPECT_FALSE(shown("CoolBar2"));

  // The saved layout is the one of the next start.
  m_window.reset();
  open();
  EXPECT_FALSE(shown("ToolBar1"));
  EXPECT_FALSE(shown("CoolBar2"));
  EXPECT_TRUE(shown("Panel4"));
  EXPECT_FALSE(shown("Panel6"));
}

// The additory close button writes Additory=0, hides only that part, and unchecks CheckBox3 of the
// layout dialog. Closing the resource part afterwards hides Panel1, because no part is left in it.
TEST_F(FolderDialogsTest, CloseButtonsHideTheirPartAndWriteIt) {
  open();
  auto* closeResource = child<QAbstractButton>(m_window.get(), "SpeedButton1");
  auto* closeAdditory = child<QAbstractButton>(m_window.get(), "SpeedButton2");
  EXPECT_EQ(closeResource->text(), t("Χ"));
  EXPECT_EQ(closeResource->toolTip(), t("关闭资源文件夹窗口"));
  closeAdditory->click();
  EXPECT_EQ(layoutValue("Additory"), QStringLiteral("0"));
  EXPECT_TRUE(shown("Panel4"));
  EXPECT_FALSE(shown("Panel6"));
  EXPECT_FALSE(partsHandleShown());
  EXPECT_FALSE(child<QCheckBox>(dialog("TfrmLayout"), "CheckBox3")->isChecked());
  // The resource part closed while the other is hidden: the whole left panel goes.
  closeResource->click();
  EXPECT_EQ(layoutValue("Resouce"), QStringLiteral("0"));
  EXPECT_FALSE(shown("Panel1"));
  EXPECT_EQ(layoutValue("Toolbar"), QStringLiteral("1")) << "the other values are written as they are";
}

TEST_F(FolderDialogsTest, TipsGoRoundAndTheLastLineNeedsNoEnd) {
  struct Case {
    QByteArray file;
    QStringList shown; // TipText after opening and after each "下一条"
  };
  // Line ends may be CR LF, LF or a lone CR, and the last line needs none. Three tips show the
  // third and then wrap back to the first.
  const Case cases[] = {
      {gbk(t("一\r\n二\n三\r")), {t("一"), t("二"), t("三"), t("一"), t("二")}},
      {gbk(t("甲\r\n乙")), {t("甲"), t("乙"), t("甲")}},
  };
  for (const Case& c : cases) {
    writeFileBytes(m_fx.path(QStringLiteral("Configuration/PelmoTips.qdt")), c.file);
    TFrmTip tip(m_fx.dir());
    QString error;
    ASSERT_TRUE(tip.LoadTips(&error)) << error.toStdString();
    QStringList shownTips{tip.TipText()->text()};
    for (int i = 1; i < c.shown.size(); ++i) {
      button(&tip, "Next")->click();
      shownTips << tip.TipText()->text();
    }
    EXPECT_EQ(shownTips, c.shown);
  }
  // A file without lines, and one that cannot be read.
  writeFileBytes(m_fx.path(QStringLiteral("Configuration/PelmoTips.qdt")), {});
  {
    TFrmTip tip(m_fx.dir());
    QString error;
    EXPECT_TRUE(tip.LoadTips(&error));
    EXPECT_EQ(tip.TipText()->text(), t("今天没有更新的帖子"));
    EXPECT_FALSE(button(&tip, "Next")->isEnabled());
  }
  QFile::remove(m_fx.path(QStringLiteral("Configuration/PelmoTips.qdt")));
  {
    // The setting is stored as false first, so a checked box shows that the failed load left the
    // box at its default.
    TFrmTip::SetShowAtStartSetting(false);
    TFrmTip tip(m_fx.dir());
    QString error;
    EXPECT_FALSE(tip.LoadTips(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(button(&tip, "Next")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(&tip, "ShowAtStart")->isChecked()) << "no setting was read";
  }
}

TEST_F(FolderDialogsTest, ShippedTipsAreReadable) {
  TFrmTip tip(m_fx.dir());
  QString error;
  ASSERT_TRUE(tip.LoadTips(&error)) << error.toStdString();
  EXPECT_GE(tip.TipLines().size(), 3);
  for (const QString& line : tip.TipLines())
    EXPECT_FALSE(line.trimmed().isEmpty());
  EXPECT_TRUE(tip.TipText()->text().contains(t("子类别"))) << tip.TipText()->text().toStdString();
}

// The stored value is trimmed and read as a number. 0 hides the window, while any other number, a
// missing value or text that is no number shows it.
TEST_F(FolderDialogsTest, IFShowIsReadAsANumberThatDefaultsToShow) {
  struct Case {
    QVariant stored; // invalid: no value
    bool show;
  };
  const Case cases[] = {{QVariant(), true},          {QStringLiteral("0"), false}, {QStringLiteral("1"), true},
                        {QStringLiteral("2"), true}, {QStringLiteral("是"), true}, {QStringLiteral(" 0 "), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    {
      // The settings object lives only in this scope, so it is destroyed, and its change written,
      // before ShowAtStartSetting reads.
      QSettings settings(QStringLiteral("HalvaringInfo"), QString());
      if (c.stored.isValid())
        settings.setValue(QStringLiteral("Vorn 2.01/IFShow"), c.stored);
      else
        settings.remove(QStringLiteral("Vorn 2.01/IFShow"));
    }
    EXPECT_EQ(TFrmTip::ShowAtStartSetting(), c.show);
  }
}

TEST_F(FolderDialogsTest, TipWindowAtStartFollowsIFShow) {
  TFrmTip::SetShowAtStartSetting(true);
  open();
  QDialog* tip = nullptr;
  // The tip window is looked up again on each try, because it may be created only after open()
  // returns.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tip = dialog("TFrmTip");
        return tip && tip->isVisible();
      },
      5000));
  EXPECT_TRUE(tip->windowTitle().startsWith(t("Vorn 每日一帖")));
  EXPECT_TRUE(child<QCheckBox>(tip, "ShowAtStart")->isChecked());
  QTest::qWait(300); // the opening animation
  saveScreen(tip, "tip_window.png");
  // Each "每日一帖" makes a window of its own, starting at the first tip.
  button(tip, "Next")->click();
  m_window->ShowTipWindow();
  EXPECT_EQ(m_window->findChildren<TFrmTip*>().size(), 2);
  for (TFrmTip* w : m_window->findChildren<TFrmTip*>())
    if (w != tip) EXPECT_EQ(w->TipIndex(), 0);

  // Unchecked and closed: the next start shows no tip window.
  for (TFrmTip* w : m_window->findChildren<TFrmTip*>()) {
    child<QCheckBox>(w, "ShowAtStart")->setChecked(false);
    button(w, "CloseBtn")->click();
  }
  EXPECT_FALSE(TFrmTip::ShowAtStartSetting());
  EXPECT_EQ(QSettings(QStringLiteral("HalvaringInfo"), QString()).value(QStringLiteral("Vorn 2.01/IFShow")).toString(),
            QStringLiteral("0"));
  m_window.reset();
  open();
  QTest::qWait(200);
  EXPECT_TRUE(m_window->findChildren<TFrmTip*>().isEmpty());
}

} // namespace
