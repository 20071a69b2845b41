/*
 * Gives each window test a fresh ReaderFixture tree and opens TFrmMain on it through open(). It
 * wraps the window's named children so tests can click tree nodes and list rows with the mouse and
 * read back titles, columns, labels and counts. SetUp runs first, then open(). Every accessor
 * finds its widget by object name on each call through m_window, so none can be used before open()
 * or after TearDown resets the window. TearDown destroys the window before the fixture members go.
 */
#pragma once

// The reader's main window on a fresh install tree, with a helper that answers the modal
// boxes the window opens.
#include "reader/dialogs/utips.h"
#include "reader/main/umain.h"
#include "tests/reader/dialoganswer.h"
#include "tests/reader/readerfixture.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline QString t(const char* s) {
  return QString::fromUtf8(s);
}

// These are catalog names as kCatalogIni spells them. They are inline so that every test file
// including this header shares one definition.
inline const QString kNews = t("新闻");
inline const QString kSports = t("体育");

class ReaderWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
    // The read setting is on, with a one-second ShowTime, for every test.
    m_fx.setReadIni(true, 1);
    // The tip of the day opens at start only where a test asks for it.
    TFrmTip::SetShowAtStartSetting(false);
  }
  void TearDown() override { m_window.reset(); }

  // Only title and gettime are set. Tests that depend on the list's order pass distinct times.
  FixtureRow row(const QString& title, const QString& gettime = t("2026-03-01 10:00:00")) {
    FixtureRow r;
    r.title = title;
    r.gettime = gettime;
    return r;
  }

  void open() {
    m_window = std::make_unique<TFrmMain>(m_fx.dir());
    m_window->resize(1280, 860);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  }
  // findChild returns null when no child has that name. label() and countText() dereference their
  // label without checking.
  QTreeWidget* tree() const { return m_window->findChild<QTreeWidget*>(QStringLiteral("TreeView1")); }
  QTreeView* list() const { return m_window->findChild<QTreeView*>(QStringLiteral("ListView1")); }
  QTabBar* tabs() const { return m_window->findChild<QTabBar*>(QStringLiteral("TabSet1")); }
  QWebEngineView* browser() const { return m_window->findChild<QWebEngineView*>(QStringLiteral("WebBrowser1")); }
  QAction* action(const char* name) const { return m_window->findChild<QAction*>(QString::fromLatin1(name)); }
  // The count text, once the count beside the window has come in.
  QString countText() const {
    // If counting has not ended after 10 seconds, the test fails but the current label text is
    // still returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_window->IsCounting(); }, 10000));
    return m_window->findChild<QLabel*>(QStringLiteral("StatusPanel3"))->text();
  }
  QString label(const char* name) const { return m_window->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

  // Finds a node by its path of texts ("新闻/国内新闻", "垃圾箱") and clicks it with the mouse.
  void clickNode(const QString& path) {
    const QStringList parts = path.split(u'/');
    QTreeWidgetItem* node = nullptr;
    // The search goes at most three levels deep. A one-part path matches a top-level item or a
    // child of one. A two-part path matches a grandchild: "新闻/国内新闻" finds the child 新闻, then its
    // child 国内新闻. When several grandchildren share the text, the last one wins.
    for (int i = 0; i < tree()->topLevelItemCount() && !node; ++i) {
      QTreeWidgetItem* top = tree()->topLevelItem(i);
      if (top->text(0) == parts[0] && parts.size() == 1) node = top;
      for (int j = 0; j < top->childCount() && !node; ++j) {
        QTreeWidgetItem* child = top->child(j);
        if (child->text(0) != parts[0]) continue;
        if (parts.size() == 1) {
          node = child;
          break;
        }
        for (int k = 0; k < child->childCount(); ++k)
          if (child->child(k)->text(0) == parts[1]) node = child->child(k);
      }
    }
    ASSERT_NE(node, nullptr) << path.toStdString();
    // Parents are expanded first, because an item under a folded parent has no valid rect to
    // click.
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
      p->setExpanded(true);
    tree()->scrollToItem(node);
    tree()->doItemsLayout(); // folds and unfolds are laid out when the view next paints
    const QRect r = tree()->visualItemRect(node);
    ASSERT_TRUE(r.isValid()) << path.toStdString();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, r.center());
    // Checks that the click landed on this node and not on a neighbour.
    ASSERT_EQ(tree()->currentItem(), node);
  }
  void clickRow(int rowIndex, Qt::KeyboardModifiers mods = {}) {
    // Column 2 holds the title, the same column titles() reads.
    const QModelIndex i = list()->model()->index(rowIndex, 2);
    list()->scrollTo(i);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, mods, list()->visualRect(i).center());
  }
  QStringList titles() const {
    QStringList out;
    for (int r = 0; r < list()->model()->rowCount(); ++r)
      out << list()->model()->index(r, 2).data().toString();
    return out;
  }
  QStringList column(int c) const {
    QStringList out;
    for (int r = 0; r < list()->model()->rowCount(); ++r)
      out << list()->model()->index(r, c).data().toString();
    return out;
  }
  QStringList captions() const {
    QStringList out;
    for (int c = 0; c < 5; ++c)
      out << list()->model()->headerData(c, Qt::Horizontal).toString();
    return out;
  }
  bool waitForPage() {
    // Returns true once the browser's URL equals the window's page file as a local-file URL, or
    // false after 10 seconds.
    return QTest::qWaitFor([&] { return browser()->url() == QUrl::fromLocalFile(m_window->PageFile()); }, 10000);
  }

  ReaderFixture m_fx;
  std::unique_ptr<TFrmMain> m_window;
};
