/*
 * Drives the search window through its named child widgets and checks which records of a fixture
 * store it lists and how it counts them. SearchWindowTest fills a ReaderFixture, opens a
 * TFrmSearch over the fixture's folder, sets criteria by object name, presses Button2 and waits
 * until isSearching() turns false before reading the list model and the StatusPanel1 label.
 * ReaderSearchTest instead takes the hidden search window that a TFrmMain creates, shows it
 * through ShowSearchWindow, and writes criteria by clicking the main window's tree. Tests that run
 * several searches press Button4 first so that earlier criteria do not leak into later ones.
 */
#include "reader/dialogs/usearch.h"
#include "reader/main/umain.h"
#include "tests/reader/dialoganswer.h"
#include "tests/reader/readerfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSemaphore>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Decodes each literal as UTF-8; the table, type, title and count strings below are all built
// through it.
QString t(const char* s) {
  return QString::fromUtf8(s);
}

// Catalog display name written into Edit1 as the search scope; Button4 clears Edit1, so tests set
// it again after each reset.
const QString kNews = t("新闻");

class SearchWindowTest : public ::testing::Test {
protected:
  // Stops the test before any window is built when the fixture could not be prepared, printing the
  // fixture's error.
  void SetUp() override {
    ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
    m_fx.setReadIni(false, 1);
  }

  // Builds a record received at 10:00 on its day, e.g. day 2026-03-02 gives gettime 2026-03-02
  // 10:00:00; the date-picker cases below depend on that fixed time.
  FixtureRow row(const QString& title, const QString& type = t("国内新闻"), const QString& day = t("2026-03-01")) {
    FixtureRow r;
    r.title = title;
    r.type = type;
    r.getdate = day;
    r.gettime = day + t(" 10:00:00");
    return r;
  }

  // The window is owned by m_ownSearch, while the helpers use m_search, which ReaderSearchTest
  // points at the main window's child instead; waiting for exposure lets the height and visibility
  // checks see a shown window.
  void openSearch() {
    m_ownSearch = std::make_unique<TFrmSearch>(m_fx.dir());
    m_search = m_ownSearch.get();
    m_search->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_search));
  }
  // Finds a child widget by object name; returns null when the name or type does not match.
  template <typename T> T* control(const char* name) const {
    return m_search->findChild<T*>(QString::fromLatin1(name));
  }
  void click(const char* button) { control<QPushButton>(button)->click(); }
  // Starts a search and waits until its rows (or its failure) reached the window.
  void search() {
    click("Button2");
    // ASSERT here returns only from this helper, so a search that does not finish within 10 s
    // marks the test failed while the caller goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_search->isSearching(); }, 10000));
  }
  // Reads column 2, the title column by its header, and sorts, so comparisons do not depend on the
  // order in which rows arrive.
  QStringList titles() const {
    QStringList out;
    const QAbstractItemModel* model = m_search->ListView1()->model();
    for (int r = 0; r < model->rowCount(); ++r)
      out << model->index(r, 2).data().toString();
    out.sort();
    return out;
  }
  // Status text of the form N条记录,M条已读: the number of found rows and how many of them are read.
  QString countText() const { return control<QLabel>("StatusPanel1")->text(); }
  // Each picker is a composite of a checkbox that switches the bound on and a date-time edit that
  // holds it; both are set so the bound takes part in the search.
  void setPicker(const char* name, const QDateTime& value) {
    auto* picker = control<QWidget>(name);
    picker->findChild<QCheckBox*>()->setChecked(true);
    picker->findChild<QDateTimeEdit*>()->setDateTime(value);
  }

  ReaderFixture m_fx;
  // Set only by openSearch; stays empty in ReaderSearchTest, whose window is a child of the main
  // window.
  std::unique_ptr<TFrmSearch> m_ownSearch;
  TFrmSearch* m_search = nullptr;
};

// What each criterion lets through, searched in the catalog 新闻 by its display name.
TEST_F(SearchWindowTest, CriteriaSelectTheRecordsOfTheScopeCatalog) {
  m_fx.add(row(t("国内一"), t("国内新闻"), t("2026-03-01")));
  m_fx.add(row(t("国内二"), t("国内要闻"), t("2026-03-02")));
  m_fx.add(row(t("国际一"), t("国际新闻"), t("2026-03-03")));
  m_fx.add(row(t("It's 新的"), t("国际新闻"), t("2026-03-03")));
  FixtureRow done = row(t("已入库的"), t("科技新闻"), t("2026-03-04"));
  done.state = t("已入库");
  done.ifread = true;
  m_fx.add(done);
  FixtureRow sports = row(t("球赛"), t("足球"), t("2026-03-01"));
  sports.table = t("体育");
  m_fx.add(sports);
  // A row with id 0 is no record.
  ASSERT_TRUE(m_fx.probe().exec(
      t("insert into 新闻(id,bigtype,type,title,content,image1,image2,image3,getdate,gettime,state,Himage1,Himage2,"
        "Himage3,Limage1,Limage2,Limage3,ifread) values(0,'新闻','国内新闻','零号','','','','','2026-03-01',"
        "'2026-03-01 10:00:00','未入库','','','','','','',0)")))
      << m_fx.probe().error().toStdString();
  openSearch();

  // With only the scope set, 球赛 lives in table 体育 and 零号 has id 0, which leaves five rows; only
  // 已入库的 has ifread set, hence 5条记录,1条已读.
  const QStringList all{t("It's 新的"), t("国内一"), t("国内二"), t("国际一"), t("已入库的")};
  struct Case {
    const char* name;
    std::function<void()> set;
    QStringList titles;
    QString count;
  };
  // The picker cases show that bounds compare by day: before 3-02 at 09:30 still keeps 国内二,
  // received 3-02 at 10:00, while after 3-03 at 09:30 drops both 3-03 rows and the same bound at
  // 00:00 keeps them.
  const Case cases[] = {
      {"no criteria", [] {}, all, t("5条记录,1条已读")},
      {"sub-category contains",
       [&] { control<QLineEdit>("Edit3")->setText(t("国内")); },
       {t("国内一"), t("国内二")},
       t("2条记录,0条已读")},
      {"title with an apostrophe is a value",
       [&] { control<QLineEdit>("Edit2")->setText(t("It's")); },
       {t("It's 新的")},
       t("1条记录,0条已读")},
      {"an apostrophe cannot widen the statement",
       [&] { control<QLineEdit>("Edit2")->setText(t("x' or '1'='1")); },
       {},
       t("0条记录,0条已读")},
      {"state",
       [&] {
         // CheckBox2 enables ComboBoxEx1, whose current entry is 已入库 on opening (see the shape
         // test), so only the stored record remains.
         control<QCheckBox>("CheckBox2")->setChecked(true);
         control<QComboBox>("ComboBoxEx1")->setCurrentIndex(0);
       },
       {t("已入库的")},
       t("1条记录,1条已读")},
      {"received before a day includes that day",
       [&] { setPicker("DateTimePicker1", QDateTime(QDate(2026, 3, 2), QTime(9, 30))); },
       {t("国内一"), t("国内二")},
       t("2条记录,0条已读")},
      {"received after a day at a time after midnight excludes that day",
       [&] { setPicker("DateTimePicker2", QDateTime(QDate(2026, 3, 3), QTime(9, 30))); },
       {t("已入库的")},
       t("1条记录,1条已读")},
      {"received after a day at midnight includes that day",
       [&] { setPicker("DateTimePicker2", QDateTime(QDate(2026, 3, 3), QTime(0, 0))); },
       {t("It's 新的"), t("国际一"), t("已入库的")},
       t("3条记录,1条已读")},
      {"the other catalog's table",
       [&] { control<QLineEdit>("Edit1")->setText(t("体育")); },
       {t("球赛")},
       t("1条记录,0条已读")},
  };
  // Button4 resets every criterion before each case, so the scope is written first and the case's
  // setter runs after it; the last case overwrites that scope with 体育.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    click("Button4");
    control<QLineEdit>("Edit1")->setText(kNews);
    c.set();
    search();
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(countText(), c.count);
  }
}

TEST_F(SearchWindowTest, FoundRowsShowTheirSubCategoryTwiceAndTheirPicture) {
  FixtureRow r = row(t("读过的"), t("国内新闻"), t("2002-03-06"));
  r.ifread = true;
  m_fx.add(r);
  openSearch();
  control<QLineEdit>("Edit1")->setText(kNews);
  search();
  const QAbstractItemModel* model = m_search->ListView1()->model();
  ASSERT_EQ(model->rowCount(), 1);
  QStringList captions, texts;
  for (int c = 0; c < 5; ++c) {
    captions << model->headerData(c, Qt::Horizontal).toString();
    texts << model->index(0, c).data().toString();
  }
  EXPECT_EQ(captions, (QStringList{t("!"), t("@"), t("标题"), t("接收时间"), t("文件夹")}));
  // Column 0 has no text, the sub-category fills both column 1 and column 4, and the date
  // 2002-03-06 shows as 2002/3/6 without zero padding.
  EXPECT_EQ(texts, (QStringList{QString(), t("国内新闻"), t("读过的"), QStringLiteral("2002/3/6"), t("国内新闻")}));
  // The read state is held in UserRole of column 0: a row with ifread true gives 1.
  EXPECT_EQ(model->index(0, 0).data(Qt::UserRole).toInt(), 1);
}

TEST_F(SearchWindowTest, ShapesFollowShowingSearchingAndNewSearch) {
  m_fx.add(row(t("一条")));
  openSearch();
  // Before any search the window is compact with the list hidden; the state box stays disabled
  // until CheckBox2 is checked, and already shows 已入库.
  EXPECT_EQ(m_search->height(), TFrmSearch::kCompactHeight);
  EXPECT_FALSE(m_search->ListView1()->isVisible());
  EXPECT_FALSE(control<QComboBox>("ComboBoxEx1")->isEnabled());
  EXPECT_EQ(control<QComboBox>("ComboBoxEx1")->currentText(), t("已入库"));

  control<QLineEdit>("Edit1")->setText(kNews);
  search();
  // A finished search switches to the expanded height and shows the list and the status bar.
  EXPECT_EQ(m_search->height(), TFrmSearch::kExpandedHeight);
  EXPECT_TRUE(m_search->ListView1()->isVisible());
  EXPECT_TRUE(control<QStatusBar>("StatusBar1")->isVisible());
  EXPECT_EQ(titles(), QStringList{t("一条")});

  // Closed and shown again: compact, the earlier results out of sight.
  click("Button3");
  // Button3 only hides the window, so the same object is shown again below.
  EXPECT_FALSE(m_search->isVisible());
  m_search->show();
  EXPECT_EQ(m_search->height(), TFrmSearch::kCompactHeight);
  EXPECT_FALSE(m_search->ListView1()->isVisible());
  EXPECT_FALSE(control<QStatusBar>("StatusBar1")->isVisible());
}

TEST_F(SearchWindowTest, NewSearchClearsTheCriteriaAndThenFindsNothingWithoutAMessage) {
  m_fx.add(row(t("一条")));
  m_fx.add(row(t("两条")));
  openSearch();
  control<QLineEdit>("Edit1")->setText(kNews);
  control<QLineEdit>("Edit2")->setText(t("条"));
  control<QLineEdit>("Edit3")->setText(t("国内"));
  control<QCheckBox>("CheckBox2")->setChecked(true);
  setPicker("DateTimePicker1", QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
  setPicker("DateTimePicker2", QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
  // Unchecking CheckBox2 again drops the state criterion; the pickers bound receipt between 2000
  // and 2030, so both rows pass.
  control<QCheckBox>("CheckBox2")->setChecked(false);
  search();
  ASSERT_EQ(titles().size(), 2);
  ASSERT_EQ(countText(), t("2条记录,0条已读"));

  click("Button4");
  for (const char* edit : {"Edit1", "Edit2", "Edit3"})
    EXPECT_TRUE(control<QLineEdit>(edit)->text().isEmpty()) << edit;
  EXPECT_FALSE(control<QCheckBox>("CheckBox2")->isChecked());
  EXPECT_FALSE(control<QComboBox>("ComboBoxEx1")->isEnabled());
  for (const char* picker : {"DateTimePicker1", "DateTimePicker2"})
    EXPECT_FALSE(control<QWidget>(picker)->findChild<QCheckBox*>()->isChecked()) << picker;
  EXPECT_EQ(m_search->height(), TFrmSearch::kCompactHeight);

  // Without a scope the search fails quietly: the list empties, the count stays.
  bool boxShown = false;
  QTimer watch;
  // Checks for a modal widget every 10 ms during the search and the 100 ms after it, which would
  // catch a message box had one opened.
  QObject::connect(&watch, &QTimer::timeout, [&] { boxShown = boxShown || QApplication::activeModalWidget(); });
  watch.start(10);
  search();
  QTest::qWait(100);
  EXPECT_FALSE(boxShown);
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(countText(), t("2条记录,0条已读"));

  // A scope that names no catalog does the same.
  control<QLineEdit>("Edit1")->setText(t("无此类别"));
  search();
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(countText(), t("2条记录,0条已读"));
}

TEST_F(SearchWindowTest, NoRowsCountsZero) {
  openSearch();
  control<QLineEdit>("Edit1")->setText(kNews);
  // A search that succeeds with no rows rewrites the count, unlike the failed searches of the
  // previous test.
  search();
  EXPECT_TRUE(titles().isEmpty());
  EXPECT_EQ(countText(), t("0条记录,0条已读"));
}

// The older search finishes after the newer one has filled the list: the list keeps the
// newer one's rows.
TEST_F(SearchWindowTest, OlderSearchFinishingLastDoesNotOverwriteTheNewer) {
  m_fx.add(row(t("旧的")));
  m_fx.add(row(t("新的")));
  openSearch();
  // Starts with no resources, so the older search's thread blocks in acquire until the release
  // below.
  QSemaphore holdOlder;
  // The older search is the one for "旧": the two threads may reach the store in either order.
  m_search->setSearchRunner(
      [&](const QString& store, const SearchCriteria& c, QList<FoundRecord>* rows, QString* error) {
        // Runs the real store search first, so the older thread already holds its rows while it
        // waits.
        const bool ok = TSearchThread::searchStore(store, c, rows, error);
        if (c.title == t("旧")) holdOlder.acquire();
        return ok;
      });
  control<QLineEdit>("Edit1")->setText(kNews);
  control<QLineEdit>("Edit2")->setText(t("旧"));
  // Button2 is pressed without waiting; search() then returns once isSearching() turns false for
  // the newer search, while the older thread is still blocked.
  click("Button2");
  control<QLineEdit>("Edit2")->setText(t("新"));
  search();
  EXPECT_EQ(titles(), QStringList{t("新的")});

  holdOlder.release();
  // Once no TSearchThread child is left, the older thread has finished, so the checks below see
  // whatever it did to the list.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_search->findChildren<TSearchThread*>().isEmpty(); }, 10000));
  EXPECT_EQ(titles(), QStringList{t("新的")});
  EXPECT_EQ(countText(), t("1条记录,0条已读"));
}

// The search window as the reader creates it: hidden, written by the tree, previewing
// through the main window.
class ReaderSearchTest : public SearchWindowTest {
protected:
  // Destroys the main window, and with it the search window that m_search points to, before the
  // fixture goes.
  void TearDown() override { m_window.reset(); }
  // The search window exists hidden as a child of the main window; ShowSearchWindow shows it, and
  // m_search then points at it while m_ownSearch stays empty.
  void openReader() {
    m_window = std::make_unique<TFrmMain>(m_fx.dir());
    m_window->resize(1280, 860);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    auto* search = m_window->findChild<TFrmSearch*>();
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isVisible());
    m_window->ShowSearchWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
    m_search = search;
  }
  // Expands every ancestor and lays the tree out again so that visualItemRect is current before a
  // real mouse click; the current-item check confirms that the click landed.
  void clickNode(QTreeWidgetItem* node) {
    auto* tree = m_window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
      p->setExpanded(true);
    tree->scrollToItem(node);
    tree->doItemsLayout();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    ASSERT_EQ(tree->currentItem(), node);
  }
  // Children of the first top-level item; index 0 is the catalog 新闻 and index 1 is 体育.
  QTreeWidgetItem* catalogNode(int i) const {
    return m_window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"))->topLevelItem(0)->child(i);
  }
  QMainWindow* preview() const { return m_window->findChild<QMainWindow*>(QStringLiteral("TFrmPreview")); }

  std::unique_ptr<TFrmMain> m_window;
};

TEST_F(ReaderSearchTest, TreeClicksWriteTheScopeAndSubCategory) {
  openReader();
  // A sub-category node writes its catalog into Edit1 and its own name into Edit3.
  clickNode(catalogNode(0)->child(1)); // 新闻/国际新闻
  EXPECT_EQ(control<QLineEdit>("Edit1")->text(), kNews);
  EXPECT_EQ(control<QLineEdit>("Edit3")->text(), t("国际新闻"));
  // A catalog writes the scope only; what the user typed as sub-category stays.
  control<QLineEdit>("Edit3")->setText(t("自己打的"));
  clickNode(catalogNode(1)); // 体育
  EXPECT_EQ(control<QLineEdit>("Edit1")->text(), t("体育"));
  EXPECT_EQ(control<QLineEdit>("Edit3")->text(), t("自己打的"));
}

TEST_F(ReaderSearchTest, PreviewNeedsASelectedRow) {
  m_fx.add(row(t("找到的"), t("国内新闻"), t("2026-03-05")));
  openReader();
  clickNode(catalogNode(0)); // 新闻: the scope, and the table the preview reads
  search();
  ASSERT_EQ(titles(), QStringList{t("找到的")});
  QAction* n4 = m_search->findChild<QAction*>(QStringLiteral("N4"));
  ASSERT_NE(n4, nullptr);

  // With no selected row, N4 leaves the preview hidden.
  n4->trigger();
  EXPECT_FALSE(preview()->isVisible());

  // Selects the whole first row through the selection model, as a user click would.
  m_search->ListView1()->selectionModel()->select(m_search->ListView1()->model()->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  n4->trigger();
  ASSERT_TRUE(preview()->isVisible());
  EXPECT_EQ(preview()->windowTitle(), t("找到的"));
  EXPECT_EQ(preview()->findChild<QLabel*>(QStringLiteral("Label1"))->text(), t("类别：国内新闻"));
  EXPECT_EQ(preview()->findChild<QLabel*>(QStringLiteral("Label2"))->text(), t("标题：找到的"));

  // Saves a screenshot of the expanded window to the folder the build names; raise and the 200 ms
  // wait let the window paint on top before grab.
  const QString screens = QStringLiteral(VORN_SCREENS_DIR);
  QDir().mkpath(screens);
  m_search->raise();
  QTest::qWait(200);
  EXPECT_TRUE(m_search->grab().save(screens + QStringLiteral("/search_expanded.png")));
}

} // namespace
