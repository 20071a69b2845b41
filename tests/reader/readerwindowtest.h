#pragma once

// The reader's main window under test: a fresh install tree with two catalogs and two user
// folders, the window opened on it, and the means to click its tree and list and to answer
// the boxes it asks.
#include "reader/main/recordlistmodel.h"
#include "reader/main/umain.h"
#include "shared/profilefile.h"
#include "tests/reader/readerfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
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

#include "reader/dialogs/utips.h"

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

const QString kNews = t("新闻");
const QString kSports = t("体育");

// Answers the modal boxes that open (questions, messages, input boxes) from inside their
// own event loops, in the order they open, and keeps the first one's text for the test.
class DialogAnswer {
public:
  using Act = std::function<void(QWidget*, int)>; // the box and its number, from 0

  explicit DialogAnswer(Act act) : m_act(std::move(act)) {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w == m_last) return;
      m_last = w;
      if (m_seen == 0) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) m_text = box->text();
        if (auto* input = qobject_cast<QInputDialog*>(w)) m_text = input->windowTitle() + u'|' + input->labelText();
      }
      m_act(w, m_seen++);
    });
    m_timer.start();
  }
  DialogAnswer(const DialogAnswer&) = delete;

  static Act button(QMessageBox::StandardButton which) {
    return [which](QWidget* w, int) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(which)->click();
    };
  }
  // Types text into an input box; a message box in between is acknowledged.
  static Act input(const QString& text) {
    return [text](QWidget* w, int) {
      if (auto* dlg = qobject_cast<QInputDialog*>(w)) {
        dlg->setTextValue(text);
        dlg->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        box->accept();
      }
    };
  }
  [[nodiscard]] QString text() const { return m_text; }
  [[nodiscard]] int seen() const { return m_seen; }

private:
  Act m_act;
  QTimer m_timer;
  QPointer<QWidget> m_last;
  QString m_text;
  int m_seen = 0;
};

class ReaderWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_fx.ok()) << m_fx.error().toStdString();
    m_fx.setReadIni(true, 1);
    // The tip of the day opens at start only where a test asks for it.
    TFrmTip::SetShowAtStartSetting(false);
  }
  void TearDown() override { m_window.reset(); }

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
  QTreeWidget* tree() const { return m_window->findChild<QTreeWidget*>(QStringLiteral("TreeView1")); }
  QTreeView* list() const { return m_window->findChild<QTreeView*>(QStringLiteral("ListView1")); }
  QTabBar* tabs() const { return m_window->findChild<QTabBar*>(QStringLiteral("TabSet1")); }
  QWebEngineView* browser() const { return m_window->findChild<QWebEngineView*>(QStringLiteral("WebBrowser1")); }
  QAction* action(const char* name) const { return m_window->findChild<QAction*>(QString::fromLatin1(name)); }
  // The count text, once the count beside the window has come in.
  QString countText() const {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_window->IsCounting(); }, 10000));
    return m_window->findChild<QLabel*>(QStringLiteral("StatusPanel3"))->text();
  }
  QString label(const char* name) const { return m_window->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

  // Finds a node by its path of texts ("新闻/国内新闻", "垃圾箱") and clicks it with the mouse.
  void clickNode(const QString& path) {
    const QStringList parts = path.split(u'/');
    QTreeWidgetItem* node = nullptr;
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
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
      p->setExpanded(true);
    tree()->scrollToItem(node);
    tree()->doItemsLayout(); // folds and unfolds are laid out when the view next paints
    const QRect r = tree()->visualItemRect(node);
    ASSERT_TRUE(r.isValid()) << path.toStdString();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(tree()->currentItem(), node);
  }
  void clickRow(int rowIndex, Qt::KeyboardModifiers mods = {}) {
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
    return QTest::qWaitFor([&] { return browser()->url() == QUrl::fromLocalFile(m_window->PageFile()); }, 10000);
  }

  ReaderFixture m_fx;
  std::unique_ptr<TFrmMain> m_window;
};

} // namespace
