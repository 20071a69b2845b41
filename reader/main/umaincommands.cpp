// The main window's commands: one table for the main menu, the tool bar and the two context
// menus, the per-catalog drop-downs of the two receive buttons, and the enabling states.
#include "reader/main/umain.h"
#include "ui_umain.h"

#include "reader/main/outsidecommands.h"
#include "reader/main/readercommands.h"
#include "reader/main/readersettings.h"
#include "reader/main/recordlistmodel.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>

namespace {

// An entry with a caption, a key and a picture, which most of the table is.
ReaderCommand entry(const char* place, const char* name, const QString& caption, std::function<void()> handler,
                    const char* shortcut = "", CommandState state = CommandState::Always, const char* icon = "",
                    const char* picture = "") {
  ReaderCommand c;
  c.place = QString::fromLatin1(place);
  c.name = QString::fromLatin1(name);
  c.caption = caption;
  c.handler = std::move(handler);
  c.shortcut = QString::fromLatin1(shortcut);
  c.state = state;
  c.icon = QString::fromLatin1(icon);
  c.picture = QString::fromLatin1(picture);
  return c;
}

ReaderCommand submenu(const char* place, const char* name, const QString& caption, CommandState state = {},
                      const char* icon = "", const char* picture = "") {
  ReaderCommand c = entry(place, name, caption, {}, "", state, icon, picture);
  c.kind = CommandKind::Submenu;
  return c;
}

ReaderCommand check(ReaderCommand c) {
  c.kind = CommandKind::Check;
  return c;
}

ReaderCommand separator(const char* place) {
  ReaderCommand c;
  c.place = QString::fromLatin1(place);
  c.kind = CommandKind::Separator;
  return c;
}

ReaderCommand toolButton(const char* name, const QString& hint, std::function<void()> handler, const char* icon,
                         const char* picture, CommandState state = CommandState::Always, const char* dropDown = "") {
  ReaderCommand c = entry("ToolBar1", name, hint, std::move(handler), "", state, icon, picture);
  c.hint = hint;
  c.dropDown = QString::fromLatin1(dropDown);
  return c;
}

ReaderCommand hinted(ReaderCommand c, const QString& hint) {
  c.hint = hint;
  return c;
}

const QString kGetAll = QStringLiteral("全部资源Get");
const QString kIntoAll = QStringLiteral("全部资源Into");

} // namespace

QList<ReaderCommand> TFrmMain::CommandTable() {
  using S = CommandState;
  OutsideCommands* out = m_outside.get();
  auto post = [out](const QString& command) { return [out, command] { out->SendAgentCommand(command); }; };
  auto pageAction = [this](QWebEnginePage::WebAction action) {
    return [this, action] {
      if (FirstSelectedRow() >= 0) ui->WebBrowser1->triggerPageAction(action);
    };
  };
  auto none = std::function<void()>();
  auto print = [this] { PrintPage(); };
  auto properties = [this] { PageProperties(); };
  auto remove = [this] { DeleteSelected(); };
  auto help = [out] { out->OpenHelp(); };
  auto filter = [this] { ShowFilterDialog(); };

  QList<ReaderCommand> t = {
      submenu("mnuMain", "mnuFile", QStringLiteral("   文件[&F]  ")),
      entry(
          "mnuFile", "N6", QStringLiteral("打开[&O]"), [out] { out->OpenRecordFile(); }, "Ctrl+O", S::Always,
          "document-open", "open"),
      entry(
          "mnuFile", "N10", QStringLiteral("保存"), [out] { out->SaveRecordFile(); }, "Ctrl+S", S::Always,
          "document-save", "save"),
      entry(
          "mnuFile", "A1", QStringLiteral("另存为[&A]..."), [out] { out->SaveRecordFileAs(); }, "", S::Always,
          "document-save-as", "saveas"),
      separator("mnuFile"),
      submenu("mnuFile", "I1", QStringLiteral("导入[&I]")),
      entry("I1", "N11", QStringLiteral("纪录[&T]"), none),
      entry("I1", "Y1", QStringLiteral("记录集[&Y]"), none),
      entry("mnuFile", "E1", QStringLiteral("导出[&E]"), none),
      separator("mnuFile"),
      entry(
          "mnuFile", "K1", QStringLiteral("打印设置[&K]"), [this] { PageSetup(); }, "", S::Row),
      entry("mnuFile", "P6", QStringLiteral("打印[&P]"), print, "Ctrl+P", S::Row, "document-print", "print"),
      entry("mnuFile", "R2", QStringLiteral("属性[&R]"), properties, "Alt+Return", S::Row, "document-properties",
            "properties"),
      separator("mnuFile"),
      check(entry("mnuFile", "W1", QStringLiteral("脱机工作[&W]"),
                  [this] { SetOffline(Command(QStringLiteral("W1"))->isChecked()); })),
      separator("mnuFile"),
      entry(
          "mnuFile", "X1", QStringLiteral("退出[&X]"), [this] { close(); }, "", S::Always, "application-exit", "exit"),

      submenu("mnuMain", "mnuEdit", QStringLiteral("   编辑[&E]  ")),
      entry("mnuEdit", "C3", QStringLiteral("复制[&C]"), pageAction(QWebEnginePage::Copy), "Ctrl+C", S::Row,
            "edit-copy", "copy"),
      entry("mnuEdit", "N61", QStringLiteral("剪切[&X]"), pageAction(QWebEnginePage::Cut), "Ctrl+X", S::Row, "edit-cut",
            "cut"),
      entry("mnuEdit", "V1", QStringLiteral("粘贴[&V]"), pageAction(QWebEnginePage::PasteAndMatchStyle), "Ctrl+V",
            S::Row, "edit-paste", "paste"),
      entry(
          "mnuEdit", "A2", QStringLiteral("全选[&A]"), [this] { SelectAll(); }, "Ctrl+A", S::Row),
      separator("mnuEdit"),
      submenu("mnuEdit", "F4", QStringLiteral("查找[&F]"), S::Always, "edit-find", "find"),
      entry(
          "F4", "N14", QStringLiteral("所有纪录[&B]"), [this] { ShowSearchWindow(); }, "Shift+Ctrl+F", S::Always,
          "edit-find", "find"),
      entry(
          "F4", "N15", QStringLiteral("此文件夹中的纪录[&F]"),
          [this] {
            if (m_model->rowCount() > 0) ShowFindInFolder();
          },
          "Shift+F3"),
      entry("F4", "N16", QStringLiteral("查找下一个[&N]"), none, "F3"),
      entry("F4", "T1", QStringLiteral("此贴子的正文[&T]..."), none),
      separator("mnuEdit"),
      entry(
          "mnuEdit", "M2", QStringLiteral("移动到文件夹[&M]"), [this] { MoveToFolder(false); }, "Shift+V", S::Row),
      entry(
          "mnuEdit", "N19", QStringLiteral("复制到文件夹[&P]"), [this] { MoveToFolder(true); }, "", S::Row),
      entry("mnuEdit", "D2", QStringLiteral("删除[&D]"), remove, "Ctrl+D", S::Row, "edit-delete", "delete"),
      entry("mnuEdit", "N21", QStringLiteral("清空回收站[&Y]..."), [this] { EmptyTrash(); }),
      separator("mnuEdit"),
      entry(
          "mnuEdit", "N23", QStringLiteral("标记为\"已读\"[&K]"), [this] { MarkRead(true); }, "Ctrl+Q", S::Row,
          "mail-mark-read", "markread"),
      entry(
          "mnuEdit", "N24", QStringLiteral("标记为\"未读\"[&N]"), [this] { MarkRead(false); }, "", S::Row,
          "mail-mark-unread", "markunread"),
      entry(
          "mnuEdit", "N27", QStringLiteral("全标记为\"已读\"[&L]"), [this] { MarkAllRead(true); }, "Shift+L"),
      entry(
          "mnuEdit", "I2", QStringLiteral("全标记为\"未读\"[&I]"), [this] { MarkAllRead(false); }, "Shift+I"),

      submenu("mnuMain", "mnuView", QStringLiteral("   查看[&V]  ")),
      entry("mnuView", "L1", QStringLiteral("布局[&L]..."), [this] { ShowLayoutDialog(); }),
      submenu("mnuView", "E2", QStringLiteral("文本大小[&E]"), S::Row),
      entry("E2", "E2Largest", QStringLiteral("最大[&G]"), none),
      entry("E2", "E2Larger", QStringLiteral("较大[&L]"), none),
      entry("E2", "E2Medium", QStringLiteral("中等[&M]"), none),
      entry("E2", "E2Smaller", QStringLiteral("较小[&S]"), none),
      entry("E2", "E2Smallest", QStringLiteral("最小[&A]"), none),
      entry("E2", "E2Fixed", QStringLiteral("固定[&E]"), none),
      submenu("mnuView", "D3", QStringLiteral("编码[&D]")),
      entry("D3", "D3Western", QStringLiteral("西欧字符[Windows]"), none),
      entry("D3", "D3Gb2312", QStringLiteral("简体中文[GB2312]"), none),
      entry("D3", "D3Big5", QStringLiteral("繁体中文[Big5]"), none),
      entry("D3", "D3Other", QStringLiteral("其他[&M]"), none),
      separator("mnuView"),
      submenu("mnuView", "N72", QStringLiteral("错误日志/历史纪录")),
      entry("N72", "N73", QStringLiteral("查看错误日志"), post(QStringLiteral("ViewErrLog"))),
      entry("N72", "N74", QStringLiteral("查看历史纪录"), post(QStringLiteral("ViewHistory"))),
      entry("N72", "N75", QStringLiteral("清空历史纪录"), [out] { out->ClearHistory(); }),
      separator("mnuView"),
      entry(
          "mnuView", "P2", QStringLiteral("上一条纪录[&P]"), [this] { PreviousRow(); }, "Ctrl+U", S::Row, "go-previous",
          "previous"),
      entry(
          "mnuView", "N32", QStringLiteral("下一条纪录[&N]"), [this] { NextRow(); }, "Ctrl+I", S::Row, "go-next",
          "next"),
      entry("mnuView", "G2", QStringLiteral("转到文件夹[&G]..."), none, "Ctrl+Y", S::Row),
      separator("mnuView"),
      entry("mnuView", "X2", QStringLiteral("展开[&X]"), [this] { ui->TreeView1->expandEveryNode(); }),
      entry("mnuView", "A4", QStringLiteral("折叠[&A]"), [this] { ui->TreeView1->collapseAll(); }),
      separator("mnuView"),
      entry(
          "mnuView", "N34", QStringLiteral("刷新[&R]"), [this] { Refresh(); }, "F5", S::Always, "view-refresh",
          "refresh"),

      submenu("mnuMain", "mnuManage", QStringLiteral("   管理[&M]  ")),
      submenu("mnuManage", "S2", QStringLiteral("接收和入库[&S]")),
      entry("S2", "R3", QStringLiteral("接收所有信息[&R]"), post(kGetAll), "", S::Always, "", "receive"),
      entry("S2", "S3", QStringLiteral("所有信息入库[&S]"), post(kIntoAll), "", S::Always, "", "transfer"),
      check(
          entry("mnuManage", "N38", QStringLiteral("自动接收入库[&B]..."), post(QStringLiteral("N18Click")), "Ctrl+B")),
      separator("mnuManage"),
      entry("mnuManage", "N40", QStringLiteral("接收规则设定[&R]"), none, "", S::Never),
      entry("mnuManage", "B2", QStringLiteral("接收黑名单设定[&B]"), none, "", S::Never),
      entry(
          "mnuManage", "P3", QStringLiteral("数据库连结设定[&P]..."),
          [out] { out->StartProgram(QStringLiteral("Mapdesk")); }, "", S::Always, "", "database"),
      entry(
          "mnuManage", "N80", QStringLiteral("站点规则..."), [out] { out->StartProgram(QStringLiteral("Sitedesk")); },
          "", S::Always, "", "rules"),
      entry("mnuManage", "F1", QStringLiteral("筛选条件"), filter, "", S::Always, "", "filter"),
      separator("mnuManage"),
      submenu("mnuManage", "F2", QStringLiteral("文件夹[&F]")),
      entry(
          "F2", "N8", QStringLiteral("新建[&N]..."), [this] { NewFolder(); }, "Shift+Ctrl+E", S::Always, "folder-new",
          "foldernew"),
      entry("F2", "M1", QStringLiteral("移动[&M]..."), none),
      entry("F2", "R1", QStringLiteral("重命名[&R]..."), [this] { RenameFolder(); }),
      entry("F2", "D1", QStringLiteral("删除[&D]"), [this] { DeleteFolder(); }),
      separator("F2"),
      entry("F2", "C2", QStringLiteral("压缩[&C]"), none, "", S::Never),
      entry("F2", "F3", QStringLiteral("压缩所有文件夹[&F]"), none),
      separator("mnuManage"),
      entry("mnuManage", "C4", QStringLiteral("设置[&C]..."), post(QStringLiteral("Config")), "", S::Always,
            "preferences-system", "settings"),

      submenu("mnuMain", "mnuAdvanced", QStringLiteral("高级功能[&A]  ")),
      entry(
          "mnuAdvanced", "N44", QStringLiteral("在线升级[&O]"), [out] { out->OnlineUpgrade(); }, "Ctrl+O", S::Always,
          "system-software-update", "update"),
      entry(
          "mnuAdvanced", "R4", QStringLiteral("按列表下载[&R]"), [out] { out->DownloadByList(); }, "Ctrl+R", S::Always,
          "", "download"),
      entry(
          "mnuAdvanced", "N78", QStringLiteral("上传到服务器"), [out] { out->Upload(); }, "Ctrl+R", S::Always, "",
          "upload"),
      entry(
          "mnuAdvanced", "Q1", QStringLiteral("PELMO公告 [&Q]"), [out] { out->ShowBulletin(); }, "", S::Always, "",
          "bulletin"),
      separator("mnuAdvanced"),
      hinted(entry("mnuAdvanced", "J1", QStringLiteral("生成网站数据库结构[&J]"), none, "", S::Never),
             QStringLiteral("方便您建立自己的网站")),

      submenu("mnuMain", "mnuHelp", QStringLiteral("   帮助[&H]  ")),
      entry("mnuHelp", "C5", QStringLiteral("目录和索引[&C]"), help, "F1", S::Always, "help-contents", "help"),
      entry("mnuHelp", "R5", QStringLiteral("自诉文件[&R]"), [out] { out->OpenLicense(); }),
      entry("mnuHelp", "N25", QStringLiteral("每日一帖[&D]"), [this] { ShowTipWindow(); }),
      separator("mnuHelp"),
      submenu("mnuHelp", "W2", QStringLiteral("Halvaring站点[&W]"), S::Always, "", "web"),

      toolButton("tbnNew", QStringLiteral("接收所有信息"), post(kGetAll), "", "receive", S::Always, "PopupGet"),
      toolButton("tbnport", QStringLiteral("所有信息入库"), post(kIntoAll), "", "transfer", S::Always, "PopupInto"),
      separator("ToolBar1"),
      toolButton(
          "ToolButton3", QStringLiteral("查找"), [this] { ShowSearchWindow(); }, "edit-find", "find"),
      toolButton("ToolButton4", QStringLiteral("删除"), remove, "edit-delete", "delete", S::RowTool),
      toolButton("ToolButton2", QStringLiteral("打印"), print, "document-print", "print", S::RowTool),
      toolButton("ToolButton1", QStringLiteral("帮助"), help, "help-contents", "help"),

      entry(
          "PopupList", "N4", QStringLiteral("预览"), [this] { Preview(ui->ListView1); }, "", S::Row),
      entry("PopupList", "N5", QStringLiteral("打印"), print, "", S::Row, "document-print", "print"),
      separator("PopupList"),
      entry(
          "PopupList", "N43", QStringLiteral("标记为已读"), [this] { MarkRead(true); }, "", S::Row, "mail-mark-read",
          "markread"),
      entry(
          "PopupList", "N45", QStringLiteral("标记为未读"), [this] { MarkRead(false); }, "", S::Row, "mail-mark-unread",
          "markunread"),
      separator("PopupList"),
      entry(
          "PopupList", "N56", QStringLiteral("移动到文件夹"), [this] { MoveToFolder(false); }, "", S::Row),
      entry(
          "PopupList", "N57", QStringLiteral("复制到文件夹"), [this] { MoveToFolder(true); }, "", S::Row),
      entry(
          "PopupList", "N76", QStringLiteral("还原到移动前"), [this] { Restore(); }, "", S::Row),
      entry("PopupList", "N58", QStringLiteral("删除"), remove, "Del", S::Row, "edit-delete", "delete"),
      separator("PopupList"),
      entry("PopupList", "N60", QStringLiteral("属性"), properties, "", S::Row, "document-properties", "properties"),

      entry(
          "PopupTvw", "N63", QStringLiteral("查找"), [this] { ShowSearchWindow(); }, "", S::Always, "edit-find",
          "find"),
      entry("PopupTvw", "N77", QStringLiteral("清空垃圾箱"), [this] { EmptyTrash(); }),
      separator("PopupTvw"),
      entry(
          "PopupTvw", "N65", QStringLiteral("新建文件夹"), [this] { NewFolder(); }, "", S::Always, "folder-new",
          "foldernew"),
      entry(
          "PopupTvw", "N66", QStringLiteral("更名"), [this] { RenameFolder(); }, "", S::Folder),
      entry(
          "PopupTvw", "N67", QStringLiteral("删除"), [this] { DeleteFolder(); }, "", S::Folder),
      separator("PopupTvw"),
      entry("PopupTvw", "N79", QStringLiteral("筛选条件"), filter, "", S::Always, "", "filter"),
      entry(
          "PopupTvw", "N69", QStringLiteral("属性"), [this] { FolderProperties(); }, "", S::Folder),
  };
  return t;
}

void TFrmMain::BuildMenusAndBars() {
  m_commands = new ReaderCommands(this, ui->mnuMain, ui->ToolBar1);
  m_commands->build(CommandTable());

  // The maker's web pages, as the settings name them.
  QMenu* web = m_commands->menu(QStringLiteral("W2"));
  int n = 0;
  for (const ReaderSettings::WebPage& page : ReaderSettings(InstallPaths(m_installDir)).webPages()) {
    QAction* a = web->addAction(page.caption);
    a->setObjectName(QStringLiteral("W2Page%1").arg(++n));
    a->setData(page.address);
    connect(a, &QAction::triggered, this, [this, address = page.address] { m_outside->OpenWebPage(address); });
  }

  Command(QStringLiteral("N76"))->setVisible(false);
  Command(QStringLiteral("N77"))->setVisible(false);
  ui->ListView1->setPopupMenu(m_commands->menu(QStringLiteral("PopupList")));
  ui->TreeView1->setPopupMenu(m_commands->menu(QStringLiteral("PopupTvw")));
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrmMain::CloseFolderPanel);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFrmMain::CloseExtraPanel);

  // Banner.
  auto* banner = new QLabel(QStringLiteral("网站内容服务解决方案"), this);
  banner->setObjectName(QStringLiteral("BannerText"));
  banner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  banner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  banner->setStyleSheet(QStringLiteral("color: white; font-family: \"黑体\", \"Noto Sans CJK SC\"; font-size: 16px;"
                                       " padding: 3px 12px;"));
  ui->CoolBar2->addWidget(banner);
  ui->CoolBar2->setStyleSheet(QStringLiteral("QToolBar { background: #808080; border: 0; }"));
}

void TFrmMain::BuildCatalogMenus() {
  // The captions are the catalog names as they are: '&' is doubled so Qt makes no access key of it.
  for (const auto& [menuName, suffix] : {std::pair{"PopupGet", "Get"}, std::pair{"PopupInto", "Into"}}) {
    QMenu* menu = m_commands->menu(QString::fromLatin1(menuName));
    for (const QString& catalog : m_catalogNames) {
      QAction* a = menu->addAction(QString(catalog).replace(u'&', QStringLiteral("&&")));
      a->setData(catalog);
      const QString command = catalog + QLatin1String(suffix);
      connect(a, &QAction::triggered, this, [this, command] { m_outside->SendAgentCommand(command); });
    }
  }
}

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
  Command(QStringLiteral("N76"))->setVisible(m_model->listing().kind != ViewKind::SubCategory);
}

void TFrmMain::CheckFolderCommands() {
  QTreeWidgetItem* node = ui->TreeView1->currentItem();
  // A user folder: a key of UserCatalogs whose value is not empty.
  const bool folder = node && !ProfileFile(ui->TreeView1->catalogIni().fileName())
                                   .readString(QStringLiteral("UserCatalogs"), node->text(0))
                                   .isEmpty();
  Command(QStringLiteral("N66"))->setEnabled(folder);
  Command(QStringLiteral("N67"))->setEnabled(folder);
}
