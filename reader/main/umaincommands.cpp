// The main window's commands: those that join views or open the window's dialogs, the layout
// of every command of the table in the main menu, the tool bar and the two context menus, and
// the enabling states.
#include "reader/main/umain.h"
#include "ui_umain.h"

#include "reader/core/commandtable.h"
#include "reader/core/recordlistmodel.h"
#include "reader/dialogs/outsidecommands.h"
#include "reader/views/commandmenus.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// The places of the window's commands, each listing the ids it shows in order.
QList<CommandPlace> commandPlaces() {
  // Splits a space-separated id list, skipping empty pieces so that doubled spaces give no blank
  // id; a lone "-" is kept as an id of its own, like any other.
  auto ids = [](const char* text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); };
  // Each place is keyed by the id of a menu bar, menu, submenu, tool bar or popup, and a submenu's
  // contents form a place of their own under the id its parent lists. For example, mnuFile lists
  // I1, and the I1 place then gives N11 and Y1.
  return {
      {QStringLiteral("mnuMain"), ids("mnuFile mnuEdit mnuView mnuManage mnuAdvanced mnuHelp")},
      {QStringLiteral("mnuFile"), ids("N6 N10 A1 - I1 E1 - K1 P6 R2 - W1 - X1")},
      {QStringLiteral("I1"), ids("N11 Y1")},
      {QStringLiteral("mnuEdit"), ids("C3 N61 V1 A2 - F4 - M2 N19 D2 N21 - N23 N24 N27 I2")},
      {QStringLiteral("F4"), ids("N14 N15 N16 T1")},
      {QStringLiteral("mnuView"), ids("L1 E2 D3 - N72 - P2 N32 G2 - X2 A4 - N34")},
      {QStringLiteral("E2"), ids("E2Largest E2Larger E2Medium E2Smaller E2Smallest E2Fixed")},
      {QStringLiteral("D3"), ids("D3Western D3Gb2312 D3Big5 D3Other")},
      {QStringLiteral("N72"), ids("N73 N74 N75")},
      {QStringLiteral("mnuManage"), ids("S2 N38 - N40 B2 P3 N80 F1 - F2 - C4")},
      {QStringLiteral("S2"), ids("R3 S3")},
      {QStringLiteral("F2"), ids("N8 M1 R1 D1 - C2 F3")},
      {QStringLiteral("mnuAdvanced"), ids("N44 R4 N78 Q1 - J1")},
      {QStringLiteral("mnuHelp"), ids("C5 R5 N25 - W2")},
      {QStringLiteral("ToolBar1"), ids("tbnNew tbnport - ToolButton3 ToolButton4 ToolButton2 ToolButton1")},
      {QStringLiteral("PopupList"), ids("N4 N5 - N43 N45 - N56 N57 N76 N58 - N60")},
      {QStringLiteral("PopupTvw"), ids("N63 N77 - N65 N66 N67 - N79 N69")},
  };
}

} // namespace

// The table is filled in two steps: each view and the outside commands register their own commands
// first, then the window adds the ones that join views or open its dialogs. BuildMenusAndBars lays
// all of them out afterwards by id.
void TFrmMain::RegisterCommands() {
  using namespace Commands;
  using S = CommandState;
  // Parented to the window, so the table goes with it; every later Command() lookup goes through
  // this pointer, which stays null until this line runs.
  m_commands = new CommandTable(this);
  ui->ListView1->registerCommands(*m_commands);
  // The tree's folder-only commands get a predicate that reads m_viewKind each time it is asked,
  // so it follows the current listing rather than the kind at registration.
  ui->TreeView1->registerCommands(*m_commands, [this] { return m_viewKind == ViewKind::Folder; });
  // The page's record commands are enabled only while the list has a selected row, that is, while
  // FirstSelectedRow() is not -1.
  ui->WebBrowser1->registerCommands(*m_commands, [this] { return FirstSelectedRow() >= 0; });
  m_outside->registerCommands(*m_commands);

  // Shared handlers let one behaviour back several places. For example, search serves N14 in the
  // Edit menu, ToolButton3 on the tool bar and N63 in the tree's popup.
  auto search = [this] { ShowSearchWindow(); };
  auto remove = [this] { DeleteSelected(); };
  auto move = [this] { MoveToFolder(false); };
  auto copy = [this] { MoveToFolder(true); };
  auto emptyTrash = [this] { EmptyTrash(); };
  auto newFolder = [this] { NewFolder(); };
  auto filter = [this] { ShowFilterDialog(); };
  // The ids added here, together with those registered above, are the ones commandPlaces lays out.
  // The CommandState argument decides in which of the states applied by SetNoItemState,
  // SetListedState and SetItemState an entry is enabled.
  m_commands->add({
      submenu("mnuFile", QStringLiteral("   文件[&F]  ")),
      submenu("I1", QStringLiteral("导入[&I]")),
      entry("N11", QStringLiteral("纪录[&T]")),
      entry("Y1", QStringLiteral("记录集[&Y]")),
      entry("E1", QStringLiteral("导出[&E]")),
      entry(
          "X1", QStringLiteral("退出[&X]"), [this] { close(); }, "", S::Always, "application-exit", "exit"),

      submenu("mnuEdit", QStringLiteral("   编辑[&E]  ")),
      submenu("F4", QStringLiteral("查找[&F]"), S::Always, "edit-find", "find"),
      entry("N14", QStringLiteral("所有纪录[&B]"), search, "Shift+Ctrl+F", S::Always, "edit-find", "find"),
      entry(
          "N15", QStringLiteral("此文件夹中的纪录[&F]"),
          [this] {
            // An empty list leaves the find dialog nothing to search, so the command does nothing
            // then; ShowFindInFolder repeats the same check for its other callers.
            if (m_model->rowCount() > 0) ShowFindInFolder();
          },
          "Shift+F3"),
      entry("N16", QStringLiteral("查找下一个[&N]"), {}, "F3"),
      entry("T1", QStringLiteral("此贴子的正文[&T]...")),
      entry("M2", QStringLiteral("移动到文件夹[&M]"), move, "Shift+V", S::Row),
      entry("N19", QStringLiteral("复制到文件夹[&P]"), copy, "", S::Row),
      entry("D2", QStringLiteral("删除[&D]"), remove, "Ctrl+D", S::Row, "edit-delete", "delete"),
      entry("N21", QStringLiteral("清空回收站[&Y]..."), emptyTrash),
      entry(
          "N27", QStringLiteral("全标记为\"已读\"[&L]"), [this] { MarkAllRead(true); }, "Shift+L"),
      entry(
          "I2", QStringLiteral("全标记为\"未读\"[&I]"), [this] { MarkAllRead(false); }, "Shift+I"),

      submenu("mnuView", QStringLiteral("   查看[&V]  ")),
      entry("L1", QStringLiteral("布局[&L]..."), [this] { ShowLayoutDialog(); }),
      submenu("N72", QStringLiteral("错误日志/历史纪录")),
      entry("G2", QStringLiteral("转到文件夹[&G]..."), {}, "Ctrl+Y", S::Row),
      // Both the list and the page are drawn again.
      entry(
          "N34", QStringLiteral("刷新[&R]"),
          [this] {
            // Repainting the viewport redraws the rows from the model as it stands, without
            // listing them again; the page is refreshed separately.
            ui->ListView1->viewport()->update();
            ui->WebBrowser1->refreshPage();
          },
          "F5", S::Always, "view-refresh", "refresh"),

      submenu("mnuManage", QStringLiteral("   管理[&M]  ")),
      submenu("S2", QStringLiteral("接收和入库[&S]")),
      entry("N40", QStringLiteral("接收规则设定[&R]"), {}, "", S::Never),
      entry("B2", QStringLiteral("接收黑名单设定[&B]"), {}, "", S::Never),
      entry("F1", QStringLiteral("筛选条件"), filter, "", S::Always, "", "filter"),
      submenu("F2", QStringLiteral("文件夹[&F]")),
      entry("N8", QStringLiteral("新建[&N]..."), newFolder, "Shift+Ctrl+E", S::Always, "folder-new", "foldernew"),
      entry("M1", QStringLiteral("移动[&M]...")),
      entry("C2", QStringLiteral("压缩[&C]"), {}, "", S::Never),
      entry("F3", QStringLiteral("压缩所有文件夹[&F]")),

      submenu("mnuAdvanced", QStringLiteral("高级功能[&A]  ")),
      hinted(entry("J1", QStringLiteral("生成网站数据库结构[&J]"), {}, "", S::Never),
             QStringLiteral("方便您建立自己的网站")),

      submenu("mnuHelp", QStringLiteral("   帮助[&H]  ")),
      entry("N25", QStringLiteral("每日一帖[&D]"), [this] { ShowTipWindow(); }),
      submenu("W2", QStringLiteral("Halvaring站点[&W]"), S::Always, "", "web"),

      toolButton("ToolButton3", QStringLiteral("查找"), search, "edit-find", "find"),
      toolButton("ToolButton4", QStringLiteral("删除"), remove, "edit-delete", "delete", S::RowTool),

      entry(
          "N4", QStringLiteral("预览"), [this] { Preview(ui->ListView1); }, "", S::Row),
      entry("N56", QStringLiteral("移动到文件夹"), move, "", S::Row),
      entry("N57", QStringLiteral("复制到文件夹"), copy, "", S::Row),
      entry(
          "N76", QStringLiteral("还原到移动前"), [this] { Restore(); }, "", S::Row),
      entry("N58", QStringLiteral("删除"), remove, "Del", S::Row, "edit-delete", "delete"),

      entry("N63", QStringLiteral("查找"), search, "", S::Always, "edit-find", "find"),
      entry("N77", QStringLiteral("清空垃圾箱"), emptyTrash),
      entry("N65", QStringLiteral("新建文件夹"), newFolder, "", S::Always, "folder-new", "foldernew"),
      entry("N79", QStringLiteral("筛选条件"), filter, "", S::Always, "", "filter"),
      entry(
          "N69", QStringLiteral("属性"), [this] { FolderProperties(); }, "", S::Folder),
  });
}

// RegisterCommands must run first, because CommandMenus looks up every id of the places in the
// table, and the popups and web pages below need the menus that build creates.
void TFrmMain::BuildMenusAndBars() {
  RegisterCommands();
  m_menus = new CommandMenus(m_commands, this, ui->mnuMain, ui->ToolBar1);
  m_menus->build(commandPlaces());
  // The W2 submenu exists only once build has run, so the outside commands can add their web-page
  // entries only at this point.
  m_outside->addWebPages(m_menus->menu(QStringLiteral("W2")));

  // Restore (N76) and empty-trash (N77) start hidden. SetItemState shows N76 again for rows of
  // listings other than sub-category ones; nothing in this file shows N77.
  Command(QStringLiteral("N76"))->setVisible(false);
  Command(QStringLiteral("N77"))->setVisible(false);
  // The list and tree get the PopupList and PopupTvw menus built from their places, so their
  // context menus hold exactly the ids listed there.
  ui->ListView1->setPopupMenu(m_menus->menu(QStringLiteral("PopupList")));
  ui->TreeView1->setPopupMenu(m_menus->menu(QStringLiteral("PopupTvw")));
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrmMain::CloseFolderPanel);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFrmMain::CloseExtraPanel);

  // Banner.
  auto* banner = new QLabel(QStringLiteral("网站内容服务解决方案"), this);
  // The object name lets the banner label be found and styled apart from the bar's other widgets.
  banner->setObjectName(QStringLiteral("BannerText"));
  banner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  banner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  banner->setStyleSheet(QStringLiteral("color: white; font-family: \"黑体\", \"Noto Sans CJK SC\"; font-size: 16px;"
                                       " padding: 3px 12px;"));
  // With its expanding size policy and right alignment, the label fills the free width of CoolBar2
  // and its text sits at the right end.
  ui->CoolBar2->addWidget(banner);
  ui->CoolBar2->setStyleSheet(QStringLiteral("QToolBar { background: #808080; border: 0; }"));
}

// Valid only after RegisterCommands has created the table; calling it earlier would dereference a
// null pointer.
QAction* TFrmMain::Command(const QString& name) const {
  return m_commands->action(name);
}

void TFrmMain::SetNoItemState() {
  m_commands->apply(CommandStates::NoItem);
}

void TFrmMain::SetListedState() {
  m_commands->apply(CommandStates::Listed);
}

void TFrmMain::SetItemState() {
  m_commands->apply(CommandStates::Item);
  // After the table's Item state is applied, N76 is shown for any listing kind other than
  // SubCategory, for example a folder listing, and hidden for a sub-category listing. The lookup
  // is not null-checked here because N76 is added by RegisterCommands.
  Command(QStringLiteral("N76"))->setVisible(m_model->listing().kind != ViewKind::SubCategory);
}
