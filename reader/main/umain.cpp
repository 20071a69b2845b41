#include "reader/main/umain.h"
#include "ui_umain.h"

#include "platform/noticechannel.h"
#include "reader/core/commandtable.h"
#include "reader/core/filtersettings.h"
#include "reader/core/readerlog.h"
#include "reader/core/recordlistmodel.h"
#include "reader/core/recordpage.h"
#include "reader/core/storewatch.h"
#include "reader/dialogs/outsidecommands.h"
#include "reader/dialogs/ulistproperty.h"
#include "reader/dialogs/unewfolder.h"
#include "reader/views/commandmenus.h"
#include "reader/views/readermessages.h"
#include "shared/acceptinsertsettings.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"
#include "shared/readsettings.h"
#include "shared/runnotice.h"
#include "store/storeschema.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>

#include <algorithm>
#include <climits>

TFrmMain::TFrmMain(const QString& installDir, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TFrmMain>()),
      m_installDir(installDir.isEmpty() ? InstallPaths::ofRunningProgram().dir() : installDir),
      m_outside(std::make_unique<OutsideCommands>(m_installDir, this)) {
  ui->setupUi(this);
  FormCreate();
  CreateDialogs();
}

TFrmMain::~TFrmMain() {
  // The list must not read from the store while the window's widgets are torn down.
  m_timer1->stop();
  ui->ListView1->setModel(nullptr);
  m_model->clear();
  // The record view goes first, while everything it may call on still exists.
  delete ui->WebBrowser1;
}

// Creation

void TFrmMain::FormCreate() {
  m_model = ui->ListView1->listModel();
  BuildMenusAndBars();

  // InstallDir is set by the constructor.
  m_outside->StartAgent();
  // Automatic receive-and-transfer: the reader shows the switch, the agent keeps it.
  Command(QStringLiteral("N38"))->setChecked(AcceptInsertSettings(InstallPaths(m_installDir)).autoAccept());
  // The store opens at its first statement.
  m_store = std::make_unique<RecordStore>(InstallPaths(m_installDir).storeLocation());
  // On a server, others' changes and the server's going away and coming back are followed.
  m_storeWatch =
      new StoreWatch(InstallPaths(m_installDir).storeLocation(), StoreChangeListener::kCheckIntervalMs, this);
  connect(m_storeWatch, &StoreWatch::tablesChanged, this, &TFrmMain::StoreChanged);
  connect(m_storeWatch, &StoreWatch::reachableAgain, this, &TFrmMain::StoreReachableAgain);
  connect(m_storeWatch, &StoreWatch::unreachable, ui->StatusBar1, &RecordStatusBar::showStoreUnreachable);
  connect(ui->ListView1, &RecordListView::storeUnreachable, m_storeWatch, &StoreWatch::storeUnreachable);
  connect(ui->TreeView1, &CatalogTreeView::storeUnreachable, m_storeWatch, &StoreWatch::storeUnreachable);
  // Batches are read while the list lays itself out: the message waits until that is done.
  connect(m_model, &RecordListModel::fetchFailed, this, &TFrmMain::ShowError, Qt::QueuedConnection);
  connect(m_model, &RecordListModel::rowDeleted, ui->StatusBar1->progressBar(), &QProgressBar::setValue);
  connect(ui->ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ListView1SelectItem(); });
  connect(ui->ListView1, &QAbstractItemView::clicked, this, [this] { ListView1Click(); });
  connect(ui->ListView1, &QAbstractItemView::doubleClicked, this, [this] { Preview(ui->ListView1); });
  // The list's own Delete key, for rows chosen with the keyboard while the row commands are off.
  connect(ui->ListView1, &RecordListView::deleteKeyPressed, this, [this] { DeleteSelected(); });
  connect(ui->ListView1, &RecordListView::counted, this, [this](int rows, int read) {
    ui->StatusBar1->progressBar()->setRange(0, std::max(1, rows));
    ui->StatusBar1->progressBar()->setValue(0);
    ui->StatusBar1->setCount(rows, read);
    ui->TreeView1->refreshUnreadCounts();
  });
  connect(ui->ListView1, &RecordListView::countFailed, this, &TFrmMain::ShowError);
  connect(ui->ListView1, &RecordListView::sortFailed, this, &TFrmMain::ShowError);
  connect(ui->ListView1, &RecordListView::failed, this, &TFrmMain::ShowError);
  connect(ui->StatusBar1, &RecordStatusBar::stateTabChanged, this, [this] { TreeView1Click(); });
  LoadFilter();
  LoadReadMarkDelay();

  ui->TreeView1->setInstallDir(m_installDir);
  connect(ui->TreeView1, &CatalogTreeView::nodeClicked, this, &TFrmMain::TreeView1Click);
  BuildCatalogTree(ui->TreeView1);
  SetNoItemState();
  m_outside->addCatalogEntries(m_menus->menu(QStringLiteral("PopupGet")), m_menus->menu(QStringLiteral("PopupInto")),
                               m_catalogNames);
  ui->TreeView1->showUnreadCounts(InstallPaths(m_installDir).storeLocation(),
                                  [this] { return ui->StatusBar1->selectedState(); });

  // The agent says here when a collection or transfer asked for through its command channel ends.
  m_runNotices = new NoticeListener(RunNotice::kChannel, this);
  connect(m_runNotices, &NoticeListener::noticeReceived, this, [this](const QByteArray& line) {
    if (const std::optional<RunNotice> notice = RunNotice::fromLine(line)) RunEnded(*notice);
  });
  if (!m_runNotices->listen())
    qCWarning(lcReader) << "the ends of runs will not be shown:" << m_runNotices->lastError();

  ui->WebBrowser1->setPageFile(PageFile());
  ui->WebBrowser1->setSavedFrom(ReadSettings(InstallPaths(m_installDir)).savedFrom());

  m_timer1 = new QTimer(this);
  m_timer1->setObjectName(QStringLiteral("Timer1"));
  connect(m_timer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);

  ui->Splitter1->setStretchFactor(1, 1);
  ui->Splitter1->setSizes({201, 800});
  ui->Splitter2->setStretchFactor(1, 1);
  ui->Splitter2->setSizes({297, 400});
  ui->Splitter3->setSizes({500, 120});

  CreatePreviewWindow();
  CreateSearchWindow();
}

void TFrmMain::LoadFilter() {
  const FilterSettings ini(m_installDir);
  m_filter.title = ini.titleFilter();
  m_filter.content = ini.contentFilter();
  // The tree counts what the listings show, and the window says that a filter narrows them.
  ui->TreeView1->setFilter(m_filter.title, m_filter.content);
  ui->StatusBar1->setFilter(m_filter.title, m_filter.content);
}

void TFrmMain::RunEnded(const RunNotice& notice) {
  // The rows the run moved between states, or added, show as a click on the node would list them.
  const Listing& shown = m_model->listing();
  if (shown.kind != ViewKind::SubCategory || !shown.table.isEmpty()) TreeView1Click();
  ui->TreeView1->refreshUnreadCounts();
  ui->StatusBar1->showRunResult(notice);
}

void TFrmMain::LoadReadMarkDelay() {
  const ReadSettings ini{InstallPaths(m_installDir)};
  if (ini.readMark()) {
    const int seconds = ini.readMarkSeconds();
    m_readMarkDelay = std::clamp(seconds, 0, INT_MAX / 1000) * 1000;
  } else {
    m_readMarkDelay = 0;
  }
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  m_timer1->stop();
  ui->WebBrowser1->releasePageLines();
  m_model->clear();
  m_store.reset();
  m_store = std::make_unique<RecordStore>(InstallPaths(m_installDir).storeLocation()); // reopens only if used again
  event->accept();
  m_outside->CloseAgentWindow();
}

void TFrmMain::ShowError(const QString& text) {
  // A server that went away is said once, in the status bar, however many statements meet it.
  if (m_store && m_store->unreachable()) {
    m_storeWatch->storeUnreachable(text);
    return;
  }
  ReaderMessages::error(this, text);
}

// Tree and list

bool TFrmMain::BuildCatalogTree(QTreeWidget* tree) {
  const QStringList names = ui->TreeView1->fill(tree);
  if (tree == ui->TreeView1) m_catalogNames = names;
  return !names.isEmpty();
}

void TFrmMain::TreeView1Click() {
  ui->WebBrowser1->clearPage();
  ui->StaticText1->setText(QStringLiteral("类别："));
  ui->StaticText2->setText(QStringLiteral("标题："));
  ui->StaticText3->setText(QStringLiteral("回复数："));
  QTreeWidgetItem* node = ui->TreeView1->currentItem();
  if (!node) return;
  const CatalogFile ini = ui->TreeView1->catalogIni();
  CatalogTreeView::NodeKind kind = CatalogTreeView::kindOf(node);
  // A user folder named like a catalog is taken for that catalog.
  if (kind == CatalogTreeView::FolderNode && m_catalogNames.contains(node->text(0)))
    kind = CatalogTreeView::CatalogNode;
  // The find entries serve every node but the root; emptying the trash only the trash.
  Command(QStringLiteral("N63"))->setEnabled(kind != CatalogTreeView::RootNode);
  Command(QStringLiteral("F4"))->setEnabled(kind != CatalogTreeView::RootNode);
  Command(QStringLiteral("N77"))->setVisible(kind == CatalogTreeView::TrashNode);
  Listing listing;
  switch (kind) {
  case CatalogTreeView::RootNode:
    return;
  case CatalogTreeView::CatalogNode:
    // Nothing is listed, the list keeps its rows.
    m_currentTable = ini.catalogTable(node->text(0));
    m_viewKind = ViewKind::SubCategory;
    SetSearchScope(node->text(0));
    return;
  case CatalogTreeView::SubCategoryNode:
    m_viewKind = ViewKind::SubCategory;
    m_currentTable = ini.catalogTable(node->parent()->text(0));
    SetSearchScope(node->parent()->text(0), node->text(0));
    listing.kind = ViewKind::SubCategory;
    listing.table = m_currentTable;
    listing.state = ui->StatusBar1->selectedState();
    break;
  case CatalogTreeView::FolderNode:
    m_viewKind = ViewKind::Folder;
    listing.kind = ViewKind::Folder;
    listing.state = ui->StatusBar1->selectedState();
    break;
  case CatalogTreeView::TrashNode:
    m_viewKind = ViewKind::Trash;
    listing.kind = ViewKind::Trash;
    listing.state = RecordState::Deleted;
    break;
  }
  listing.nodeText = node->text(0);
  listing.titleKeyword = m_filter.title;
  listing.contentKeyword = m_filter.content;
  ui->ListView1->setColumnCaptionsFor(m_viewKind);
  if (listing.kind != ViewKind::SubCategory) {
    m_catalogNames = ini.catalogs();
    if (m_catalogNames.isEmpty()) {
      ReaderMessages::information(this, QStringLiteral("当前可使用类别为空，请联系HalvaringInfo获得技术支持"));
      ui->ListView1->clearListing();
      ui->StatusBar1->setCount(0, 0);
      return;
    }
    for (const QString& name : m_catalogNames)
      listing.tables << ini.catalogTable(name);
  }
  if (!OpenRecordList(listing)) return;
  FillRecordList();
}

bool TFrmMain::OpenRecordList(const Listing& listing) {
  QString error;
  if (!ui->ListView1->list(m_store.get(), listing, &error)) {
    ShowError(error);
    return false;
  }
  ui->StatusBar1->clearCount();
  return true;
}

void TFrmMain::FillRecordList() {
  ui->ListView1->fitColumns();
  ui->StatusBar1->progressBar()->setValue(0);
  SetListedState();
}

bool TFrmMain::IsCounting() const {
  return ui->ListView1->isCounting();
}

int TFrmMain::FirstSelectedRow() const {
  return ui->ListView1->firstSelectedRow();
}

void TFrmMain::ListView1Click() {
  if (FirstSelectedRow() < 0) return;
  SetItemState();
}

// Record page

QString TFrmMain::PageFile() const {
  return InstallPaths(m_installDir).file(QStringLiteral("Template/news/_Template.htm"));
}

const QStringList& TFrmMain::PageLines() const {
  return ui->WebBrowser1->pageLines();
}

void TFrmMain::ListView1SelectItem() {
  const QList<int> rows = ui->ListView1->selectedRowNumbers();
  if (m_model->listing().kind != ViewKind::SubCategory && !rows.isEmpty())
    m_currentTable = m_model->row(rows.first()).table;
  if (rows.size() != 1) return;
  ShowRecord(rows.first());
}

void TFrmMain::ShowRecord(int row) {
  if (row < 0 || row >= m_model->rowCount()) return;
  const StoredItem& s = m_model->row(row);
  m_currentTable = s.table;
  ui->StaticText1->setText(QStringLiteral("类别：") + CategoryPath(s.table, s.type));
  ui->StaticText2->setText(QStringLiteral("标题：") + s.title);
  const auto record = m_store->fetchRecord(s.table, s.type, s.title);
  if (!record) {
    if (!m_store->lastError().isEmpty()) ShowError(m_store->lastError());
    return;
  }
  ui->WebBrowser1->showRecord(*record);
  m_timer1->stop();
  m_timer1->setInterval(m_readMarkDelay);
  // A delay of 0 means records are never marked read by being shown.
  if (m_readMarkDelay > 0) m_timer1->start();
}

QString TFrmMain::CategoryPath(const QString& table, const QString& subCategory) const {
  const CatalogFile ini = ui->TreeView1->catalogIni();
  for (const QString& catalog : ini.catalogs())
    if (ini.catalogTable(catalog).compare(table, Qt::CaseInsensitive) == 0)
      return catalog + QStringLiteral("->") + subCategory;
  // A table no catalog names any more: the sub-category alone.
  return subCategory;
}

void TFrmMain::Timer1Timer() {
  if (FirstSelectedRow() < 0) return; // keeps running until a row is selected when it fires
  ui->ListView1->markRead(true);
  SetPreviewIcon(1);
  m_timer1->stop();
}

// Record and folder operations: the rows' own work is the list model's.

void TFrmMain::MarkAllRead(bool read) {
  if (m_viewKind != ViewKind::SubCategory) return;
  QString error;
  if (!m_model->markAllRead(read, &error)) ShowError(error);
}

void TFrmMain::DeleteSelected(bool all) {
  const QList<int> rows = ui->ListView1->selectedRowNumbers();
  if (!ui->TreeView1->currentItem() || rows.isEmpty()) return;
  QProgressBar* progress = ui->StatusBar1->progressBar();
  progress->setRange(0, int(rows.size()));
  if (m_model->listing().kind == ViewKind::Trash && !all &&
      !ReaderMessages::ask(this, QStringLiteral("确定要永久删除选中内容么？"), true))
    return;
  QString error;
  const bool deleted = m_model->deleteRows(rows, &error);
  progress->setValue(0);
  if (!deleted) ShowError(error);
}

void TFrmMain::EmptyTrash() {
  if (m_viewKind != ViewKind::Trash || m_model->listing().kind != ViewKind::Trash) return;
  if (!ReaderMessages::ask(this, QStringLiteral("确定要永久删除垃圾箱中的内容么？"), true)) return;
  QString error;
  if (!m_model->fetchAll(&error)) {
    ShowError(error);
    return;
  }
  ui->ListView1->selectAll();
  DeleteSelected(true);
  ui->WebBrowser1->clearPage();
}

void TFrmMain::Restore() {
  QString error;
  if (!m_model->restore(FirstSelectedRow(), ui->StatusBar1->selectedState(), &error)) ShowError(error);
}

void TFrmMain::NewFolder() {
  BuildCatalogTree(m_newFolderDialog->TreeView1());
  m_newFolderDialog->exec();
}

void TFrmMain::FolderProperties() {
  QTreeWidgetItem* node = ui->TreeView1->currentItem();
  if (!node) return;
  if (!m_listProperty) m_listProperty = new TFrmListProperty(this);
  m_listProperty->Label1()->setText(QStringLiteral("当前文件夹有%1条纪录!").arg(ui->ListView1->listedRows()));
  m_listProperty->setWindowTitle(node->text(0) + QStringLiteral("属性"));
  m_listProperty->Edit1()->setText(node->text(0));
  m_listProperty->show();
}
