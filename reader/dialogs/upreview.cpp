#include "reader/dialogs/upreview.h"

#include "reader/dialogs/selfcontainedpage.h"
#include "reader/main/readerlog.h"
#include "reader/main/readermessages.h"
#include "reader/main/recordpageview.h"
#include "shared/systemtime.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QDate>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSaveFile>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

#include <algorithm>
#include <cmath>

namespace {

const QString kOnline = QStringLiteral("当前状态：联机工作");
const QString kOffline = QStringLiteral("当前状态：脱机工作");

} // namespace

TFrmPreview::TFrmPreview(QWidget* parent) : QMainWindow(parent, Qt::Window) {
  setObjectName(QStringLiteral("TFrmPreview"));
  resize(696, 480);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The header: sub-category and title on the left, receiving time on the right.
  auto* panel = new QFrame(central);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFrameShape(QFrame::Box);
  panel->setFixedHeight(41);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setVerticalSpacing(2);
  QFont headerFont(QStringLiteral("新宋体"));
  headerFont.setPixelSize(12);
  for (int i = 0; i < 4; ++i) {
    m_labels[i] = new QLabel(panel);
    m_labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    // Sub-category and title are collected texts, shown as written.
    m_labels[i]->setTextFormat(Qt::PlainText);
    m_labels[i]->setFont(headerFont);
    grid->addWidget(m_labels[i], i % 2, i / 2, (i / 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  grid->setColumnStretch(0, 1);
  layout->addWidget(panel);

  m_browser = new RecordPageView(central);
  m_browser->setObjectName(QStringLiteral("WebBrowser1"));
  layout->addWidget(m_browser, 1);
  setCentralWidget(central);

  // Three centred panels: the view's state, the day the program started, and an empty one.
  const int widths[3] = {200, 100, 50};
  for (int i = 0; i < 3; ++i) {
    m_panels[i] = new QLabel(this);
    m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    m_panels[i]->setAlignment(Qt::AlignCenter);
    m_panels[i]->setFixedWidth(widths[i]);
    m_panels[i]->setFrameShape(QFrame::StyledPanel);
    statusBar()->addWidget(m_panels[i]);
  }
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  m_panels[0]->setText(kOnline);
  m_panels[1]->setText(SystemTime::shortDate(QDate::currentDate()));

  m_saveDialog = new QFileDialog(this, QStringLiteral("保存"));
  m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
  m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
  m_saveDialog->setNameFilters({QStringLiteral("纪录文件 (*.htm *.html)")});
  m_saveDialog->setDefaultSuffix(QStringLiteral("htm"));

  BuildMenusAndBars();
}

void TFrmPreview::fitPageWidth(int pageWidth) {
  if (pageWidth <= 0) return;
  // The view spans the window's width; beside the page stand the view's own scroll bar
  // (about 15 pixels) and a little air.
  constexpr int kScrollBarAndMargin = 32;
  const int needed = int(std::ceil(pageWidth * m_browser->zoomFactor())) + kScrollBarAndMargin;
  if (width() < needed) resize(needed, height());
}

void TFrmPreview::BuildMenusAndBars() {
  auto entry = [this](QMenu* menu, const QString& name, const QString& text, const QKeySequence& keys = {}) {
    QAction* a = menu->addAction(text);
    if (!name.isEmpty()) a->setObjectName(name);
    if (!keys.isEmpty()) a->setShortcut(keys);
    return a;
  };
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  QMenu* file = bar->addMenu(QStringLiteral("文件 [&F]"));
  QAction* n2 = entry(file, QStringLiteral("N2"), QStringLiteral("保存"));
  QAction* n3 = entry(file, QStringLiteral("N3"), QStringLiteral("保存成网页"));
  file->addSeparator();
  entry(file, {}, QStringLiteral("移动到文件夹..."));
  entry(file, {}, QStringLiteral("拷贝到文件夹..."));
  entry(file, {}, QStringLiteral("删除"));
  file->addSeparator();
  QAction* n9 = entry(file, QStringLiteral("N9"), QStringLiteral("打印"));
  QAction* n10 = entry(file, QStringLiteral("N10"), QStringLiteral("属性"));
  file->addSeparator();
  QAction* n12 = entry(file, QStringLiteral("N12"), QStringLiteral("脱机工作"));
  n12->setCheckable(true);
  QAction* n13 = entry(file, QStringLiteral("N13"), QStringLiteral("关闭"));

  QMenu* edit = bar->addMenu(QStringLiteral("编辑 [&E]"));
  const struct {
    const char* name;
    const char* text;
    QKeySequence keys;
    QWebEnginePage::WebAction action;
  } pageCommands[] = {
      {"C1", "复制[&C]", QKeySequence(Qt::CTRL | Qt::Key_C), QWebEnginePage::Copy},
      {"X1", "剪切[&X]", QKeySequence(Qt::CTRL | Qt::Key_X), QWebEnginePage::Cut},
      {"V2", "粘贴[&V]", QKeySequence(Qt::CTRL | Qt::Key_V), QWebEnginePage::Paste},
      {"N17", "全选[&A]", QKeySequence(Qt::CTRL | Qt::Key_A), QWebEnginePage::SelectAll},
  };
  for (const auto& c : pageCommands) {
    QAction* a = entry(edit, QString::fromLatin1(c.name), QString::fromUtf8(c.text), c.keys);
    const QWebEnginePage::WebAction action = c.action;
    connect(a, &QAction::triggered, this, [this, action] { m_browser->triggerPageAction(action); });
  }
  edit->addSeparator();
  QMenu* find = edit->addMenu(QStringLiteral("查找[&F]"));
  entry(find, {}, QStringLiteral("所有纪录[&B]"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F));
  entry(find, {}, QStringLiteral("此文件夹中的纪录[&F]"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  QAction* t1 = entry(find, QStringLiteral("T1"), QStringLiteral("此贴子的正文[&T]..."));

  QMenu* view = bar->addMenu(QStringLiteral("查看 [&V]"));
  QAction* p1 = entry(view, QStringLiteral("P1"), QStringLiteral("上一条纪录[&P]"), QKeySequence(Qt::CTRL | Qt::Key_U));
  QAction* n26 =
      entry(view, QStringLiteral("N26"), QStringLiteral("下一条纪录[&N]"), QKeySequence(Qt::CTRL | Qt::Key_I));
  QAction* n22 = entry(view, QStringLiteral("N22"), QStringLiteral("上一条已选中纪录"));
  QAction* n23 = entry(view, QStringLiteral("N23"), QStringLiteral("下一条已选中纪录"));
  view->addSeparator();
  QMenu* sizes = view->addMenu(QStringLiteral("文本大小[&E]"));
  sizes->setObjectName(QStringLiteral("TextSizeMenu"));
  m_textSizes = new QActionGroup(this);
  const char* sizeTexts[] = {"最大[&G]", "较大[&L]", "中等[&M]", "较小[&S]", "最小[&A]"};
  for (int i = 0; i < 5; ++i) {
    QAction* a = entry(sizes, QStringLiteral("TextSize%1").arg(4 - i), QString::fromUtf8(sizeTexts[i]));
    a->setCheckable(true);
    a->setData(4 - i);
    m_textSizes->addAction(a);
  }
  QAction* fixed = entry(sizes, QStringLiteral("TextSizeFixed"), QStringLiteral("固定[&E]"));
  fixed->setCheckable(true);
  fixed->setChecked(true);
  m_textSizes->addAction(fixed);
  connect(m_textSizes, &QActionGroup::triggered, this, &TFrmPreview::SetTextSize);
  QMenu* encoding = view->addMenu(QStringLiteral("编码[&D]"));
  for (const char* text : {"西欧字符[Windows]", "简体中文[GB2312]", "繁体中文[Big5]", "其他[&M]"})
    entry(encoding, {}, QString::fromUtf8(text));
  view->addSeparator();
  QAction* n30 = entry(view, QStringLiteral("N30"), QStringLiteral("状态栏"));
  n30->setCheckable(true);
  n30->setChecked(true);

  QMenu* help = bar->addMenu(QStringLiteral("   帮助[&H]  "));
  QAction* c3 = entry(help, QStringLiteral("C3"), QStringLiteral("目录和索引[&C]"), QKeySequence(Qt::Key_F1));
  QAction* r1 = entry(help, QStringLiteral("R1"), QStringLiteral("自诉文件[&R]"));
  QMenu* site = help->addMenu(QStringLiteral("Halvaring站点[&W]"));
  for (const char* text : {"主页", "产品信息", "合作伙伴", "常见问题", "技术支持"})
    entry(site, {}, QString::fromUtf8(text));

  connect(n2, &QAction::triggered, this, &TFrmPreview::SaveRecord);
  connect(n3, &QAction::triggered, this, &TFrmPreview::SaveAsWebPage);
  connect(n9, &QAction::triggered, m_browser, &RecordPageView::printPage);
  connect(n10, &QAction::triggered, m_browser, &RecordPageView::pageProperties);
  connect(n12, &QAction::triggered, this, &TFrmPreview::ToggleOffline);
  connect(n13, &QAction::triggered, this, &QWidget::close);
  connect(t1, &QAction::triggered, this, &TFrmPreview::FindInText);
  connect(p1, &QAction::triggered, this, &TFrmPreview::PreviousRow);
  connect(n26, &QAction::triggered, this, &TFrmPreview::NextRow);
  connect(n22, &QAction::triggered, this, &TFrmPreview::PreviousSelectedRow);
  connect(n23, &QAction::triggered, this, &TFrmPreview::NextSelectedRow);
  connect(n30, &QAction::triggered, this, &TFrmPreview::ToggleStatusBar);
  connect(c3, &QAction::triggered, this, &TFrmPreview::helpRequested);
  connect(r1, &QAction::triggered, this, &TFrmPreview::licenceRequested);

  // Tool bar: pictures only, with hints.
  auto* coolBar = addToolBar(QStringLiteral("CoolBar1"));
  coolBar->setObjectName(QStringLiteral("ToolBar1"));
  coolBar->setMovable(false);
  coolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  coolBar->setIconSize(QSize(23, 23));
  auto picture = [this](const char* theme, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback));
  };
  auto button = [&](const QString& name, const QString& hint, const QIcon& icon, auto handler) {
    QAction* a = coolBar->addAction(icon, hint);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, handler);
    if (QWidget* w = coolBar->widgetForAction(a)) {
      w->setObjectName(name);
      w->setMinimumSize(43, 43);
    }
  };
  button(QStringLiteral("tbnNew"), QStringLiteral("保存"), picture("document-save", QStyle::SP_DialogSaveButton),
         &TFrmPreview::SaveRecord);
  button(QStringLiteral("tbnport"), QStringLiteral("保存成网页"), picture("document-save-as", QStyle::SP_DriveHDIcon),
         &TFrmPreview::SaveAsWebPage);
  coolBar->addSeparator();
  button(QStringLiteral("ToolButton3"), QStringLiteral("打印"), picture("document-print", QStyle::SP_FileIcon),
         [this] { m_browser->printPage(); });
  button(QStringLiteral("ToolButton4"), QStringLiteral("删除"), picture("edit-delete", QStyle::SP_TrashIcon),
         &TFrmPreview::Delete);
  coolBar->addSeparator();
  button(QStringLiteral("ToolButton2"), QStringLiteral("刷新"), picture("view-refresh", QStyle::SP_BrowserReload),
         [this] { m_browser->refreshPage(); });
  button(QStringLiteral("ToolButton1"), QStringLiteral("上一条纪录"), picture("go-previous", QStyle::SP_ArrowBack),
         &TFrmPreview::PreviousRow);
  button(QStringLiteral("ToolButton7"), QStringLiteral("下一条纪录"), picture("go-next", QStyle::SP_ArrowForward),
         &TFrmPreview::NextRow);
  coolBar->addSeparator();
  button(QStringLiteral("ToolButton8"), QStringLiteral("帮助"), picture("help-contents", QStyle::SP_DialogHelpButton),
         [this] { Q_EMIT helpRequested(); });
}

qreal TFrmPreview::zoomFactor(int size) {
  static constexpr qreal kFactors[] = {0.7, 0.85, 1.0, 1.2, 1.4};
  return kFactors[std::clamp(size, 0, 4)];
}

void TFrmPreview::SetTextSize(QAction* entry) {
  // The group keeps exactly the chosen entry checked; "固定" carries no size.
  const QVariant size = entry->data();
  if (size.isValid()) m_browser->setZoomFactor(zoomFactor(size.toInt()));
}

void TFrmPreview::ToggleOffline() {
  // The entry has already toggled its own check mark.
  const bool offline = findChild<QAction*>(QStringLiteral("N12"))->isChecked();
  m_browser->setOffline(offline);
  m_panels[0]->setText(offline ? kOffline : kOnline);
}

void TFrmPreview::ToggleStatusBar() {
  statusBar()->setVisible(findChild<QAction*>(QStringLiteral("N30"))->isChecked());
}

void TFrmPreview::Delete() {
  Q_EMIT deleteRequested();
  close();
}

void TFrmPreview::SaveRecord() {
  if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty()) return;
  savePage(m_saveDialog->selectedFiles().first());
}

void TFrmPreview::savePage(const QString& file) {
  const QUrl base = m_browser->url();
  m_browser->page()->toHtml([this, file, base](const QString& html) {
    QSaveFile out(file);
    const bool ok = out.open(QIODevice::WriteOnly) &&
                    out.write(SelfContainedPage::build(html, base, m_localFolders).toUtf8()) >= 0 && out.commit();
    if (!ok) {
      qCDebug(lcReader) << "record page not saved:" << out.errorString();
      ReaderMessages::error(this, out.errorString());
    }
    Q_EMIT saved(file, ok);
  });
}

void TFrmPreview::SaveAsWebPage() {
  // The view saves the page with its pictures in a folder beside it.
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("保存成网页"), m_browser->title(),
                                                    QStringLiteral("网页 (*.htm *.html)"));
  if (!file.isEmpty()) m_browser->page()->save(file, QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
}

void TFrmPreview::FindInText() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("此贴子的正文中查找："),
                                             QLineEdit::Normal, {}, &ok);
  if (!ok) return;
  // Each use finds the next place; an empty text clears the marks.
  m_browser->findText(text, {}, [this, text](const QWebEngineFindTextResult& result) {
    if (!text.isEmpty() && result.numberOfMatches() == 0)
      ReaderMessages::information(this, QStringLiteral("没有找到“%1”").arg(text));
  });
}

// Stepping

QList<int> TFrmPreview::selectedRows() const {
  QList<int> rows;
  if (!m_list || !m_list->selectionModel()) return rows;
  for (const QModelIndex& i : m_list->selectionModel()->selectedRows())
    rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TFrmPreview::rowCount() const {
  return m_list && m_list->model() ? m_list->model()->rowCount() : 0;
}

void TFrmPreview::message(const QString& text) {
  ReaderMessages::information(this, text);
}

// Without a selected row there is nothing to step from; the commands do nothing.

void TFrmPreview::PreviousRow() {
  const QList<int> rows = selectedRows();
  if (rows.isEmpty()) return;
  if (rows.first() <= 0) {
    message(QStringLiteral("已经是第一条纪录"));
    return;
  }
  StepTo(rows.first(), rows.first() - 1);
}

void TFrmPreview::NextRow() {
  const QList<int> rows = selectedRows();
  if (rows.isEmpty()) return;
  // The list reads its rows in batches: the last row read need not be the last one there is.
  QAbstractItemModel* model = m_list->model();
  if (rows.first() >= rowCount() - 1 && model->canFetchMore({})) model->fetchMore({});
  if (rows.first() < rowCount() - 1)
    StepTo(rows.first(), rows.first() + 1);
  else
    message(QStringLiteral("已经是最后一条纪录"));
}

void TFrmPreview::PreviousSelectedRow() {
  // The first selected row is where stepping starts, so no selected row lies above it.
  const QList<int> rows = selectedRows();
  if (rows.isEmpty()) return;
  message(QStringLiteral("已经是最初已选择纪录"));
}

void TFrmPreview::NextSelectedRow() {
  const QList<int> rows = selectedRows();
  if (rows.isEmpty()) return;
  if (rows.size() < 2) {
    message(QStringLiteral("已经是最后一条选中纪录"));
    return;
  }
  StepTo(rows.at(0), rows.at(1));
}

void TFrmPreview::StepTo(int first, int target) {
  QAbstractItemModel* model = m_list->model();
  QItemSelectionModel* selection = m_list->selectionModel();
  m_list->viewport()->update();
  const QModelIndex to = model->index(target, 0);
  selection->select(model->index(first, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  selection->select(to, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
  m_list->scrollTo(to);
  Q_EMIT stepped(target);
}
