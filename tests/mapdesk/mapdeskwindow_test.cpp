// Mapdesk's windows against real databases: the connection tree, the connection dialog and
// its builder, the field list, the properties, the association dialogs and the script
// editor, and a transfer driven by what was made through them.
#include "agent/transfer/transfercommand.h"
#include "mapdesk/connbuilder.h"
#include "mapdesk/connectiondraft.h"
#include "mapdesk/udatacon.h"
#include "mapdesk/udataconn.h"
#include "mapdesk/udatapropty.h"
#include "mapdesk/uscripteditor.h"
#include "mapdesk/usetvalues.h"
#include "platform/connectionstring.h"
#include "shared/installpaths.h"
#include "shared/pendingranges.h"
#include "shared/profilefile.h"
#include "shared/readini.h"
#include "tests/mapdesk/mapdeskfixture.h"
#include "tests/store/storefixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

class MapdeskWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_store.ok()) << m_store.error().toStdString();
    // A second catalog beside the shipped one, with the same fields.
    ProfileFile catalogs(m_store.path("Configuration/Catalog.ini"));
    ASSERT_TRUE(catalogs.writeString("Catalogs", t("体育"), t("体育")));
    for (const auto& [label, column] : catalogs.readSectionValues(t("新闻Fields")))
      ASSERT_TRUE(catalogs.writeString(t("体育Fields"), label, column));
    m_news = m_targets.sqlite("site.db", {"create table News(id integer primary key autoincrement, Title varchar(80), "
                                          "Body text, Kind int, Source varchar(20), Hot boolean, Score float)",
                                          "create table Links(url varchar(200))"});
  }

  TfrmMain& window() {
    if (!m_window) m_window = std::make_unique<TfrmMain>(m_store.dir());
    return *m_window;
  }
  QTreeWidget* tree() { return window().findChild<QTreeWidget*>("tvwMain"); }
  QTreeWidget* list() { return window().findChild<QTreeWidget*>("lvwMain"); }
  QString datacon(const QString& name) const { return m_store.path("Datacon/" + name); }

  // The tree as text: "root(A(T1,T2),B!)", "!" marking a connection that cannot be reached.
  QString treeText() {
    std::function<QString(QTreeWidgetItem*)> text = [&](QTreeWidgetItem* item) {
      QString s = item->text(0);
      if (item->data(0, TfrmMain::KindRole).toInt() == TfrmMain::ConnectionNode &&
          !item->data(0, TfrmMain::ReachableRole).toBool())
        s += u'!';
      if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
          children << text(item->child(i));
        s += u'(' + children.join(u',') + u')';
      }
      return s;
    };
    QStringList top;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
      top << text(tree()->topLevelItem(i));
    return top.join(u';');
  }

  QTreeWidgetItem* node(const QString& connection, const QString& table = {}) {
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
      QTreeWidgetItem* c = root->child(i);
      if (c->text(0) != connection) continue;
      if (table.isEmpty()) return c;
      for (int j = 0; j < c->childCount(); ++j)
        if (c->child(j)->text(0) == table) return c->child(j);
    }
    return nullptr;
  }

  void click(QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    tree()->setCurrentItem(item);
    window().tvwMainClick(item);
  }

  void selectField(const QString& field) {
    const auto rows = list()->findItems(field, Qt::MatchExactly, TfrmMain::FieldColumn);
    ASSERT_EQ(rows.size(), 1) << field.toStdString();
    list()->setCurrentItem(rows[0]);
  }

  QString rowText(const QString& field, int column = TfrmMain::AssociationColumn) {
    const auto rows = list()->findItems(field, Qt::MatchExactly, TfrmMain::FieldColumn);
    return rows.isEmpty() ? QStringLiteral("<no row>") : rows[0]->text(column);
  }

  // A connection made directly in the files.
  void addConnection(const QString& name, const QString& connectionString) {
    MapdeskConnections c(m_store.dir());
    ASSERT_EQ(c.create(name), MapdeskConnections::CreateResult::Created);
    ASSERT_TRUE(c.writeConnectionString(name, connectionString));
  }

  // "新建数据库连接" with a name typed into the input box; inDialog acts in the connection
  // dialog (and may open the builder, handled by inBuilder). Returns the message texts shown.
  QStringList newConnection(const QString& name, const std::function<void(TfrmConn*)>& inDialog,
                            const std::function<void(TfrmConnBuilder*)>& inBuilder = {}) {
    DialogAnswer answer([&](QWidget* w, int) {
      if (auto* builder = qobject_cast<TfrmConnBuilder*>(w)) {
        if (inBuilder) inBuilder(builder);
      } else if (auto* conn = qobject_cast<TfrmConn*>(w)) {
        inDialog(conn);
      } else {
        DialogAnswer::input(name)(w, 0);
      }
    });
    window().command("ToolButton1")->trigger();
    return answer.texts();
  }

  static void pickSqliteFile(TfrmConnBuilder* b, const QString& file) {
    b->findChild<QComboBox*>("DriverBox")->setCurrentIndex(0);
    b->findChild<QLineEdit*>("FileEdit")->setText(file);
  }

  StoreFixture m_store;
  TargetDatabases m_targets;
  QString m_news;
  std::unique_ptr<TfrmMain> m_window;
};

// Without datacon.ini the tree holds its root alone, and the commands on a connection wait.
TEST_F(MapdeskWindowTest, NoConnectionListShowsTheRootOnly) {
  QFile::remove(datacon("datacon.ini"));
  EXPECT_EQ(treeText(), t("数据库连接根目录"));
  for (const char* name : {"ToolButton2", "ToolButton3", "D2", "P1", "N6", "N8", "N9", "N19", "N20", "N21"})
    EXPECT_FALSE(window().command(name)->isEnabled()) << name;
  EXPECT_EQ(window().command("N4")->shortcut(), QKeySequence("Ctrl+E"));
  EXPECT_EQ(window().command("N16")->shortcut(), QKeySequence("Ctrl+B"));
  EXPECT_EQ(window().command("N25")->shortcut(), QKeySequence("F1"));
  EXPECT_EQ(window().windowTitle(), t("Vorn 数据库连接管理程序"));
}

// A connection made through the builder ("测试连接" first) lists its tables, without SQLite's own.
TEST_F(MapdeskWindowTest, NewConnectionThroughTheBuilderListsItsTables) {
  QString tested;
  const QStringList messages = newConnection(
      t("站点"),
      [](TfrmConn* conn) {
        conn->findChild<QToolButton*>("SpeedButton2")->click();
        conn->findChild<QPushButton*>("Button1")->click();
      },
      [&](TfrmConnBuilder* b) {
        pickSqliteFile(b, m_targets.path("nothere.db"));
        b->TestButtonClick();
        const QString failed = b->resultText();
        pickSqliteFile(b, m_news);
        b->TestButtonClick();
        tested = failed + u'|' + b->resultText();
        b->findChild<QPushButton*>("OkButton")->click();
      });
  EXPECT_TRUE(messages.size() == 1) << messages.join(u'/').toStdString();
  EXPECT_TRUE(tested.startsWith(t("测试连接失败：数据库文件不存在"))) << tested.toStdString();
  EXPECT_TRUE(tested.endsWith(t("测试连接成功。"))) << tested.toStdString();
  EXPECT_EQ(treeText(), t("数据库连接根目录(站点(News,Links))"));
  EXPECT_EQ(ProfileFile(datacon(t("站点.qdt"))).readString("Connection", "ConnectionString"),
            "Provider=SQLite;Data Source=" + m_news);
}

// Closed with the close box, the new connection keeps its key and a file with only its
// version; the tree then shows it as unreachable and keeps the other connections.
TEST_F(MapdeskWindowTest, DialogClosedWithTheCloseBoxLeavesAnUnreachableConnection) {
  addConnection("A", TargetDatabases::sqliteConnection(m_news));
  window();
  newConnection("B", [](TfrmConn* conn) { conn->close(); });
  EXPECT_EQ(MapdeskConnections(m_store.dir()).names(), QStringList({"A", "B"}));
  const ProfileFile file(datacon("B.qdt"));
  EXPECT_EQ(file.readSections(), QStringList({"ConnectionVersion"}));
  window().BuildConnectionTree();
  EXPECT_EQ(treeText(), t("数据库连接根目录(A(News,Links),B!)"));
  EXPECT_FALSE(node("B")->toolTip(0).isEmpty());
  // The unreachable connection can still be deleted.
  click(node("B"));
  window().command("D1")->trigger();
  EXPECT_EQ(treeText(), t("数据库连接根目录(A(News,Links))"));
  EXPECT_FALSE(QFile::exists(datacon("B.qdt")));
}

// The dialog keeps its value: a second new connection stores the first one's at once.
TEST_F(MapdeskWindowTest, SecondNewConnectionReusesTheFirstValues) {
  newConnection(
      "A",
      [](TfrmConn* conn) {
        conn->findChild<QToolButton*>("SpeedButton2")->click();
        conn->findChild<QPushButton*>("Button1")->click();
      },
      [&](TfrmConnBuilder* b) {
        pickSqliteFile(b, m_news);
        b->findChild<QPushButton*>("OkButton")->click();
      });
  QString shown;
  newConnection("B", [&](TfrmConn* conn) {
    shown = conn->findChild<QLineEdit*>("datalinksource")->text();
    conn->findChild<QPushButton*>("Button1")->click();
  });
  EXPECT_EQ(shown, "Provider=SQLite;Data Source=" + m_news);
  EXPECT_EQ(MapdeskConnections(m_store.dir()).connectionString("B"), shown);
  EXPECT_EQ(treeText(), t("数据库连接根目录(A(News,Links),B(News,Links))"));
}

// A built string's password is starred in the dialog's field, as in the properties window; the
// field then changes only through the builder, and the stored string keeps the password.
TEST_F(MapdeskWindowTest, BuiltStringShowsItsPasswordStarred) {
  const QString built = "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=site;User ID=web;Password=Secret99";
  QString shown;
  bool readOnly = false;
  newConnection(
      "A",
      [&](TfrmConn* conn) {
        conn->findChild<QToolButton*>("SpeedButton2")->click();
        auto* field = conn->findChild<QLineEdit*>("datalinksource");
        shown = field->text();
        readOnly = field->isReadOnly();
        conn->findChild<QPushButton*>("Button1")->click();
      },
      [&](TfrmConnBuilder* b) {
        b->setConnectionString(built);
        b->findChild<QPushButton*>("OkButton")->click();
      });
  const QString stored = MapdeskConnections(m_store.dir()).connectionString("A");
  EXPECT_EQ(ConnectionString::parse(stored).value_or(ConnectionParts()).password, "Secret99");
  EXPECT_FALSE(shown.contains("Secret99")) << shown.toStdString();
  EXPECT_EQ(shown, ConnectionString::masked(stored));
  EXPECT_TRUE(readOnly);
}

// A database's message in a tip shows as written, never as rich text with its pictures.
TEST_F(MapdeskWindowTest, UnreachableConnectionTipShowsTheMessageAsWritten) {
  addConnection("B", "Provider=SQLite;Data Source=" + m_targets.path("<img src=x.gif>.db"));
  window().BuildConnectionTree();
  const GuessedText tip = asGuessed(node("B")->toolTip(0));
  EXPECT_FALSE(tip.picture);
  EXPECT_TRUE(tip.shown.contains("<img src=x.gif>.db")) << tip.shown.toStdString();
}

// "确定" with both fields empty asks for a connection and stays; "取消" takes key and file away.
TEST_F(MapdeskWindowTest, EmptyDialogAsksForAConnectionAndCancelRemovesIt) {
  QStringList inner;
  bool stillOpen = false;
  newConnection("A", [&](TfrmConn* conn) {
    DialogAnswer box(DialogAnswer::acknowledge());
    conn->findChild<QPushButton*>("Button1")->click();
    inner = box.texts();
    stillOpen = conn->isVisible();
    conn->findChild<QPushButton*>("Button2")->click();
  });
  EXPECT_EQ(inner, QStringList({t("请定制数据库连接")}));
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(MapdeskConnections(m_store.dir()).names().isEmpty());
  EXPECT_FALSE(QFile::exists(datacon("A.qdt")));
}

// Names: empty, duplicate (letter case counting) and names the files cannot hold.
TEST_F(MapdeskWindowTest, NewConnectionNamesAreChecked) {
  addConnection("Site", TargetDatabases::sqliteConnection(m_news));
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {{"", "您必须输入数据库连结名"},
                        {"Site", "已经有重名数据库连接，请更名重建"},
                        {"a=b", "不能使用连接名“a=b”：名称中不能含有“=”"},
                        {"x/y", "不能使用连接名“x/y”：连接名称是文件名，不能含有“/”"}};
  for (const Case& c : cases) {
    const QStringList texts = newConnection(t(c.name), [](TfrmConn* conn) { conn->close(); });
    ASSERT_EQ(texts.size(), 2) << c.name;
    EXPECT_EQ(texts[1], t(c.message));
  }
  EXPECT_EQ(MapdeskConnections(m_store.dir()).names(), QStringList({"Site"}));
}

TEST_F(MapdeskWindowTest, RenameChangesNodeKeyAndFile) {
  addConnection("A", TargetDatabases::sqliteConnection(m_news));
  addConnection("Other", TargetDatabases::sqliteConnection(m_news));
  click(node("A"));
  {
    DialogAnswer answer(DialogAnswer::input("B"));
    window().command("N11")->trigger();
    EXPECT_EQ(answer.texts(), QStringList({t("修改连接名称|请输入新的数据库连接名")}));
  }
  EXPECT_EQ(treeText(), t("数据库连接根目录(B(News,Links),Other(News,Links))"));
  EXPECT_TRUE(QFile::exists(datacon("B.qdt")));
  EXPECT_EQ(window().ConnectionName(), "B");
  // A name the files cannot hold, and the name of another connection (in any case), are refused.
  for (const char* name : {"C]", "other"}) {
    DialogAnswer answer(DialogAnswer::input(name));
    window().command("X1")->trigger();
    ASSERT_EQ(answer.texts().size(), 2) << name;
  }
  EXPECT_EQ(MapdeskConnections(m_store.dir()).names(), QStringList({"Other", "B"}));
}

// Node kinds are data: a connection named like the root still has table nodes whose fields list.
TEST_F(MapdeskWindowTest, ConnectionNamedLikeTheRootKeepsItsTables) {
  addConnection(t("数据库连接根目录"), TargetDatabases::sqliteConnection(m_news));
  click(node(t("数据库连接根目录"), "Links"));
  EXPECT_EQ(list()->topLevelItemCount(), 1);
  EXPECT_EQ(window().FieldTotal(), 1);
}

// Every opening of a table adds its field count, also of the same table; the properties show
// it with the table count, the associated fields and the connection string without its password.
TEST_F(MapdeskWindowTest, FieldTotalCountsEveryOpeningAndPropertiesMaskThePassword) {
  addConnection("A", TargetDatabases::sqliteConnection(m_news) + ";Password=Secret9");
  ProfileFile file(datacon("A.qdt"));
  ASSERT_TRUE(file.writeString("ConnRelation", "News", t("新闻")));
  ASSERT_TRUE(file.writeString(t("News=新闻"), "Title", t("标题")));
  ASSERT_TRUE(file.writeString("News", "Source", t("<本站>")));
  click(node("A", "News"));
  click(node("A", "News"));
  click(node("A", "Links"));
  EXPECT_EQ(window().FieldTotal(), 7 + 7 + 1);
  click(node("A"));
  window().command("ToolButton3")->trigger();
  TfrmDataPropty* p = window().frmDataPropty();
  EXPECT_TRUE(p->isVisible());
  const QString label1 = p->findChild<QLabel*>("Label1")->text();
  EXPECT_TRUE(label1.startsWith(t("连接字符：Provider=SQLite"))) << label1.toStdString();
  EXPECT_FALSE(label1.contains("Secret9"));
  EXPECT_TRUE(label1.contains("******"));
  EXPECT_EQ(p->findChild<QLabel*>("Label2")->text(), t("总表数量：2"));
  EXPECT_EQ(p->findChild<QLabel*>("Label3")->text(), t("总字段数量：15"));
  EXPECT_EQ(p->findChild<QLabel*>("Label4")->text(), t("关联字段数量：2"));
  p->close();
}

// The field list: types from the database (boolean and float "Unknown"), lengths, association
// texts and their tooltips; a table that fails to open leaves the list as it was.
TEST_F(MapdeskWindowTest, FieldListShowsTypesLengthsAndAssociations) {
  addConnection("A", TargetDatabases::sqliteConnection(m_news));
  ASSERT_TRUE(ProfileFile(datacon("A.qdt")).writeString("News", "Source", t("<本站>")));
  click(node("A", "News"));
  QStringList rows;
  for (int i = 0; i < list()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* r = list()->topLevelItem(i);
    rows << QStringList({r->text(0), r->text(1), r->text(2), r->text(3)}).join(u'|');
  }
  EXPECT_EQ(rows, QStringList({"id|AutoInc|0|", "Title|String|80|", "Body|Memo|0|", "Kind|Integer|0|",
                               t("Source|String|20|<本站>"), "Hot|Unknown|0|", "Score|Unknown|0|"}));
  const auto source = list()->findItems("Source", Qt::MatchExactly, 0);
  // A tip lays out white space as rich text does: runs of spaces become one.
  EXPECT_EQ(asGuessed(source[0]->toolTip(0)).shown.simplified(), t("当前关联状态： <本站>"));
  EXPECT_EQ(asGuessed(list()->topLevelItem(0)->toolTip(0)).shown, t("还没有建立关联，请用右件建立关联"));
  EXPECT_EQ(list()->topLevelItem(0)->checkState(0), Qt::Unchecked);

  selectField("Title");
  for (const char* name : {"N6", "N8", "N9", "N19", "N20", "N21"})
    EXPECT_TRUE(window().command(name)->isEnabled()) << name;

  // The database goes away: the table cannot be opened and the rows stay.
  QFile::remove(m_news);
  click(node("A", "News"));
  EXPECT_EQ(list()->topLevelItemCount(), 7);
}

// Category, constant and script associations through the dialog: each row shows what was
// saved, and the dialog opens on the field's own association, or on nothing.
TEST_F(MapdeskWindowTest, AssociationDialogWritesEachKindAndOpensOnTheFieldsOwn) {
  addConnection("A", TargetDatabases::sqliteConnection(m_news));
  click(node("A", "News"));
  TfrmSetValues* dlg = window().frmSetValues();

  selectField("Title");
  DialogAnswer answer([&](QWidget* w, int) {
    if (w != dlg) return;
    EXPECT_EQ(dlg->findChild<QLabel*>("Label6")->text(), "News.Title");
    dlg->findChild<QComboBox*>("ComboBox1")->setCurrentText(t("新闻"));
    dlg->findChild<QComboBox*>("ComboBox2")->setCurrentText(t("标题"));
    dlg->findChild<QPushButton*>("Button1")->click();
  });
  window().command("N6")->trigger();
  EXPECT_EQ(rowText("Title"), t("新闻.标题"));

  // "修改关联" opens the same dialog; for a field without an association nothing of the
  // field before is chosen, so a quick "确   定" saves nothing.
  selectField("Source");
  QStringList refused;
  DialogAnswer second([&](QWidget* w, int) {
    if (w != dlg) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        refused << box->text();
        box->accept();
      }
      return;
    }
    for (const char* b : {"RadioButton1", "RadioButton2", "RadioButton7"})
      EXPECT_FALSE(dlg->findChild<QRadioButton*>(b)->isChecked()) << b;
    EXPECT_EQ(dlg->findChild<QComboBox*>("ComboBox1")->currentText(), "");
    EXPECT_EQ(dlg->findChild<QComboBox*>("ComboBox2")->currentText(), "");
    dlg->findChild<QPushButton*>("Button3")->click(); // 应用 with nothing chosen
    EXPECT_TRUE(dlg->isVisible());
    dlg->findChild<QRadioButton*>("RadioButton2")->setChecked(true);
    EXPECT_FALSE(dlg->findChild<QComboBox*>("ComboBox1")->isEnabled());
    EXPECT_TRUE(dlg->findChild<QLineEdit*>("Edit1")->isEnabled());
    dlg->findChild<QLineEdit*>("Edit1")->setText(t(" 本站 "));
    dlg->findChild<QPushButton*>("Button3")->click(); // 应用: stays open
    EXPECT_TRUE(dlg->isVisible());
    dlg->findChild<QPushButton*>("Button2")->click();
  });
  window().command("N9")->trigger();
  EXPECT_EQ(refused, QStringList{t("请选择类别和字段")});
  EXPECT_EQ(rowText("Source"), t("< 本站 >"));
  click(node("A", "News"));
  EXPECT_EQ(rowText("Source"), t("<本站>"));
  EXPECT_EQ(rowText("Title"), t("新闻.标题"));

  // Each field opens on its own association, whatever was shown last.
  struct Shown {
    QString radio, catalog, catalogField, constant;
  };
  auto shownFor = [&](const char* field) {
    Shown shown;
    selectField(field);
    DialogAnswer look([&](QWidget* w, int) {
      if (w != dlg) return;
      for (const char* b : {"RadioButton1", "RadioButton2", "RadioButton7"})
        if (dlg->findChild<QRadioButton*>(b)->isChecked()) shown.radio = QString::fromLatin1(b);
      shown.catalog = dlg->findChild<QComboBox*>("ComboBox1")->currentText();
      shown.catalogField = dlg->findChild<QComboBox*>("ComboBox2")->currentText();
      shown.constant = dlg->findChild<QLineEdit*>("Edit1")->text();
      dlg->findChild<QPushButton*>("Button2")->click();
    });
    window().command("N9")->trigger();
    return shown;
  };
  const Shown source = shownFor("Source");
  EXPECT_EQ(source.radio, "RadioButton2");
  EXPECT_EQ(source.constant, t("本站"));
  EXPECT_EQ(source.catalog, "");
  const Shown title = shownFor("Title");
  EXPECT_EQ(title.radio, "RadioButton1");
  EXPECT_EQ(title.catalog, t("新闻"));
  EXPECT_EQ(title.catalogField, t("标题"));
  EXPECT_EQ(title.constant, "") << "the constant of the field before is gone";
  const Shown body = shownFor("Body");
  EXPECT_EQ(body.radio, "");
  EXPECT_EQ(body.catalogField, "");

  // Cancelling empties the row; a second cancel finds nothing.
  selectField("Source");
  window().command("N8")->trigger();
  EXPECT_EQ(rowText("Source"), "");
  EXPECT_EQ(TReadIni(datacon("A.qdt")).fixedValue("News", "Source"), "");
}

// A category association for a table fed by another catalog moves the whole table.
TEST_F(MapdeskWindowTest, CategoryFromAnotherCatalogMovesTheTable) {
  addConnection("A", TargetDatabases::sqliteConnection(m_news));
  click(node("A", "News"));
  TfrmSetValues* dlg = window().frmSetValues();
  auto associate = [&](const QString& field, const QString& catalog, const QString& catalogField) {
    selectField(field);
    DialogAnswer answer([&](QWidget* w, int) {
      if (w != dlg) return;
      dlg->findChild<QRadioButton*>("RadioButton1")->setChecked(true);
      dlg->findChild<QComboBox*>("ComboBox1")->setCurrentText(catalog);
      dlg->findChild<QComboBox*>("ComboBox2")->setCurrentText(catalogField);
      dlg->findChild<QPushButton*>("Button1")->click();
    });
    window().command("N19")->trigger();
  };
  associate("Title", t("新闻"), t("标题"));
  associate("Body", t("体育"), t("内容"));
  click(node("A", "News"));
  EXPECT_EQ(rowText("Title"), "");
  EXPECT_EQ(rowText("Body"), t("体育.内容"));
  EXPECT_EQ(TReadIni(datacon("A.qdt")).catalogOf("News"), t("体育"));
}

// The script editor refuses a second catalog or catalog field and incomplete rules; its rules
// survive "确定" and are written with the next script; the stored rules show when it opens
// again, and "取消" clears its own.
TEST_F(MapdeskWindowTest, ScriptEditorRefusesAndKeepsItsRules) {
  addConnection("A", TargetDatabases::sqliteConnection(m_news));
  click(node("A", "News"));
  TfrmSetValues* dlg = window().frmSetValues();
  TfrmSeditor* ed = window().frmSeditor();
  QStringList refusals;
  QString target;
  auto addRule = [&](const QString& catalog, const QString& field, const QString& value, const QString& result) {
    ed->findChild<QComboBox*>("ComboBox1")->setCurrentText(catalog);
    ed->findChild<QComboBox*>("ComboBox2")->setCurrentText(field);
    ed->findChild<QLineEdit*>("Edit1")->setText(value);
    ed->findChild<QLineEdit*>("Edit2")->setText(result);
    DialogAnswer box(DialogAnswer::acknowledge());
    ed->findChild<QPushButton*>("Button1")->click();
    refusals << box.texts();
  };

  selectField("Kind");
  DialogAnswer answer([&](QWidget* w, int) {
    if (w == dlg) {
      dlg->findChild<QRadioButton*>("RadioButton7")->setChecked(true);
      dlg->findChild<QLineEdit*>("Edit2")->clear();
      dlg->findChild<QPushButton*>("SpeedButton1")->click();
    } else if (w == ed) {
      target = ed->findChild<QLabel*>("Label5")->text();
      addRule(t("新闻"), t("类别"), t("国内新闻"), "1");
      addRule(t("体育"), t("类别"), t("国内新闻"), "2");
      addRule(t("新闻"), t("标题"), "x", "3");
      addRule(t("新闻"), t("类别"), "", "3");
      addRule(t("新闻"), t("类别"), t("科技新闻"), "2");
      addRule(t("新闻"), t("类别"), t("国际新闻"), "2");
      ed->findChild<QPushButton*>("Button2")->click();
      dlg->findChild<QPushButton*>("Button1")->click();
    }
  });
  window().command("N6")->trigger();
  EXPECT_EQ(target, "News.Kind");
  EXPECT_EQ(refusals,
            QStringList({t("一个目标表只能对应一个来源表\n您现在的来源表是：新闻"),
                         t("一个目标字段只能对应一个来源字段\n您现在的来源字段是：类别"), t("请把文本框信息填完整")}));
  const QString script = t("if 新闻.类别 = 国内新闻 then News.Kind = 1,if 新闻.类别 = 科技新闻 then News.Kind = 2,"
                           "if 新闻.类别 = 国际新闻 then News.Kind = 2");
  EXPECT_EQ(rowText("Kind"), u'"' + script + u'"');
  // Equal assigned values share one key: the later rule is the one stored.
  const QList<Association::ScriptRule> stored = TReadIni(datacon("A.qdt")).rules("News", "Kind");
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[1], (Association::ScriptRule{t("类别"), t("国际新闻"), "2"}));
  EXPECT_EQ(ed->rules().lines().size(), 3);

  // On another field the editor still holds its three lines and shows no stored rules; on
  // Kind it shows the stored ones, and "取消" clears its own.
  QStringList storedShown;
  int linesOnSource = -1;
  selectField("Source");
  DialogAnswer other([&](QWidget* w, int) {
    if (w == dlg) {
      // Source has no association: the dialog opens on nothing, and the user picks a script.
      dlg->findChild<QRadioButton*>("RadioButton7")->setChecked(true);
      dlg->findChild<QPushButton*>("SpeedButton1")->click();
      dlg->findChild<QPushButton*>("Button2")->click();
    } else if (w == ed) {
      linesOnSource = ed->findChild<QListWidget*>("ListBox1")->count();
      EXPECT_FALSE(ed->findChild<QListWidget*>("StoredRules")->isVisible());
      ed->findChild<QPushButton*>("Button2")->click();
    }
  });
  window().command("N6")->trigger();
  EXPECT_EQ(linesOnSource, 3);

  selectField("Kind");
  DialogAnswer again([&](QWidget* w, int) {
    if (w == dlg) {
      dlg->findChild<QPushButton*>("SpeedButton1")->click();
      dlg->findChild<QPushButton*>("Button2")->click();
    } else if (w == ed) {
      auto* box = ed->findChild<QListWidget*>("StoredRules");
      for (int i = 0; i < box->count(); ++i)
        storedShown << box->item(i)->text();
      ed->findChild<QPushButton*>("Button3")->click();
    }
  });
  window().command("N6")->trigger();
  // No catalog feeds News yet, so the stored rules show without one.
  EXPECT_EQ(storedShown,
            QStringList({t("if 类别 = 国内新闻 then News.Kind = 1"), t("if 类别 = 国际新闻 then News.Kind = 2")}));
  EXPECT_TRUE(ed->rules().lines().isEmpty());
  EXPECT_TRUE(ed->rules().sourceCatalog().isEmpty());
}

// "表信息" tells the field and row counts; "取消该表所有关联" asks, then clears every row.
TEST_F(MapdeskWindowTest, TableCommandsCountAndCancelEverything) {
  m_targets.sqlite("site.db", {"insert into News(Title) values('a')", "insert into News(Title) values('b')"});
  addConnection("A", TargetDatabases::sqliteConnection(m_news));
  ProfileFile file(datacon("A.qdt"));
  ASSERT_TRUE(file.writeString("ConnRelation", "News", t("新闻")));
  ASSERT_TRUE(file.writeString(t("News=新闻"), "Title", t("标题")));
  ASSERT_TRUE(file.writeString("News", "Title", t("<x>")));
  ASSERT_TRUE(file.writeString("News", "Source", t("<本站>")));
  click(node("A", "News"));
  {
    DialogAnswer box(DialogAnswer::acknowledge());
    window().command("N31")->trigger();
    EXPECT_EQ(box.texts(), QStringList({t("连接：A\n表名：News\n字段数量：7\n记录数量：2")}));
  }
  {
    DialogAnswer no([](QWidget* w, int) {
      if (auto* b = qobject_cast<QMessageBox*>(w)) b->button(QMessageBox::No)->click();
    });
    window().command("N32")->trigger();
    EXPECT_EQ(rowText("Source"), t("<本站>"));
  }
  {
    DialogAnswer yes(DialogAnswer::acknowledge());
    window().command("N32")->trigger();
    EXPECT_EQ(yes.texts(), QStringList({t("确实要取消表 News 的所有关联吗？")}));
  }
  EXPECT_EQ(rowText("Title"), "");
  EXPECT_EQ(rowText("Source"), "");
  EXPECT_EQ(TReadIni(datacon("A.qdt")).catalogOf("News"), "");
}

// A user who only has Mapdesk's windows: a connection through the builder, a category, a
// constant and a script association; the next transfer fills the table as associated.
class MapdeskEndToEndTest : public MapdeskWindowTest {
protected:
  void associateAndTransfer(const QString& connectionString, const std::function<void(TfrmConnBuilder*)>& inBuilder,
                            const QString& table) {
    newConnection(
        t("我的站点"),
        [](TfrmConn* conn) {
          conn->findChild<QToolButton*>("SpeedButton2")->click();
          conn->findChild<QPushButton*>("Button1")->click();
        },
        inBuilder);
    ASSERT_EQ(MapdeskConnections(m_store.dir()).connectionString(t("我的站点")), connectionString);
    ASSERT_NE(node(t("我的站点"), table), nullptr) << treeText().toStdString();
    click(node(t("我的站点"), table));

    TfrmSetValues* dlg = window().frmSetValues();
    TfrmSeditor* ed = window().frmSeditor();
    auto define = [&](const QString& field, const std::function<void()>& fill) {
      selectField(field);
      DialogAnswer answer([&](QWidget* w, int) {
        if (w == dlg) {
          fill();
          if (dlg->isVisible()) dlg->findChild<QPushButton*>("Button1")->click();
        }
      });
      window().command("N6")->trigger();
    };
    for (const auto& [field, catalogField] : {std::pair{"title", "标题"}, std::pair{"body", "内容"}})
      define(field, [&] {
        dlg->findChild<QRadioButton*>("RadioButton1")->setChecked(true);
        dlg->findChild<QComboBox*>("ComboBox1")->setCurrentText(t("新闻"));
        dlg->findChild<QComboBox*>("ComboBox2")->setCurrentText(t(catalogField));
      });
    define("source", [&] {
      dlg->findChild<QRadioButton*>("RadioButton2")->setChecked(true);
      dlg->findChild<QLineEdit*>("Edit1")->setText(t("本站"));
    });
    define("kind", [&] {
      dlg->findChild<QRadioButton*>("RadioButton7")->setChecked(true);
      dlg->findChild<QLineEdit*>("Edit2")->clear();
      DialogAnswer editor([&](QWidget* w, int) {
        if (w != ed) return;
        for (const auto& [type, value] : {std::pair{"国内新闻", "1"}, std::pair{"科技新闻", "3"}}) {
          ed->findChild<QComboBox*>("ComboBox1")->setCurrentText(t("新闻"));
          ed->findChild<QComboBox*>("ComboBox2")->setCurrentText(t("类别"));
          ed->findChild<QLineEdit*>("Edit1")->setText(t(type));
          ed->findChild<QLineEdit*>("Edit2")->setText(value);
          ed->findChild<QPushButton*>("Button1")->click();
        }
        ed->findChild<QPushButton*>("Button2")->click();
      });
      dlg->findChild<QPushButton*>("SpeedButton1")->click();
    });
    EXPECT_EQ(rowText("title"), t("新闻.标题"));
    EXPECT_EQ(rowText("source"), t("<本站>"));
    EXPECT_TRUE(rowText("kind").startsWith(t("\"if 新闻.类别 = 国内新闻 then ")));

    // Three collected records wait for transfer.
    for (const auto& [title, type] :
         {std::pair{"甲", "国内新闻"}, std::pair{"乙", "科技新闻"}, std::pair{"丙", "国际新闻"}}) {
      FixtureRow row;
      row.title = t(title);
      row.type = t(type);
      row.content = t("<p>正文") + t(title) + t("</p>");
      m_store.add(row);
    }
    const QVariantList ids = m_store.probe().column(QStringLiteral("select id from \"新闻\" order by id"));
    ASSERT_EQ(ids.size(), 3);
    ASSERT_TRUE(PendingRanges(InstallPaths(m_store.dir()).datacon("_InsertRecords.qdt"))
                    .append(t("新闻"), ids.first().toLongLong(), ids.last().toLongLong()));

    TransferCommand command{InstallPaths(m_store.dir())};
    command.transferAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !command.isRunning(); }, 60000));
  }
};

TEST_F(MapdeskEndToEndTest, AssociationsMadeInTheWindowsDriveTheTransferIntoSqlite) {
  const QString file = m_targets.sqlite(
      "mine.db", {"create table posts(id integer primary key autoincrement, title varchar(100), body text, "
                  "source varchar(20), kind int)"});
  associateAndTransfer(
      TargetDatabases::sqliteConnection(file),
      [&](TfrmConnBuilder* b) {
        pickSqliteFile(b, file);
        b->findChild<QPushButton*>("OkButton")->click();
      },
      "posts");
  EXPECT_EQ(TargetDatabases::rows(TargetDatabases::sqliteConnection(file),
                                  "select title, body, source, coalesce(kind, -1) from posts order by id"),
            QStringList({t("甲|<p>正文甲</p>|本站|1"), t("乙|<p>正文乙</p>|本站|3"), t("丙|<p>正文丙</p>|本站|-1")}));
}

TEST_F(MapdeskEndToEndTest, AssociationsMadeInTheWindowsDriveTheTransferIntoPostgres) {
  const QString pg = TargetDatabases::postgres({"drop table if exists md_posts",
                                                "create table md_posts(id serial primary key, title varchar(100), "
                                                "body text, source varchar(20), kind int)"});
  if (pg.isEmpty()) GTEST_SKIP() << "VORN_TEST_PG is not set";
  const auto parsed = ConnectionString::parse(pg);
  ASSERT_TRUE(parsed.has_value());
  ConnectionDraft draft;
  draft.driver = ConnectionDraft::PostgreSQL;
  draft.host = parsed->host;
  draft.port = std::max(0, parsed->port);
  draft.database = parsed->databaseName;
  draft.user = parsed->user;
  draft.password = parsed->password;
  QString tested;
  associateAndTransfer(
      draft.connectionString(),
      [&](TfrmConnBuilder* b) {
        b->setDraft(draft);
        b->TestButtonClick();
        tested = b->resultText();
        b->findChild<QPushButton*>("OkButton")->click();
      },
      "md_posts");
  EXPECT_EQ(tested, t("测试连接成功。"));
  EXPECT_EQ(TargetDatabases::rows(pg, "select title, body, source, coalesce(kind, -1) from md_posts order by id"),
            QStringList({t("甲|<p>正文甲</p>|本站|1"), t("乙|<p>正文乙</p>|本站|3"), t("丙|<p>正文丙</p>|本站|-1")}));
}

// Pictures of the windows as a user sees them, for a look by eye.
TEST_F(MapdeskWindowTest, Screenshots) {
  addConnection(t("我的站点"), TargetDatabases::sqliteConnection(m_news) + ";Password=x");
  addConnection("Broken", TargetDatabases::sqliteConnection(m_targets.path("gone.db")));
  ProfileFile file(datacon(t("我的站点.qdt")));
  ASSERT_TRUE(file.writeString("ConnRelation", "News", t("新闻")));
  ASSERT_TRUE(file.writeString(t("News=新闻"), "Title", t("标题")));
  ASSERT_TRUE(file.writeString("News", "Source", t("<本站>")));
  window().show();
  click(node(t("我的站点"), "News"));
  selectField("Title");
  const QString dir = QStringLiteral(VORN_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  QTest::qWait(50);
  EXPECT_TRUE(window().grab().save(dir + "/mapdesk_main.png"));
  for (const char* name : {"DatabaseMenu", "AssociationMenu", "PopupMenu1", "mnuMain"}) {
    auto* menu = window().findChild<QMenu*>(name);
    ASSERT_NE(menu, nullptr) << name;
    menu->popup(window().mapToGlobal(QPoint(20, 40)));
    QTest::qWait(20);
    EXPECT_TRUE(menu->grab().save(dir + QStringLiteral("/mapdesk_menu_%1.png").arg(name)));
    menu->hide();
  }
  click(node(t("我的站点")));
  window().command("P1")->trigger();
  EXPECT_TRUE(window().frmDataPropty()->grab().save(dir + "/mapdesk_properties.png"));
  window().frmDataPropty()->close();
  TfrmConn* conn = window().frmConn();
  conn->show();
  EXPECT_TRUE(conn->grab().save(dir + "/mapdesk_connection.png"));
  conn->hide();
  TfrmConnBuilder* b = conn->builder();
  b->setConnectionString("Provider=PostgreSQL;Server=127.0.0.1;Port=5432;Database=site;User ID=web;Password=x");
  b->show();
  b->TestButtonClick();
  QTest::qWait(50);
  EXPECT_TRUE(b->grab().save(dir + "/mapdesk_builder.png"));
  b->hide();
  TfrmSetValues* dlg = window().frmSetValues();
  dlg->setTarget(MapdeskConnections(m_store.dir()).associationFile(t("我的站点")), "News", "Title");
  dlg->show();
  EXPECT_TRUE(dlg->grab().save(dir + "/mapdesk_setvalues.png"));
  dlg->hide();
  TfrmSeditor* ed = window().frmSeditor();
  ed->setTarget("News.Kind");
  ed->setStoredRules(t("新闻"), {{t("类别"), t("国内新闻"), "1"}});
  ed->show();
  EXPECT_TRUE(ed->grab().save(dir + "/mapdesk_scripteditor.png"));
  ed->hide();
}

} // namespace
