/*
 * The main window. On the left is a tree of connections and their tables; on the right, the fields
 * of the chosen table with each field's association. FormCreate builds the commands, creates the
 * dialogs once and fills the tree. A click on a node enables the commands that fit it; a click on
 * a table reads its fields and shows them. Commands are QActions found by object name through
 * command(), so the menus, the pop-up menus and the tool bar share one set of handlers.
 * m_listConnection and m_listTable name the table the list shows.
 */
#include "mapdesk/udataconn.h"
#include "ui_udataconn.h"

#include "mapdesk/associationeditor.h"
#include "mapdesk/connectionnames.h"
#include "mapdesk/connectiontree.h"
#include "mapdesk/mapdeskmessages.h"
#include "mapdesk/mapdeskpictures.h"
#include "mapdesk/udatacon.h"
#include "mapdesk/udatapropty.h"
#include "mapdesk/uscripteditor.h"
#include "mapdesk/usetvalues.h"
#include "platform/connectionstring.h"
#include "shared/installpaths.h"
#include "shared/plaintext.h"
#include "shared/profilefile.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

namespace {

const QString kRootText = QStringLiteral("数据库连接根目录");
const QString kHomePage = QStringLiteral("http://www.halvaring.com");

// Commands that act on the selected connection, and those that need a field row.
const QStringList kConnectionCommands = {QStringLiteral("ToolButton2"), QStringLiteral("ToolButton3"),
                                         QStringLiteral("D2"),          QStringLiteral("P1"),
                                         QStringLiteral("D1"),          QStringLiteral("N2")};
// Enabled only while a row of the field list is selected, and disabled again each time the list is
// refilled.
const QStringList kFieldCommands = {QStringLiteral("N6"),  QStringLiteral("N8"),  QStringLiteral("N9"),
                                    QStringLiteral("N19"), QStringLiteral("N20"), QStringLiteral("N21")};

} // namespace

// One command of the menus and the tool bar.
struct TfrmMain::Command {
  // The QAction's object name, by which command() finds it later. The caption is UTF-8 text with
  // its accelerator.
  const char* name;
  const char* caption;
  QKeySequence shortcut;
  // Null leaves the action to be connected by name after the menus are built.
  void (TfrmMain::*handler)();
  bool enabled = true;
};

// An empty installDir means the running program's folder. m_connections is built from
// m_installDir, so m_installDir must be declared before it.
TfrmMain::TfrmMain(const QString& installDir, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()),
      m_installDir(installDir.isEmpty() ? InstallPaths::ofRunningProgram().dir() : installDir),
      m_connections(m_installDir) {
  ui->setupUi(this);
  FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate() {
  BuildCommands();
  // The tree gets 169 of 696 pixels, and only the field list grows when the window is resized.
  ui->Splitter1->setSizes({169, 696 - 169});
  ui->Splitter1->setStretchFactor(1, 1);
  ui->lvwMain->setColumnWidth(FieldColumn, 100);
  ui->lvwMain->setColumnWidth(TypeColumn, 100);
  ui->lvwMain->setColumnWidth(LengthColumn, 130);
  ui->lvwMain->header()->setStretchLastSection(true);
  // Every column but the field name is centred: the headers here, the cells in ShowTableFields.
  for (int c = TypeColumn; c < ColumnCount; ++c)
    ui->lvwMain->headerItem()->setTextAlignment(c, Qt::AlignCenter);
  // Grid lines between the cells; a style sheet on the items must then also draw the selection.
  ui->lvwMain->setStyleSheet(QStringLiteral("QTreeWidget::item { border-right: 1px solid #d8d8d8; "
                                            "border-bottom: 1px solid #d8d8d8; }"
                                            "QTreeWidget::item:selected { background: palette(highlight); "
                                            "color: palette(highlighted-text); }"));
  // Centres the window on its screen's available area; a window without a screen keeps its place.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

  // Clicks and activation share one handler.
  connect(ui->tvwMain, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { tvwMainClick(node); });
  connect(ui->tvwMain, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* node) { tvwMainClick(node); });
  connect(ui->tvwMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { m_popupMenu1->popup(ui->tvwMain->viewport()->mapToGlobal(at)); });
  connect(ui->lvwMain, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::fieldRowSelected);
  connect(ui->lvwMain, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { m_mnuMain->popup(ui->lvwMain->viewport()->mapToGlobal(at)); });

  // The windows of the program, created once in this order.
  m_frmConn = new TfrmConn(m_connections, this);
  m_frmDataPropty = new TfrmDataPropty(this);
  const QString catalogFile = InstallPaths(m_installDir).configuration(QStringLiteral("Catalog.ini"));
  m_frmSeditor = new TfrmSeditor(catalogFile, this);
  // The set-values dialog takes the script editor, so it must be created after m_frmSeditor.
  m_frmSetValues = new TfrmSetValues(catalogFile, m_frmSeditor, this);
  // A saved association is shown in the list's current row. If no row is current, nothing changes.
  connect(m_frmSetValues, &TfrmSetValues::associationSaved, this, [this](const QString& text) {
    if (QTreeWidgetItem* row = ui->lvwMain->currentItem()) {
      row->setText(AssociationColumn, text);
      updateRowToolTip(row);
    }
  });

  // m_fieldTotal counts the fields of every table opened since start. It grows with each table
  // click, and the properties window shows it.
  m_fieldTotal = 0;
  BuildConnectionTree();
  // The menu bar's delete and properties commands start disabled, as no connection is selected
  // yet.
  enableCommands({QStringLiteral("D2"), QStringLiteral("P1")}, false);
}

void TfrmMain::BuildCommands() {
  using T = TfrmMain;
  // Each array lists one menu's commands in display order. The tree's pop-up and the database menu
  // repeat the same handlers under different object names (N1/N13, D1/D2 ...), so enableCommands
  // must name each copy.
  const Command popup[] = {
      {"N1", "新建数据库连接   [&N]", {}, &T::NewConnection},
      {"N11", "修改连接名  [&X]", {}, &T::RenameConnection},
      {"D1", "删除数据库连接   [&D]", {}, &T::DeleteConnection},
      {"N2", "数据库连接属性   [&P]", {}, &T::ConnectionProperties},
      {"N4", "数据库全部展开 ", QKeySequence(Qt::CTRL | Qt::Key_E), nullptr},
      {"N5", "数据库全部集中", QKeySequence(Qt::CTRL | Qt::Key_B), nullptr},
  };
  const Command fieldMenu[] = {
      {"N6", "定义关联", {}, &T::DefineAssociation, false},
      {"N9", "修改关联", {}, &T::DefineAssociation, false},
      {"N8", "取消关联", {}, &T::CancelAssociation, false},
      {"N7", "属性", {}, &T::FieldProperties},
  };
  const Command databaseMenu[] = {
      {"N13", "新建数据库连接   [&N]", {}, &T::NewConnection},
      {"X1", "修改连接名  [&X]", {}, &T::RenameConnection},
      {"D2", "删除数据库连接   [&D]", {}, &T::DeleteConnection},
      {"P1", "数据库连接属性   [&P]", {}, &T::ConnectionProperties},
      {"N15", "数据库全部展开 ", QKeySequence(Qt::CTRL | Qt::Key_E), nullptr},
      {"N16", "数据库全部集中", QKeySequence(Qt::CTRL | Qt::Key_B), nullptr},
      {"N34", "退 出", {}, nullptr},
  };
  const Command tableMenu[] = {
      {"N31", "表信息", {}, &T::TableInformation},
      {"N32", "取消该表所有关联", {}, &T::CancelTableAssociations},
  };
  const Command associationMenu[] = {
      {"N19", "定义关联", {}, &T::DefineAssociation, false},
      {"N20", "修改关联", {}, &T::DefineAssociation, false},
      {"N21", "取消关联", {}, &T::CancelAssociation, false},
      {"N23", "属性", {}, &T::FieldProperties},
  };
  const Command aboutMenu[] = {
      {"N25", "帮助", QKeySequence(Qt::Key_F1), nullptr},
      {"N27", "关于本程序", {}, nullptr},
      {"N26", "公司主页", {}, nullptr},
  };

  // Every action is parented to the window, so command() finds it by name whichever menu holds it.
  auto make = [this](const Command& c, QMenu* menu) {
    auto* a = new QAction(QString::fromUtf8(c.caption), this);
    a->setObjectName(QString::fromLatin1(c.name));
    // The tree's menu shows the same keys as the main menu, whose items answer them.
    if (!c.shortcut.isEmpty()) a->setShortcut(c.shortcut);
    a->setEnabled(c.enabled);
    if (c.handler) connect(a, &QAction::triggered, this, c.handler);
    menu->addAction(a);
    return a;
  };

  m_popupMenu1 = new QMenu(this);
  m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  for (const Command& c : popup)
    make(c, m_popupMenu1);
  m_mnuMain = new QMenu(this);
  m_mnuMain->setObjectName(QStringLiteral("mnuMain"));
  for (const Command& c : fieldMenu)
    make(c, m_mnuMain);

  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  // The bar's "|" entries are disabled checkable actions that stand between the top menus as
  // dividers.
  auto separator = [&](int n, bool checked) {
    QAction* a = bar->addAction(QStringLiteral("|"));
    a->setObjectName(QStringLiteral("MenuSeparator%1").arg(n));
    a->setCheckable(true);
    a->setChecked(checked);
    a->setEnabled(false);
  };
  auto topMenu = [&](const char* name, const char* caption, const auto& commands) {
    QMenu* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    for (const Command& c : commands)
      make(c, m);
    return m;
  };
  QMenu* database = topMenu("DatabaseMenu", "数据库操作 [&S]", databaseMenu);
  // insertSeparator places a separator before the given action. These split the database menu into
  // connection commands, tree commands and exit.
  database->insertSeparator(command(QStringLiteral("N15")));
  database->insertSeparator(command(QStringLiteral("N34")));
  separator(1, true);
  topMenu("TableMenu", "表操作  [&T]", tableMenu);
  separator(2, false);
  topMenu("AssociationMenu", "关联操作 [&G]", associationMenu)->insertSeparator(command(QStringLiteral("N23")));
  separator(3, false);
  topMenu("AboutMenu", "关于 [&A]", aboutMenu);
  m_popupMenu1->insertSeparator(command(QStringLiteral("N4")));
  m_mnuMain->insertSeparator(command(QStringLiteral("N7")));

  // Both the pop-up's and the database menu's expand and collapse commands drive the same tree.
  for (const char* n : {"N4", "N15"})
    connect(command(QString::fromLatin1(n)), &QAction::triggered, ui->tvwMain, &QTreeView::expandAll);
  for (const char* n : {"N5", "N16"})
    connect(command(QString::fromLatin1(n)), &QAction::triggered, ui->tvwMain, &QTreeView::collapseAll);
  connect(command(QStringLiteral("N34")), &QAction::triggered, this, &QWidget::close);
  // Opens Help.chm when it exists, otherwise the HTML help's index. The message shows when neither
  // exists or the system cannot open the file.
  connect(command(QStringLiteral("N25")), &QAction::triggered, this, [this] {
    const QString help = InstallPaths(m_installDir).file(QStringLiteral("Help.chm"));
    const QString folder = InstallPaths(m_installDir).file(QStringLiteral("Help/index.html"));
    const QString target = QFileInfo::exists(help) ? help : folder;
    if (!QFileInfo::exists(target) || !QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
      MapdeskMessages::information(this, QStringLiteral("找不到帮助文件 Help.chm"));
  });
  connect(command(QStringLiteral("N26")), &QAction::triggered, this, [this] {
    // The page is read from GeneralIni.ini, with kHomePage as the default when the key is missing.
    const ProfileFile ini(InstallPaths(m_installDir).configuration(QStringLiteral("GeneralIni.ini")));
    QDesktopServices::openUrl(QUrl(ini.readString(QStringLiteral("General"), QStringLiteral("HomePage"), kHomePage)));
  });
  connect(command(QStringLiteral("N27")), &QAction::triggered, this, [this] {
    MapdeskMessages::information(this, QStringLiteral("Vorn 数据库连接管理程序\n版本 2.01\n\n"
                                                      "管理用户数据库的连接，并设定接收信息与数据库字段的关联。"));
  });

  // Tool bar.
  auto tool = [this](const char* name, const char* hint, MapdeskPictures::Picture picture, void (TfrmMain::*handler)(),
                     bool enabled) {
    // The action and its button get the same object name, so either can be found by name.
    QAction* a = ui->ToolBar1->addAction(MapdeskPictures::picture(picture), QString::fromUtf8(hint));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    a->setEnabled(enabled);
    if (handler) connect(a, &QAction::triggered, this, handler);
    if (QWidget* w = ui->ToolBar1->widgetForAction(a)) w->setObjectName(QString::fromLatin1(name));
  };
  tool("ToolButton1", "新建数据库连接", MapdeskPictures::NewConnection, &TfrmMain::NewConnection, true);
  tool("ToolButton2", "删除数据库连接", MapdeskPictures::DeleteConnection, &TfrmMain::DeleteConnection, false);
  tool("ToolButton3", "数据库连接属性", MapdeskPictures::Properties, &TfrmMain::ConnectionProperties, false);
  ui->ToolBar1->addSeparator();
  // An empty fifth button, named like the others so it can be found.
  QAction* five = ui->ToolBar1->addAction(QString());
  five->setObjectName(QStringLiteral("ToolButton5"));
  if (QWidget* w = ui->ToolBar1->widgetForAction(five)) w->setObjectName(QStringLiteral("ToolButton5"));
}

QAction* TfrmMain::command(const QString& name) const {
  // Searches children recursively, so the first action of that name wins. A name with no action
  // gives null, which enableCommands skips.
  return findChild<QAction*>(name);
}

void TfrmMain::enableCommands(const QStringList& names, bool enabled) {
  for (const QString& n : names)
    if (QAction* a = command(n)) a->setEnabled(enabled);
}

// Tree

void TfrmMain::BuildConnectionTree() {
  // The tree is rebuilt from scratch: ConnectionTreeData::build asks every connection's database
  // again.
  ui->tvwMain->clear();
  auto* root = new QTreeWidgetItem(ui->tvwMain, {kRootText});
  root->setData(0, KindRole, RootNode);
  root->setIcon(0, MapdeskPictures::picture(MapdeskPictures::Root));
  const ConnectionTreeData data = ConnectionTreeData::build(m_connections);
  for (const ConnectionTreeData::Connection& c : data.connections) {
    auto* node = new QTreeWidgetItem(root, {c.name});
    node->setData(0, KindRole, ConnectionNode);
    // ReachableRole lets ConnectionProperties skip opening a database already known to be
    // unreachable.
    node->setData(0, ReachableRole, c.reachable);
    if (!c.reachable) {
      // The other connections stay usable; this one says why it cannot be reached.
      node->setIcon(0, MapdeskPictures::picture(MapdeskPictures::Unreachable));
      node->setForeground(0, QColor(0x90, 0x90, 0x90));
      // Escaped, so a server message containing markup shows as text in the tool tip.
      node->setToolTip(0, PlainText::escaped(QStringLiteral("无法连接数据库：") + c.error));
      // An unreachable connection gets no table children, so its properties count zero tables.
      continue;
    }
    node->setIcon(0, MapdeskPictures::picture(MapdeskPictures::Connection));
    for (const QString& table : c.tables) {
      auto* t = new QTreeWidgetItem(node, {table});
      t->setData(0, KindRole, TableNode);
      t->setIcon(0, MapdeskPictures::picture(MapdeskPictures::Table));
    }
  }
  root->setExpanded(true);
}

QTreeWidgetItem* TfrmMain::connectionNode(const QString& name) const {
  QTreeWidgetItem* root = ui->tvwMain->topLevelItem(0);
  // Matches the exact text under the single root. The result is null when the tree is empty or no
  // child matches.
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->text(0) == name) return root->child(i);
  return nullptr;
}

void TfrmMain::tvwMainClick(QTreeWidgetItem* node) {
  if (!node) return;
  switch (node->data(0, KindRole).toInt()) {
  case RootNode:
    // The rename command is left as it was.
    enableCommands(kConnectionCommands, false);
    break;
  case ConnectionNode:
    m_connectionName = node->text(0);
    enableCommands(kConnectionCommands, true);
    enableCommands({QStringLiteral("N11")}, true);
    break;
  case TableNode: {
    enableCommands(kConnectionCommands, false);
    enableCommands({QStringLiteral("N11")}, false);
    // A table node's parent is its connection node, as BuildConnectionTree builds them.
    const QString connection = node->parent()->text(0);
    UserDatabase db(m_connections.connectionString(connection));
    // A table that cannot be opened leaves the list as it was.
    const auto fields = db.fields(node->text(0));
    if (!fields) return;
    // Opening the same table twice adds its fields twice.
    m_fieldTotal += int(fields->size());
    // The list's table is remembered only once its fields are read, so the association commands
    // act on the table that is shown.
    m_listConnection = connection;
    m_listTable = node->text(0);
    ShowTableFields(*fields);
    break;
  }
  default:
    break;
  }
}

void TfrmMain::ShowTableFields(const QList<UserDatabase::Field>& fields) {
  ui->lvwMain->clear();
  // One editor on the connection's association file supplies every row's association text.
  const AssociationEditor editor(m_connections.associationFile(m_listConnection));
  for (const UserDatabase::Field& f : fields) {
    auto* row = new QTreeWidgetItem(ui->lvwMain, {f.name, FieldTypeName(f.kind), QString::number(f.length),
                                                  editor.associationText(m_listTable, f.name)});
    row->setIcon(FieldColumn, MapdeskPictures::picture(MapdeskPictures::Field));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(FieldColumn, Qt::Unchecked);
    for (int c = TypeColumn; c < ColumnCount; ++c)
      row->setTextAlignment(c, Qt::AlignCenter);
    updateRowToolTip(row);
  }
  // A freshly filled list has no selected row, so the field commands go off until a row is
  // selected.
  enableCommands(kFieldCommands, false);
}

void TfrmMain::updateRowToolTip(QTreeWidgetItem* row) {
  const QString text = row->text(AssociationColumn);
  // The text is escaped because association text goes into a tool tip. Every column gets the same
  // tip.
  const QString tip = PlainText::escaped(text.isEmpty() ? QStringLiteral("还没有建立关联，请用右件建立关联")
                                                        : QStringLiteral("当前关联状态：  ") + text);
  for (int c = 0; c < ColumnCount; ++c)
    row->setToolTip(c, tip);
}

void TfrmMain::fieldRowSelected() {
  // Enables the field commands once a row is both current and selected. ShowTableFields disables
  // them again when it refills the list.
  if (ui->lvwMain->currentItem() && ui->lvwMain->currentItem()->isSelected()) enableCommands(kFieldCommands, true);
}

// Connections

void TfrmMain::NewConnection() {
  // A cancelled input dialog gives an empty name, which create reports as Empty.
  const QString name =
      QInputDialog::getText(this, QStringLiteral("建立数据库连接"), QStringLiteral("请给新建连接定义一个名称："));
  QString why;
  switch (m_connections.create(name, &why)) {
  case MapdeskConnections::CreateResult::Empty:
    MapdeskMessages::information(this, QStringLiteral("您必须输入数据库连结名"));
    return;
  case MapdeskConnections::CreateResult::Duplicate:
    MapdeskMessages::information(this, QStringLiteral("已经有重名数据库连接，请更名重建"));
    return;
  case MapdeskConnections::CreateResult::Refused:
    MapdeskMessages::information(this, QStringLiteral("不能使用连接名“%1”：%2").arg(name, why));
    return;
  case MapdeskConnections::CreateResult::WriteFailed:
    MapdeskMessages::error(this, m_connections.lastError());
    return;
  case MapdeskConnections::CreateResult::Created:
    break;
  }
  // The connection exists on disk from here on. The dialog either writes its value or, through
  // Button2, removes the connection again. Only an accepted dialog rebuilds the tree.
  m_frmConn->setConnectionName(name);
  if (m_frmConn->exec() == QDialog::Accepted) BuildConnectionTree();
}

void TfrmMain::RenameConnection() {
  QTreeWidgetItem* node = ui->tvwMain->currentItem();
  // Acts on the tree's current node, not on m_connectionName, and only when that node is a
  // connection.
  if (!node || node->data(0, KindRole).toInt() != ConnectionNode) return;
  const QString name =
      QInputDialog::getText(this, QStringLiteral("修改连接名称"), QStringLiteral("请输入新的数据库连接名"));
  // An empty name, or a cancelled dialog, does nothing.
  if (name.isEmpty()) return;
  if (const QString why = ConnectionNames::refusal(name); !why.isEmpty()) {
    MapdeskMessages::information(this, QStringLiteral("不能使用连接名“%1”：%2").arg(name, why));
    return;
  }
  const QString old = node->text(0);
  // Another connection of that name would lose its key: the list's keys ignore case.
  for (const QString& other : m_connections.names())
    if (other.compare(name, Qt::CaseInsensitive) == 0 && other.compare(old, Qt::CaseInsensitive) != 0) {
      MapdeskMessages::information(this, QStringLiteral("已经有重名数据库连接，请更名重建"));
      return;
    }
  // Only the node's text changes; the table nodes under it stay, since the database is the same.
  if (!m_connections.rename(old, name)) {
    MapdeskMessages::error(this, m_connections.lastError());
    return;
  }
  node->setText(0, name);
  m_connectionName = name;
  // The field list keeps pointing at this connection under its new name, so later association
  // commands find its file.
  if (m_listConnection == old) m_listConnection = name;
}

void TfrmMain::DeleteConnection() {
  // Acts on the last connection node clicked; m_connectionName is empty until one has been
  // clicked.
  if (m_connectionName.isEmpty()) return;
  if (!m_connections.remove(m_connectionName)) MapdeskMessages::error(this, m_connections.lastError());
  // The tree is rebuilt even after a failure, to show what the list holds now.
  BuildConnectionTree();
}

void TfrmMain::ConnectionProperties() {
  const QString connectionString = m_connections.connectionString(m_connectionName);
  QTreeWidgetItem* node = connectionNode(m_connectionName);
  const int tables = node ? node->childCount() : 0;
  // -1 tells the properties window that associations could not be counted: the node is missing or
  // unreachable, or the database will not open.
  int associated = -1;
  UserDatabase db(connectionString);
  if (node && node->data(0, ReachableRole).toBool() && db.open()) {
    associated = 0;
    const AssociationEditor editor(m_connections.associationFile(m_connectionName));
    for (int i = 0; i < tables; ++i) {
      const QString table = node->child(i)->text(0);
      QStringList names;
      // A table whose fields cannot be read counts as having none.
      for (const UserDatabase::Field& f : db.fields(table).value_or(QList<UserDatabase::Field>()))
        names << f.name;
      associated += editor.associatedCount(table, names);
    }
  }
  m_frmDataPropty->setProperties(connectionString, tables, m_fieldTotal, associated);
  m_frmDataPropty->show();
  m_frmDataPropty->raise();
}

// Associations

bool TfrmMain::selectedTableAndField(QString* connection, QString* table, QString* field) const {
  const QTreeWidgetItem* node = ui->tvwMain->currentItem();
  // Needs a table node current in the tree and a table shown in the list. The list's connection
  // and table are the ones reported, not the tree's current node.
  if (!node || node->data(0, KindRole).toInt() != TableNode || m_listTable.isEmpty()) return false;
  *connection = m_listConnection;
  *table = m_listTable;
  if (field) {
    const QTreeWidgetItem* row = ui->lvwMain->currentItem();
    // When a field is asked for, a row must be both current and selected.
    if (!row || !row->isSelected()) return false;
    *field = row->text(FieldColumn);
  }
  return true;
}

void TfrmMain::DefineAssociation() {
  QString connection, table, field;
  if (!selectedTableAndField(&connection, &table, &field)) return;
  // Table and field names become section and key names of the association file. A name that would
  // break that layout is refused before the dialog opens.
  if (const QString why = ConnectionNames::associationRefusal(table, field); !why.isEmpty()) {
    MapdeskMessages::information(this, QStringLiteral("该字段不能建立关联。") + why);
    return;
  }
  m_frmSetValues->setTarget(m_connections.associationFile(connection), table, field);
  m_frmSetValues->exec();
}

void TfrmMain::CancelAssociation() {
  QString connection, table, field;
  if (!selectedTableAndField(&connection, &table, &field)) return;
  AssociationEditor editor(m_connections.associationFile(connection));
  // The row is cleared only when the editor reports the association removed.
  if (editor.cancel(table, field)) {
    QTreeWidgetItem* row = ui->lvwMain->currentItem();
    row->setText(AssociationColumn, QString());
    updateRowToolTip(row);
  }
}

void TfrmMain::FieldProperties() {
  const QTreeWidgetItem* row = ui->lvwMain->currentItem();
  // Reads only the shown row; the database is not asked again.
  if (!row || m_listTable.isEmpty()) return;
  const QString association = row->text(AssociationColumn);
  MapdeskMessages::information(this, QStringLiteral("字段：%1.%2\n字段类型：%3\n字段长度：%4\n关联状态：%5")
                                         .arg(m_listTable, row->text(FieldColumn), row->text(TypeColumn),
                                              row->text(LengthColumn),
                                              association.isEmpty() ? QStringLiteral("还没有建立关联") : association));
}

void TfrmMain::TableInformation() {
  QString connection, table;
  if (!selectedTableAndField(&connection, &table, nullptr)) {
    MapdeskMessages::information(this, QStringLiteral("请先选择一个表"));
    return;
  }
  UserDatabase db(m_connections.connectionString(connection));
  const auto fields = db.fields(table);
  // The row count is asked for only after the fields were read. Either failure shows the
  // database's error.
  const auto rows = fields ? db.rowCount(table) : std::nullopt;
  if (!rows) {
    MapdeskMessages::error(this, QStringLiteral("无法读取表 %1：%2").arg(table, db.error()));
    return;
  }
  MapdeskMessages::information(this, QStringLiteral("连接：%1\n表名：%2\n字段数量：%3\n记录数量：%4")
                                         .arg(connection, table)
                                         .arg(fields->size())
                                         .arg(*rows));
}

void TfrmMain::CancelTableAssociations() {
  QString connection, table;
  if (!selectedTableAndField(&connection, &table, nullptr)) {
    MapdeskMessages::information(this, QStringLiteral("请先选择一个表"));
    return;
  }
  // No is the default answer, so Enter alone keeps the associations.
  if (!MapdeskMessages::ask(this, QStringLiteral("确实要取消表 %1 的所有关联吗？").arg(table))) return;
  QStringList fields;
  // The fields are taken from the list as shown, not from the database.
  for (int i = 0; i < ui->lvwMain->topLevelItemCount(); ++i)
    fields << ui->lvwMain->topLevelItem(i)->text(FieldColumn);
  AssociationEditor editor(m_connections.associationFile(connection));
  editor.cancelTable(table, fields);
  for (int i = 0; i < ui->lvwMain->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ui->lvwMain->topLevelItem(i);
    // Each row is read back from the file rather than simply emptied, so it shows what the file
    // holds after cancelTable.
    row->setText(AssociationColumn, editor.associationText(table, row->text(FieldColumn)));
    updateRowToolTip(row);
  }
}
