#include "reader/main/umain.h"
#include "reader/main/readerlog.h"
#include "ui_umain.h"

#include "reader/main/offlineinterceptor.h"
#include "reader/main/readerpictures.h"
#include "reader/main/recordlistmodel.h"
#include "reader/main/recordpage.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"
#include "store/storeschema.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <climits>

namespace {

const QString kAppTitle = QStringLiteral("Halvaring-Vorn2.01");
const QString kPrintFailed = QStringLiteral("无效的平面状态，请检测打印连结，如还有问题，请联系Halvaring获得技术支持");

const QStringList kCaptionsAtStart = {QStringLiteral("！"), QStringLiteral("类别"), QStringLiteral("标题"),
                                      QStringLiteral("发表时间"), QStringLiteral("接收时间")};
const QStringList kCaptionsSubCategory = {QStringLiteral("！"), QStringLiteral("子类别"), QStringLiteral("标题"),
                                          QStringLiteral("发表时间"), QStringLiteral("接收时间")};
const QStringList kCaptionsUnion = {QStringLiteral("！"), QStringLiteral("子类别"), QStringLiteral("标题"),
                                    QStringLiteral("类别"), QStringLiteral("接收时间")};

// A name the INI file can hold as a key: no "=" and no line break, not read as a section
// or a comment.
bool isStorableFolderName(const QString& name) {
  return !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r') && !name.startsWith(u'[') &&
         !name.startsWith(u';');
}

bool isAncestorOrSelf(const QTreeWidgetItem* node, const QTreeWidgetItem* of) {
  for (const QTreeWidgetItem* n = of; n; n = n->parent())
    if (n == node) return true;
  return false;
}

} // namespace

TFrmMain::TFrmMain(const QString& installDir, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TFrmMain>()),
      m_installDir(installDir.isEmpty() ? InstallPaths::ofRunningProgram().dir() : installDir) {
  ui->setupUi(this);
  FormCreate();
}

TFrmMain::~TFrmMain() {
  // The list must not read from the store while the window's widgets are torn down.
  m_timer1->stop();
  ui->ListView1->setModel(nullptr);
  m_model->clear();
  // The view's page goes before the profile's interceptor.
  ui->WebBrowser1->page()->profile()->setUrlRequestInterceptor(nullptr);
  delete ui->WebBrowser1;
}

// ---------------------------------------------------------------------------------------
// Creation

void TFrmMain::FormCreate() {
  m_treePictures = ReaderPictures::tree();
  m_listPictures = ReaderPictures::list();
  BuildMenusAndBars();

  // 1. InstallDir is set by the constructor.
  // 2. The agent.
  StartAgent();
  // 3. Automatic receive-and-transfer.
  ui->N38->setChecked(ProfileFile(InstallPaths(m_installDir).configuration(QStringLiteral("AcceptAndInsert.ini")))
                          .readBool(QStringLiteral("Auto"), QStringLiteral("AutoAccept"), false));
  // 4. PageLines is a member. 5. The store opens at its first statement.
  m_store = std::make_unique<RecordStore>(InstallPaths(m_installDir).store());
  m_model = new RecordListModel(this);
  m_model->setReadPictures(m_listPictures.value(0), m_listPictures.value(1));
  m_model->setColumnCaptions(kCaptionsAtStart);
  ui->ListView1->setModel(m_model);
  ui->ListView1->header()->setDefaultAlignment(Qt::AlignCenter);
  ui->ListView1->header()->setSectionResizeMode(0, QHeaderView::Fixed);
  ui->ListView1->header()->setStretchLastSection(false);
  ui->ListView1->setColumnWidth(0, 40);
  // Batches are read while the list lays itself out: the message waits until that is done.
  connect(m_model, &RecordListModel::fetchFailed, this, &TFrmMain::ShowError, Qt::QueuedConnection);
  connect(ui->ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ListView1SelectItem(); });
  connect(ui->ListView1, &QAbstractItemView::clicked, this, [this] { ListView1Click(); });
  connect(ui->ListView1, &QAbstractItemView::doubleClicked, this, [this] { Preview(ui->ListView1); });
  // 6. and 7.
  LoadFilter();
  LoadReadMarkDelay();
  // 8. The tree.
  ui->TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ui->TreeView1->installEventFilter(this);
  connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    ExpandSelectedBranch(item);
    TreeView1Click();
  });
  connect(ui->TreeView1, &QTreeWidget::currentItemChanged, this, &TFrmMain::TreeView1Change);
  // The user's expanding of a node selects it; expanding or folding everything selects nothing.
  connect(ui->TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!m_expandingAll) ui->TreeView1->setCurrentItem(item);
  });
  BuildCatalogTree(ui->TreeView1);
  // 9. and 10.
  SetNoItemState();
  BuildAgentCommandMenus();

  // The record view: item pages run no scripts; their pictures may come from the sites.
  QWebEngineSettings* settings = ui->WebBrowser1->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  m_interceptor = new OfflineInterceptor(this);
  ui->WebBrowser1->page()->profile()->setUrlRequestInterceptor(m_interceptor);
  connect(ui->WebBrowser1, &QWebEngineView::printFinished, this, [this](bool ok) {
    if (!ok) QMessageBox::warning(this, kAppTitle, kPrintFailed);
  });

  m_timer1 = new QTimer(this);
  m_timer1->setObjectName(QStringLiteral("Timer1"));
  connect(m_timer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);

  m_savedFrom = ProfileFile(InstallPaths(m_installDir).configuration(QStringLiteral("Read.ini")))
                    .readString(QStringLiteral("Page"), QStringLiteral("SavedFrom"), RecordPage::kDefaultSavedFrom);

  ui->Splitter1->setStretchFactor(1, 1);
  ui->Splitter1->setSizes({201, 800});
  ui->Splitter2->setStretchFactor(1, 1);
  ui->Splitter2->setSizes({297, 400});
  ui->Splitter3->setSizes({500, 120});
}

void TFrmMain::BuildMenusAndBars() {
  // Status bar: 0 the state tabs, 1 the progress bar, 2 empty, 3 the count text.
  auto* panel0 = new QWidget(this);
  panel0->setObjectName(QStringLiteral("StatusPanel0"));
  panel0->setFixedWidth(199);
  auto* panel0Layout = new QVBoxLayout(panel0);
  panel0Layout->setContentsMargins(0, 0, 0, 0);
  m_tabSet1 = new QTabBar(panel0);
  m_tabSet1->setObjectName(QStringLiteral("TabSet1"));
  m_tabSet1->setShape(QTabBar::TriangularSouth);
  m_tabSet1->setDrawBase(false);
  m_tabSet1->addTab(StoreSchema::stateText(RecordState::Collected));
  m_tabSet1->addTab(StoreSchema::stateText(RecordState::Transferred));
  m_tabSet1->setCurrentIndex(0);
  panel0Layout->addWidget(m_tabSet1);
  connect(m_tabSet1, &QTabBar::currentChanged, this, [this] { TreeView1Click(); });
  m_progressBar1 = new QProgressBar(this);
  m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  m_progressBar1->setFixedWidth(200);
  m_progressBar1->setTextVisible(false);
  m_progressBar1->setRange(0, 0);
  m_progressBar1->setRange(0, 1);
  m_progressBar1->setValue(0);
  auto* panel2 = new QLabel(this);
  panel2->setObjectName(QStringLiteral("StatusPanel2"));
  panel2->setFixedWidth(150);
  m_countText = new QLabel(this);
  m_countText->setObjectName(QStringLiteral("StatusPanel3"));
  m_countText->setFixedWidth(150);
  m_countText->setAlignment(Qt::AlignCenter);
  ui->StatusBar1->addWidget(panel0);
  ui->StatusBar1->addWidget(m_progressBar1);
  ui->StatusBar1->addWidget(panel2);
  ui->StatusBar1->addWidget(m_countText);

  // Tool bar.
  const QList<QIcon> pictures = ReaderPictures::toolBar();
  m_popupGet = new QMenu(this);
  m_popupGet->setObjectName(QStringLiteral("PopupGet"));
  m_popupInto = new QMenu(this);
  m_popupInto->setObjectName(QStringLiteral("PopupInto"));
  auto addButton = [&](const QString& name, const QString& hint, int picture, QMenu* menu) {
    QAction* a = ui->ToolBar1->addAction(pictures.value(picture), hint);
    a->setToolTip(hint);
    if (menu) a->setMenu(menu);
    if (QWidget* w = ui->ToolBar1->widgetForAction(a)) {
      w->setObjectName(name);
      w->setMinimumSize(43, 43);
      if (auto* b = qobject_cast<QToolButton*>(w); b && menu) b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return a;
  };
  addButton(QStringLiteral("tbnNew"), QStringLiteral("接收所有信息"), 0, m_popupGet);
  addButton(QStringLiteral("tbnport"), QStringLiteral("所有信息入库"), 1, m_popupInto);
  ui->ToolBar1->addSeparator();
  addButton(QStringLiteral("ToolButton3"), QStringLiteral("查找"), 2, nullptr);
  QAction* toolDelete = addButton(QStringLiteral("ToolButton4"), QStringLiteral("删除"), 3, nullptr);
  QAction* toolPrint = addButton(QStringLiteral("ToolButton2"), QStringLiteral("打印"), 4, nullptr);
  addButton(QStringLiteral("ToolButton1"), QStringLiteral("帮助"), 5, nullptr);
  connect(toolDelete, &QAction::triggered, this, [this] { DeleteSelected(); });
  connect(toolPrint, &QAction::triggered, this, &TFrmMain::PrintPage);

  // Banner.
  auto* banner = new QLabel(QStringLiteral("网站内容服务解决方案"), this);
  banner->setObjectName(QStringLiteral("BannerText"));
  banner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  banner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  banner->setStyleSheet(QStringLiteral("color: white; font-family: \"黑体\", \"Noto Sans CJK SC\"; font-size: 16px;"
                                       " padding: 3px 12px;"));
  ui->CoolBar2->addWidget(banner);
  ui->CoolBar2->setStyleSheet(QStringLiteral("QToolBar { background: #808080; border: 0; }"));

  // Context menus.
  m_popupList = new QMenu(this);
  m_popupList->setObjectName(QStringLiteral("PopupList"));
  m_popupList->addActions({ui->N4, ui->N5, ui->N43, ui->N45, ui->N56, ui->N57, ui->N76, ui->N58, ui->N60});
  ui->N76->setVisible(false);
  m_popupTvw = new QMenu(this);
  m_popupTvw->setObjectName(QStringLiteral("PopupTvw"));
  m_popupTvw->addActions({ui->N63, ui->N77, ui->N65, ui->N66, ui->N67, ui->N79, ui->N69});
  ui->N77->setVisible(false);
  // Their shortcuts work where the list, or the tree, has the focus.
  for (QAction* a : m_popupList->actions())
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ui->ListView1->addActions(m_popupList->actions());
  ui->TreeView1->addActions(m_popupTvw->actions());
  connect(ui->ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { m_popupList->popup(ui->ListView1->viewport()->mapToGlobal(pos)); });
  connect(ui->TreeView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { m_popupTvw->popup(ui->TreeView1->viewport()->mapToGlobal(pos)); });

  // Commands.
  connect(ui->X1, &QAction::triggered, this, &QWidget::close);
  connect(ui->K1, &QAction::triggered, this, &TFrmMain::PageSetup);
  for (QAction* a : {ui->P6, ui->N5})
    connect(a, &QAction::triggered, this, &TFrmMain::PrintPage);
  for (QAction* a : {ui->R2, ui->N60})
    connect(a, &QAction::triggered, this, &TFrmMain::PageProperties);
  connect(ui->W1, &QAction::toggled, this, &TFrmMain::SetOffline);
  auto pageAction = [this](QWebEnginePage::WebAction action) {
    return [this, action] {
      if (FirstSelectedRow() >= 0) ui->WebBrowser1->triggerPageAction(action);
    };
  };
  connect(ui->C3, &QAction::triggered, this, pageAction(QWebEnginePage::Copy));
  connect(ui->N61, &QAction::triggered, this, pageAction(QWebEnginePage::Cut));
  connect(ui->V1, &QAction::triggered, this, pageAction(QWebEnginePage::PasteAndMatchStyle));
  connect(ui->A2, &QAction::triggered, this, &TFrmMain::SelectAll);
  for (QAction* a : {ui->M2, ui->N56})
    connect(a, &QAction::triggered, this, [this] { OpenMoveCopyDialog(1); });
  for (QAction* a : {ui->N19, ui->N57})
    connect(a, &QAction::triggered, this, [this] { OpenMoveCopyDialog(0); });
  for (QAction* a : {ui->D2, ui->N58})
    connect(a, &QAction::triggered, this, [this] { DeleteSelected(); });
  for (QAction* a : {ui->N21, ui->N77})
    connect(a, &QAction::triggered, this, &TFrmMain::EmptyTrash);
  for (QAction* a : {ui->N23, ui->N43})
    connect(a, &QAction::triggered, this, [this] { MarkRead(true); });
  for (QAction* a : {ui->N24, ui->N45})
    connect(a, &QAction::triggered, this, [this] { MarkRead(false); });
  connect(ui->N27, &QAction::triggered, this, [this] { MarkAllRead(true); });
  connect(ui->I2, &QAction::triggered, this, [this] { MarkAllRead(false); });
  connect(ui->N76, &QAction::triggered, this, &TFrmMain::Restore);
  connect(ui->N4, &QAction::triggered, this, [this] { Preview(ui->ListView1); });
  connect(ui->P2, &QAction::triggered, this, &TFrmMain::PreviousRow);
  connect(ui->N32, &QAction::triggered, this, &TFrmMain::NextRow);
  connect(ui->X2, &QAction::triggered, this, [this] {
    m_expandingAll = true;
    ui->TreeView1->expandAll();
    m_expandingAll = false;
  });
  connect(ui->A4, &QAction::triggered, ui->TreeView1, &QTreeView::collapseAll);
  connect(ui->N34, &QAction::triggered, this, &TFrmMain::Refresh);
  for (QAction* a : {ui->N8, ui->N65})
    connect(a, &QAction::triggered, this, &TFrmMain::NewFolder);
  for (QAction* a : {ui->R1, ui->N66})
    connect(a, &QAction::triggered, this, &TFrmMain::RenameFolder);
  for (QAction* a : {ui->D1, ui->N67})
    connect(a, &QAction::triggered, this, &TFrmMain::DeleteFolder);
  connect(ui->N69, &QAction::triggered, this, &TFrmMain::FolderProperties);
}

ProfileFile TFrmMain::CatalogIni() const {
  return ProfileFile(InstallPaths(m_installDir).configuration(QStringLiteral("Catalog.ini")));
}

void TFrmMain::LoadFilter() {
  const ProfileFile ini(InstallPaths(m_installDir).configuration(QStringLiteral("Filter.ini")));
  m_filter.title = ini.readString(QStringLiteral("Filter"), QStringLiteral("TitleFilter"));
  m_filter.content = ini.readString(QStringLiteral("Filter"), QStringLiteral("ContentFilter"));
}

void TFrmMain::LoadReadMarkDelay() {
  const ProfileFile ini(InstallPaths(m_installDir).configuration(QStringLiteral("Read.ini")));
  if (ini.readBool(QStringLiteral("ShowTime"), QStringLiteral("Show"), true)) {
    const int seconds = ini.readInteger(QStringLiteral("ShowTime"), QStringLiteral("ShowTime"), 3);
    m_readMarkDelay = std::clamp(seconds, 0, INT_MAX / 1000) * 1000;
  } else {
    m_readMarkDelay = 0;
  }
}

void TFrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
}

void TFrmMain::FormShow() {
  ShowTipOfTheDayAtStart();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  m_timer1->stop();
  m_pageLines.clear();
  m_model->clear();
  m_store.reset();
  m_store = std::make_unique<RecordStore>(InstallPaths(m_installDir).store()); // reopens only if used again
  CloseAgent();
  event->accept();
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->TreeView1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      TreeView1Click();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Places that other parts of the reader fill.

// Starting bin/Agent belongs to the commands to the agent.
void TFrmMain::StartAgent() {}
// The close request to the agent's window belongs to the commands to the agent.
void TFrmMain::CloseAgent() {}
// The per-catalog entries of PopupGet and PopupInto belong to the commands to the agent.
void TFrmMain::BuildAgentCommandMenus() {}
// The tip of the day (per-user setting IFShow) belongs to the tip window.
void TFrmMain::ShowTipOfTheDayAtStart() {}
// The search window's scope and sub-category fields.
void TFrmMain::SetSearchScope(const QString& catalog, const QString& subCategory) {
  m_searchScope = catalog;
  m_searchSubCategory = subCategory;
}
// The move/copy dialog (1 move, 0 copy) puts the selected rows' records into a folder.
void TFrmMain::OpenMoveCopyDialog(int moveMode) {
  Q_UNUSED(moveMode);
}
// The preview window shows what the preview operation prepared.
void TFrmMain::ShowPreviewWindow(const PreviewContent& content) {
  m_lastPreview = content;
}
// The preview window's icon, one of the record list's pictures (0 unread, 1 read).
void TFrmMain::SetPreviewIcon(int picture) {
  m_lastPreview.picture = picture;
}

// Enabled states of the commands follow the user's path through tree and list; they are
// set with the menus of the window.
void TFrmMain::SetNoItemState() {}
void TFrmMain::SetListedState() {}
void TFrmMain::SetItemState() {}
void TFrmMain::CheckFolderCommands() {}

// ---------------------------------------------------------------------------------------
// Tree and list

bool TFrmMain::BuildCatalogTree(QTreeWidget* tree) {
  // Building expands nodes, which must not count as the user's expanding and selecting.
  const QSignalBlocker quiet(tree);
  tree->clear();
  const ProfileFile ini = CatalogIni();
  const QStringList names = ini.readSection(QStringLiteral("Catalogs"));
  if (tree == ui->TreeView1) m_catalogNames = names;
  const QIcon none;
  auto picture = [&](int i) { return i >= 0 && i < m_treePictures.size() ? m_treePictures[i] : none; };

  auto* root = new QTreeWidgetItem(tree, {ini.readString(QStringLiteral("Application"), QStringLiteral("Name"))});
  root->setIcon(0, picture(1));
  root->setData(0, kNodeKindRole, RootNode);
  if (names.isEmpty()) {
    QMessageBox::information(this, kAppTitle, QStringLiteral("当前类别为空,请联系HalvaringInfo，获得技术支持！"));
    return false;
  }
  for (int i = 0; i < names.size(); ++i) {
    auto* catalog = new QTreeWidgetItem(root, {names[i]});
    catalog->setIcon(0, picture(i + 2));
    catalog->setData(0, kNodeKindRole, CatalogNode);
    for (const QString& sub : ini.readSection(names[i])) {
      auto* node = new QTreeWidgetItem(catalog, {sub});
      node->setIcon(0, picture(0));
      node->setData(0, kNodeKindRole, SubCategoryNode);
    }
  }
  for (const QString& folder : ini.readSection(QStringLiteral("UserCatalogs"))) {
    auto* node = new QTreeWidgetItem(root, {folder});
    node->setIcon(0, picture(int(m_treePictures.size()) - 2));
    node->setData(0, kNodeKindRole, FolderNode);
  }
  auto* trash = new QTreeWidgetItem(tree, {ini.readString(QStringLiteral("Trash"), QStringLiteral("Trash"))});
  trash->setIcon(0, picture(int(m_treePictures.size()) - 1));
  trash->setData(0, kNodeKindRole, TrashNode);
  tree->expandAll();
  return true;
}

// Selecting a node expands it and folds the branch selected before; the top-level nodes
// stay open so the catalogs never vanish from sight. A mouse selection folds once the click
// is over, so the node under the pointer does not move away while it is pressed.
void TFrmMain::TreeView1Change(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // The first node the tree takes as current (when it gets the focus) folds nothing.
  if (!previous && current)
    current->setExpanded(true);
  else if (QApplication::mouseButtons() == Qt::NoButton)
    ExpandSelectedBranch(current);
  CheckFolderCommands();
}

void TFrmMain::ExpandSelectedBranch(QTreeWidgetItem* current) {
  if (!current) return;
  QList<QTreeWidgetItem*> open;
  for (int i = 0; i < ui->TreeView1->topLevelItemCount(); ++i)
    open << ui->TreeView1->topLevelItem(i);
  while (!open.isEmpty()) {
    QTreeWidgetItem* n = open.takeLast();
    for (int i = 0; i < n->childCount(); ++i)
      open << n->child(i);
    if (n->parent() && n->isExpanded() && !isAncestorOrSelf(n, current)) n->setExpanded(false);
  }
  current->setExpanded(true);
}

QString TFrmMain::SelectedTabCaption() const {
  return m_tabSet1->tabText(m_tabSet1->currentIndex());
}

void TFrmMain::ClearPage() {
  ui->WebBrowser1->setUrl(QUrl(QStringLiteral("about:blank")));
}

void TFrmMain::TreeView1Click() {
  ClearPage();
  ui->StaticText1->setText(QStringLiteral("类别："));
  ui->StaticText2->setText(QStringLiteral("标题："));
  ui->StaticText3->setText(QStringLiteral("回复数："));
  QTreeWidgetItem* node = ui->TreeView1->currentItem();
  if (!node) return;
  const ProfileFile ini = CatalogIni();
  Listing listing;
  if (QTreeWidgetItem* parent = node->parent()) {
    ui->N63->setEnabled(true);
    ui->F4->setEnabled(true);
    ui->N77->setVisible(false);
    const QString rootName = ini.readString(QStringLiteral("Application"), QStringLiteral("Name"));
    if (parent->text(0) != rootName) {
      m_viewKind = ViewKind::SubCategory;
      m_currentTable = ini.readString(QStringLiteral("Catalogs"), parent->text(0));
      SetSearchScope(parent->text(0), node->text(0));
      listing.kind = ViewKind::SubCategory;
      listing.table = m_currentTable;
      listing.state = StoreSchema::stateFromText(SelectedTabCaption()).value_or(RecordState::Collected);
    } else if (m_catalogNames.contains(node->text(0))) {
      // A catalog node: nothing is listed, the list keeps its rows.
      m_currentTable = ini.readString(QStringLiteral("Catalogs"), node->text(0));
      m_viewKind = ViewKind::SubCategory;
      SetSearchScope(node->text(0), m_searchSubCategory);
      return;
    } else {
      m_viewKind = ViewKind::Folder;
      listing.kind = ViewKind::Folder;
      listing.state = StoreSchema::stateFromText(SelectedTabCaption()).value_or(RecordState::Collected);
    }
  } else {
    if (node->text(0) != ini.readString(QStringLiteral("Trash"), QStringLiteral("Trash"))) {
      ui->N63->setEnabled(false);
      ui->F4->setEnabled(false);
      ui->N77->setVisible(false);
      return;
    }
    m_viewKind = ViewKind::Trash;
    ui->N63->setEnabled(true);
    ui->F4->setEnabled(true);
    ui->N77->setVisible(true);
    listing.kind = ViewKind::Trash;
    listing.state = RecordState::Deleted;
  }
  listing.nodeText = node->text(0);
  SetColumnCaptions(m_viewKind);
  if (listing.kind != ViewKind::SubCategory) {
    m_catalogNames = ini.readSection(QStringLiteral("Catalogs"));
    if (m_catalogNames.isEmpty()) {
      QMessageBox::information(this, kAppTitle, QStringLiteral("当前可使用类别为空，请联系HalvaringInfo获得技术支持"));
      m_model->clear();
      ++m_countGeneration;
      m_counting = false;
      SetListedCount(0, 0);
      return;
    }
    for (const QString& name : m_catalogNames)
      listing.tables << ini.readString(QStringLiteral("Catalogs"), name);
  }
  if (!OpenRecordList(listing)) return;
  FillRecordList();
  SetListedState();
}

void TFrmMain::SetColumnCaptions(ViewKind kind) {
  m_model->setColumnCaptions(kind == ViewKind::SubCategory ? kCaptionsSubCategory : kCaptionsUnion);
}

// Lists the node's records: the rows from their first batch at once, the count from a count
// statement that runs beside the window on a connection of its own, since counting a
// sub-category of a million records takes a second.
bool TFrmMain::OpenRecordList(const Listing& listing) {
  QString error;
  if (!m_model->setListing(m_store.get(), listing, &error)) {
    ShowError(error);
    return false;
  }
  m_listedRows = m_model->rowCount();
  m_countText->clear();
  const quint64 generation = ++m_countGeneration;
  m_counting = true;
  QPointer<TFrmMain> self(this);
  QThreadPool::globalInstance()->start([self, generation, listing, file = m_store->fileName()] {
    std::optional<ListingCount> count;
    QString countError;
    {
      RecordStore store(file);
      count = store.countListing(listing);
      if (!count) countError = store.lastError();
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, generation, count, countError] {
          if (self) self->CountArrived(generation, count, countError);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void TFrmMain::CountArrived(quint64 generation, const std::optional<ListingCount>& count, const QString& error) {
  if (generation != m_countGeneration) return; // a later listing replaced this one
  m_counting = false;
  if (!count) {
    ShowError(error);
    return;
  }
  m_listedRows = count->rows;
  m_progressBar1->setRange(0, std::max(1, count->rows));
  m_progressBar1->setValue(0);
  SetListedCount(count->rows, count->read);
}

void TFrmMain::FillRecordList() {
  QHeaderView* header = ui->ListView1->header();
  for (int c = 1; c < m_model->columnCount(); ++c)
    ui->ListView1->resizeColumnToContents(c);
  header->resizeSection(0, 40);
  m_progressBar1->setValue(0);
}

void TFrmMain::SetListedCount(int rows, int read) {
  m_countText->setText(QStringLiteral("%1条记录,%2条已读").arg(rows).arg(read));
}

QList<int> TFrmMain::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& i : ui->ListView1->selectionModel()->selectedRows())
    rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TFrmMain::FirstSelectedRow() const {
  const QList<int> rows = SelectedRows();
  return rows.isEmpty() ? -1 : rows.first();
}

void TFrmMain::ListView1Click() {
  if (FirstSelectedRow() < 0) return;
  SetItemState();
  ui->N76->setVisible(m_model->listing().kind != ViewKind::SubCategory);
}

// ---------------------------------------------------------------------------------------
// Record page

QString TFrmMain::PageFile() const {
  return InstallPaths(m_installDir).file(QStringLiteral("Template/news/_Template.htm"));
}

void TFrmMain::ListView1SelectItem() {
  const QList<int> rows = SelectedRows();
  if (m_model->listing().kind != ViewKind::SubCategory && !rows.isEmpty())
    m_currentTable = m_model->row(rows.first()).table;
  if (rows.size() != 1) return;
  ShowRecord(rows.first());
}

void TFrmMain::ShowRecord(int row) {
  if (row < 0 || row >= m_model->rowCount()) return;
  const StoredItem& s = m_model->row(row);
  m_currentTable = s.table;
  ui->StaticText1->setText(QStringLiteral("类别：->") + s.type);
  ui->StaticText2->setText(QStringLiteral("标题：") + s.title);
  const auto record = m_store->fetchRecord(s.table, s.type, s.title);
  if (!record) {
    if (!m_store->lastError().isEmpty()) ShowError(m_store->lastError());
    return;
  }
  m_pageLines = RecordPage(m_savedFrom).build(*record);
  const QString file = PageFile();
  QDir().mkpath(QFileInfo(file).absolutePath());
  QString error;
  if (RecordPage::save(m_pageLines, file, &error))
    ui->WebBrowser1->setUrl(QUrl::fromLocalFile(file));
  else
    qCDebug(lcReader) << "page not written:" << error;
  m_timer1->stop();
  m_timer1->setInterval(m_readMarkDelay);
  // A delay of 0 means records are never marked read by being shown.
  if (m_readMarkDelay > 0) m_timer1->start();
}

void TFrmMain::Timer1Timer() {
  if (FirstSelectedRow() < 0) return; // keeps running until a row is selected when it fires
  MarkRead(true);
  SetPreviewIcon(1);
  m_timer1->stop();
}

void TFrmMain::Preview(QAbstractItemView* list) {
  if (!list || !list->selectionModel()) return;
  QModelIndexList selected = list->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  std::sort(selected.begin(), selected.end());
  const QAbstractItemModel* model = list->model();
  const int row = selected.first().row();
  auto subItem = [&](int i) { return model->index(row, i + 1).data().toString(); };
  PreviewContent content;
  content.address = ui->WebBrowser1->url();
  content.caption = subItem(1);
  content.picture = model->index(row, 0).data(Qt::UserRole).toInt();
  const auto record = m_store->fetchRecord(m_currentTable, subItem(0), subItem(1));
  if (record) {
    content.label1 = QStringLiteral("类别：") + record->type;
    content.label2 = QStringLiteral("标题：") + record->title;
    content.label3 = QStringLiteral("接收时间：") + RecordListModel::dateTimeText(record->gettime);
  } else {
    if (!m_store->lastError().isEmpty()) ShowError(m_store->lastError());
    // Not in the store (any more): the row's own texts.
    content.label1 = QStringLiteral("类别：") + subItem(0);
    content.label2 = QStringLiteral("标题：") + subItem(1);
    content.label3 = QStringLiteral("接收时间：");
  }
  ShowPreviewWindow(content);
}

void TFrmMain::PreviousRow() {
  const int first = FirstSelectedRow();
  if (first < 0) return;
  QItemSelectionModel* sel = ui->ListView1->selectionModel();
  sel->select(m_model->index(first, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  if (first > 0) {
    const QModelIndex n = m_model->index(first - 1, 0);
    sel->setCurrentIndex(n, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ui->ListView1->scrollTo(n);
  } else {
    sel->clearSelection(); // no neighbour: every row ends unselected
  }
}

void TFrmMain::NextRow() {
  const int first = FirstSelectedRow();
  if (first < 0) return;
  if (first + 1 >= m_model->rowCount() && m_model->canFetchMore({})) m_model->fetchMore({});
  QItemSelectionModel* sel = ui->ListView1->selectionModel();
  sel->select(m_model->index(first, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  if (first + 1 < m_model->rowCount()) {
    const QModelIndex n = m_model->index(first + 1, 0);
    sel->setCurrentIndex(n, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ui->ListView1->scrollTo(n);
  } else {
    sel->clearSelection(); // no neighbour: every row ends unselected
  }
}

bool TFrmMain::HasPageAddress() const {
  const QUrl url = ui->WebBrowser1->url();
  return !url.isEmpty() && url.toString() != u"about:blank";
}

void TFrmMain::PrintPage() {
  if (FirstSelectedRow() < 0) return;
  QPrintDialog dialog(&m_printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!m_printer.isValid()) {
    QMessageBox::warning(this, kAppTitle, kPrintFailed);
    return;
  }
  ui->WebBrowser1->print(&m_printer);
}

void TFrmMain::PageSetup() {
  if (!m_printer.isValid()) {
    QMessageBox::warning(this, kAppTitle, kPrintFailed);
    return;
  }
  QPageSetupDialog dialog(&m_printer, this);
  dialog.exec();
}

void TFrmMain::PageProperties() {
  if (FirstSelectedRow() < 0) return;
  const QUrl url = ui->WebBrowser1->url();
  const QFileInfo file(url.toLocalFile());
  QString text = QStringLiteral("标题：%1\n地址：%2").arg(ui->WebBrowser1->title(), url.toDisplayString());
  if (url.isLocalFile() && file.exists())
    text += QStringLiteral("\n大小：%1 字节\n修改时间：%2")
                .arg(file.size())
                .arg(QLocale::system().toString(file.lastModified(), QLocale::ShortFormat));
  QMessageBox::information(this, QStringLiteral("属性"), text);
}

void TFrmMain::Refresh() {
  ui->ListView1->viewport()->update();
  if (HasPageAddress()) ui->WebBrowser1->reload();
}

void TFrmMain::SetOffline(bool offline) {
  if (ui->W1->isChecked() != offline) ui->W1->setChecked(offline);
  m_interceptor->setOffline(offline);
}

// ---------------------------------------------------------------------------------------
// Record and folder operations

void TFrmMain::ShowError(const QString& text) {
  QMessageBox::critical(this, kAppTitle, text);
}

bool TFrmMain::Ask(const QString& text, bool warning) {
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question,
                  warning ? QStringLiteral("警告") : QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No,
                  this);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// Operations on listed rows act on the listing that produced them: a catalog node clicked
// since then changes the view kind but not the rows.
void TFrmMain::MarkRead(bool read) {
  const int r = FirstSelectedRow();
  if (r < 0) return;
  m_model->setRead(r, read);
  const StoredItem& row = m_model->row(r);
  const Listing& l = m_model->listing();
  const bool ok = m_store->setRead(row.table, row.type, row.title, l.state, read);
  // A failing read mark passes unnoticed; the row keeps its new picture.
  if (!ok && !read) ShowError(m_store->lastError());
}

void TFrmMain::MarkAllRead(bool read) {
  const Listing& l = m_model->listing();
  // An empty list still marks the sub-category's records in user folders, which it never shows.
  if (m_viewKind != ViewKind::SubCategory || l.kind != ViewKind::SubCategory || l.table.isEmpty()) return;
  m_model->setAllRead(read);
  if (!m_store->setAllRead(l.table, l.nodeText, l.state, read)) ShowError(m_store->lastError());
}

void TFrmMain::DeleteSelected(bool all) {
  const QList<int> rows = SelectedRows();
  if (!ui->TreeView1->currentItem() || rows.isEmpty()) return;
  const Listing l = m_model->listing();
  m_progressBar1->setRange(0, int(rows.size()));
  if (l.kind == ViewKind::Trash && !all && !Ask(QStringLiteral("确定要永久删除选中内容么？"), true)) return;
  int done = 0;
  for (int r : rows) {
    const StoredItem& row = m_model->row(r);
    bool ok = false;
    switch (l.kind) {
    case ViewKind::SubCategory:
      ok = m_store->trashFromSubCategory(row.table, l.nodeText, row.title);
      break;
    case ViewKind::Folder:
      ok = m_store->trashFromFolder(row.table, l.nodeText, row.title);
      break;
    case ViewKind::Trash:
      ok = m_store->deleteFromTrash(row.table, row.title);
      break;
    }
    if (!ok) {
      // The rows handled so far stay changed; the list keeps every row.
      m_progressBar1->setValue(0);
      ShowError(m_store->lastError());
      return;
    }
    m_progressBar1->setValue(++done);
  }
  m_progressBar1->setValue(0);
  m_model->removeRowsAt(rows);
  m_listedRows = std::max(0, m_listedRows - int(rows.size()));
}

void TFrmMain::EmptyTrash() {
  if (m_viewKind != ViewKind::Trash || m_model->listing().kind != ViewKind::Trash) return;
  if (!Ask(QStringLiteral("确定要永久删除垃圾箱中的内容么？"), true)) return;
  QString error;
  if (!m_model->fetchAll(&error)) {
    ShowError(error);
    return;
  }
  ui->ListView1->selectAll();
  DeleteSelected(true);
  ClearPage();
}

void TFrmMain::Restore() {
  const Listing& l = m_model->listing();
  if (l.kind == ViewKind::SubCategory) return;
  const int r = FirstSelectedRow();
  if (r < 0) return;
  const StoredItem row = m_model->row(r);
  if (row.title.isEmpty()) return;
  const RecordState tabState = StoreSchema::stateFromText(SelectedTabCaption()).value_or(RecordState::Collected);
  const bool ok = l.kind == ViewKind::Folder ? m_store->restoreFromFolder(row.table, row.title)
                                             : m_store->restoreFromTrash(row.table, row.title, tabState);
  if (!ok) {
    ShowError(m_store->lastError());
    return;
  }
  m_model->removeRowsAt({r});
  m_listedRows = std::max(0, m_listedRows - 1);
}

void TFrmMain::NewFolder() {
  // A simple input box stands in for the new-folder dialog with its tree.
  for (;;) {
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("新建文件夹"), QStringLiteral("输入新建文件夹名："),
                                               QLineEdit::Normal, {}, &ok)
                             .trimmed();
    if (!ok) return;
    if (name.isEmpty()) {
      QMessageBox::information(this, kAppTitle, QStringLiteral("请输入新的文件夹名称"));
      continue;
    }
    if (!isStorableFolderName(name)) {
      QMessageBox::information(this, kAppTitle, QStringLiteral("文件夹名不能含有“=”或换行，也不能以“[”或“;”开头"));
      continue;
    }
    ProfileFile ini = CatalogIni();
    if (!ini.writeString(QStringLiteral("UserCatalogs"), name, name)) {
      ShowError(ini.lastError());
      return;
    }
    BuildCatalogTree(ui->TreeView1);
    return;
  }
}

void TFrmMain::RenameFolder() {
  QTreeWidgetItem* node = ui->TreeView1->currentItem();
  if (!node || m_viewKind != ViewKind::Folder) return;
  bool ok = false;
  const QString name = QInputDialog::getText(this, QStringLiteral("文件夹更名"), QStringLiteral("请输入新的文件夹名："),
                                             QLineEdit::Normal, {}, &ok)
                           .trimmed();
  if (!ok || name.isEmpty()) {
    QMessageBox::information(this, kAppTitle, QStringLiteral("文件夹名不能为空"));
    return;
  }
  if (!isStorableFolderName(name)) {
    QMessageBox::information(this, kAppTitle, QStringLiteral("文件夹名不能含有“=”或换行，也不能以“[”或“;”开头"));
    return;
  }
  const QString old = node->text(0);
  ProfileFile ini = CatalogIni();
  const QString section = QStringLiteral("UserCatalogs");
  // The new name is written before the old one goes, so a failed write loses no folder;
  // names equal but for case are one key.
  bool written = true;
  if (old.compare(name, Qt::CaseInsensitive) == 0)
    written = ini.deleteKey(section, old) && ini.writeString(section, name, name);
  else
    written = ini.writeString(section, name, name) && ini.deleteKey(section, old);
  if (!written) {
    ShowError(ini.lastError());
    return;
  }
  node->setText(0, name);
}

void TFrmMain::DeleteFolder() {
  QTreeWidgetItem* node = ui->TreeView1->currentItem();
  if (!node || m_viewKind != ViewKind::Folder) return;
  if (!Ask(QStringLiteral("确定要删除该文件夹吗？"), false)) return;
  ProfileFile ini = CatalogIni();
  if (!ini.deleteKey(QStringLiteral("UserCatalogs"), node->text(0))) {
    ShowError(ini.lastError());
    return;
  }
  delete node;
}

void TFrmMain::FolderProperties() {
  QTreeWidgetItem* node = ui->TreeView1->currentItem();
  if (!node) return;
  // A small stand-in for the folder-properties window, with its controls' names.
  if (!m_listProperty) {
    m_listProperty = new QDialog(this);
    m_listProperty->setObjectName(QStringLiteral("TFrmListProperty"));
    auto* layout = new QVBoxLayout(m_listProperty);
    auto* tabs = new QTabWidget(m_listProperty);
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    auto* label1 = new QLabel(page);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* maker = new QLabel(QStringLiteral("HALVARING"), page);
    QFont bold = maker->font();
    bold.setBold(true);
    maker->setFont(bold);
    auto* edit1 = new QLineEdit(page);
    edit1->setObjectName(QStringLiteral("Edit1"));
    edit1->setReadOnly(true);
    edit1->setStyleSheet(QStringLiteral("background: #d4d0c8;"));
    pageLayout->addWidget(label1);
    pageLayout->addWidget(maker);
    pageLayout->addWidget(edit1);
    tabs->addTab(page, QStringLiteral("常规"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(m_listProperty);
    QPushButton* ok = buttons->addButton(QStringLiteral("确  定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取  消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(buttons, &QDialogButtonBox::accepted, m_listProperty, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, m_listProperty, &QDialog::reject);
    layout->addWidget(buttons);
  }
  m_listProperty->findChild<QLabel*>(QStringLiteral("Label1"))
      ->setText(QStringLiteral("当前文件夹有%1条纪录!").arg(m_listedRows));
  m_listProperty->setWindowTitle(node->text(0) + QStringLiteral("属性"));
  m_listProperty->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(node->text(0));
  m_listProperty->show();
}

void TFrmMain::SelectAll() {
  QString error;
  if (!m_model->fetchAll(&error)) ShowError(error);
  ui->ListView1->selectAll();
}
