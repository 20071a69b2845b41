/*
 * Shows one record page in its own main window: a four-label header, a RecordPageView for the
 * page, and a three-panel status bar. Its menus and tool buttons are registered in the shared
 * CommandTable under this window's scope and laid out by CommandMenus. Some entries run the main
 * window's commands by id. Others act on the view or on the main record list m_list, and the
 * stepping commands move that list's selection and then emit stepped with the new row. Saving
 * takes the page's HTML, made self-contained against its URL and m_localFolders, and reports each
 * attempt through saved.
 */
#include "reader/dialogs/upreview.h"

#include "reader/core/commandtable.h"
#include "reader/core/readerlog.h"
#include "reader/core/selfcontainedpage.h"
#include "reader/views/commandmenus.h"
#include "reader/views/readermessages.h"
#include "reader/views/recordpageview.h"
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

// These are the first status panel's two texts. The window starts online, and ToggleOffline
// switches between them.
const QString kOnline = QStringLiteral("当前状态：联机工作");
const QString kOffline = QStringLiteral("当前状态：脱机工作");

} // namespace

TFrmPreview::TFrmPreview(CommandTable* commands, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_commands(commands) {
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
    // Label1 and Label2 fill column 0 in rows 0 and 1, left-aligned. Label3 and Label4, where i /
    // 2 is 1, fill column 1, right-aligned; for example, i = 3 lands at row 1, column 1.
    grid->addWidget(m_labels[i], i % 2, i / 2, (i / 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  // Only column 0 stretches, which pushes the right-hand labels against the panel's right edge.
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
  // The date is read once here through SystemTime::shortDate and is not refreshed while the window
  // stays open.
  m_panels[1]->setText(SystemTime::shortDate(QDate::currentDate()));

  // The dialog is made once and reused by every SaveRecord, so it keeps its state from one save to
  // the next. A name typed without a suffix gets .htm.
  m_saveDialog = new QFileDialog(this, QStringLiteral("保存"));
  m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
  m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
  m_saveDialog->setNameFilters({QStringLiteral("纪录文件 (*.htm *.html)")});
  m_saveDialog->setDefaultSuffix(QStringLiteral("htm"));

  BuildMenusAndBars();
}

void TFrmPreview::fitPageWidth(int pageWidth) {
  // A zero or negative width leaves the window as it is.
  if (pageWidth <= 0) return;
  // The view spans the window's width; beside the page stand the view's own scroll bar
  // (about 15 pixels) and a little air.
  constexpr int kScrollBarAndMargin = 32;
  // Example: a 640-pixel page at zoom 1.2 needs ceil(768) + 32 = 800 pixels, so a 700-pixel-wide
  // window grows to 800 and keeps its height. A window that is already wider is never narrowed.
  const int needed = int(std::ceil(pageWidth * m_browser->zoomFactor())) + kScrollBarAndMargin;
  if (width() < needed) resize(needed, height());
}

void TFrmPreview::BuildMenusAndBars() {
  using namespace Commands;
  // The window's names repeat some of the main window's, so its ids carry its scope.
  auto own = [](ReaderCommand c) { return scoped(kScope, std::move(c)); };
  // Builds an entry whose id is set directly because its name is empty, as used for the folder,
  // delete, find, encoding and site entries below.
  auto unnamed = [&](const char* id, const QString& caption, const char* shortcut = "") {
    ReaderCommand c = entry("", caption, {}, shortcut);
    c.id = QString::fromLatin1(id);
    return own(c);
  };
  // Builds a submenu with its own id. Its name stays empty unless one is given, as TextSizeMenu
  // is.
  auto menu = [&](const char* id, const QString& caption, const char* name = "") {
    ReaderCommand c = submenu(name, caption);
    c.id = QString::fromLatin1(id);
    return own(c);
  };
  // Each helper returns a handler to be stored. The action or the command id is captured by value,
  // so the handler stays usable after BuildMenusAndBars returns.
  auto pageAction = [this](QWebEnginePage::WebAction action) {
    return [this, action] { m_browser->triggerPageAction(action); };
  };
  auto run = [this](const char* mainCommand) {
    return [this, mainCommand] { m_commands->run(QString::fromLatin1(mainCommand)); };
  };
  // Tool buttons: pictures only, with hints.
  auto button = [&](const char* name, const QString& hint, const char* theme, QStyle::StandardPixmap fallback,
                    std::function<void()> handler) {
    // The hint goes in as the entry's caption. The theme icon is used when the desktop theme has
    // one, and the style's standard picture otherwise.
    ReaderCommand c = entry(name, hint, std::move(handler));
    c.image = QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback));
    return own(c);
  };
  const auto save = [this] { SaveRecord(); };
  const auto saveAsPage = [this] { SaveAsWebPage(); };
  const auto print = [this] { m_browser->printPage(); };
  const auto previous = [this] { PreviousRow(); };
  const auto next = [this] { NextRow(); };
  // The help menu entry and the help tool button share this handler, which runs the main window's
  // C5 command.
  const auto help = run("C5");

  // The layout below refers to these entries by their scoped ids, so they are all added first.
  m_commands->add({
      menu("File", QStringLiteral("文件 [&F]")),
      own(entry("N2", QStringLiteral("保存"), save)),
      own(entry("N3", QStringLiteral("保存成网页"), saveAsPage)),
      unnamed("MoveToFolder", QStringLiteral("移动到文件夹...")),
      unnamed("CopyToFolder", QStringLiteral("拷贝到文件夹...")),
      unnamed("Delete", QStringLiteral("删除")),
      own(entry("N9", QStringLiteral("打印"), print)),
      own(entry("N10", QStringLiteral("属性"), [this] { m_browser->pageProperties(); })),
      own(check(entry("N12", QStringLiteral("脱机工作"), [this] { ToggleOffline(); }))),
      own(entry("N13", QStringLiteral("关闭"), [this] { close(); })),

      menu("Edit", QStringLiteral("编辑 [&E]")),
      own(entry("C1", QStringLiteral("复制[&C]"), pageAction(QWebEnginePage::Copy), "Ctrl+C")),
      own(entry("X1", QStringLiteral("剪切[&X]"), pageAction(QWebEnginePage::Cut), "Ctrl+X")),
      own(entry("V2", QStringLiteral("粘贴[&V]"), pageAction(QWebEnginePage::Paste), "Ctrl+V")),
      own(entry("N17", QStringLiteral("全选[&A]"), pageAction(QWebEnginePage::SelectAll), "Ctrl+A")),
      menu("Find", QStringLiteral("查找[&F]")),
      unnamed("FindAll", QStringLiteral("所有纪录[&B]"), "Shift+Ctrl+F"),
      unnamed("FindInFolder", QStringLiteral("此文件夹中的纪录[&F]"), "Shift+F3"),
      own(entry("T1", QStringLiteral("此贴子的正文[&T]..."), [this] { FindInText(); })),

      menu("View", QStringLiteral("查看 [&V]")),
      own(entry("P1", QStringLiteral("上一条纪录[&P]"), previous, "Ctrl+U")),
      own(entry("N26", QStringLiteral("下一条纪录[&N]"), next, "Ctrl+I")),
      own(entry("N22", QStringLiteral("上一条已选中纪录"), [this] { PreviousSelectedRow(); })),
      own(entry("N23", QStringLiteral("下一条已选中纪录"), [this] { NextSelectedRow(); })),
      menu("TextSize", QStringLiteral("文本大小[&E]"), "TextSizeMenu"),
      own(check(entry("TextSize4", QStringLiteral("最大[&G]")))),
      own(check(entry("TextSize3", QStringLiteral("较大[&L]")))),
      own(check(entry("TextSize2", QStringLiteral("中等[&M]")))),
      own(check(entry("TextSize1", QStringLiteral("较小[&S]")))),
      own(check(entry("TextSize0", QStringLiteral("最小[&A]")))),
      own(check(entry("TextSizeFixed", QStringLiteral("固定[&E]")))),
      menu("Encoding", QStringLiteral("编码[&D]")),
      unnamed("Western", QStringLiteral("西欧字符[Windows]")),
      unnamed("Gb2312", QStringLiteral("简体中文[GB2312]")),
      unnamed("Big5", QStringLiteral("繁体中文[Big5]")),
      unnamed("Other", QStringLiteral("其他[&M]")),
      own(check(entry("N30", QStringLiteral("状态栏"), [this] { ToggleStatusBar(); }))),

      menu("Help", QStringLiteral("   帮助[&H]  ")),
      own(entry("C3", QStringLiteral("目录和索引[&C]"), help, "F1")),
      own(entry("R1", QStringLiteral("自诉文件[&R]"), run("R5"))),
      menu("Site", QStringLiteral("Halvaring站点[&W]")),
      unnamed("Home", QStringLiteral("主页")),
      unnamed("Products", QStringLiteral("产品信息")),
      unnamed("Partners", QStringLiteral("合作伙伴")),
      unnamed("Questions", QStringLiteral("常见问题")),
      unnamed("Support", QStringLiteral("技术支持")),

      button("tbnNew", QStringLiteral("保存"), "document-save", QStyle::SP_DialogSaveButton, save),
      button("tbnport", QStringLiteral("保存成网页"), "document-save-as", QStyle::SP_DriveHDIcon, saveAsPage),
      button("ToolButton3", QStringLiteral("打印"), "document-print", QStyle::SP_FileIcon, print),
      button("ToolButton4", QStringLiteral("删除"), "edit-delete", QStyle::SP_TrashIcon, [this] { Delete(); }),
      button("ToolButton2", QStringLiteral("刷新"), "view-refresh", QStyle::SP_BrowserReload,
             [this] { m_browser->refreshPage(); }),
      button("ToolButton1", QStringLiteral("上一条纪录"), "go-previous", QStyle::SP_ArrowBack, previous),
      button("ToolButton7", QStringLiteral("下一条纪录"), "go-next", QStyle::SP_ArrowForward, next),
      button("ToolButton8", QStringLiteral("帮助"), "help-contents", QStyle::SP_DialogHelpButton, help),
  });

  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto* coolBar = addToolBar(QStringLiteral("CoolBar1"));
  coolBar->setObjectName(QStringLiteral("ToolBar1"));
  coolBar->setMovable(false);
  coolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  coolBar->setIconSize(QSize(23, 23));

  // Turns short ids into scoped ones, for example "N2" into kScope + "/N2", and turns each "-"
  // into the separator marker that CommandMenus takes.
  auto ids = [](std::initializer_list<const char*> names) {
    QStringList l;
    for (const char* n : names)
      l << (qstrcmp(n, "-") == 0 ? CommandMenus::kSeparator : kScope + u'/' + QString::fromLatin1(n));
    return l;
  };
  // Gives a menu's scoped id, which serves as the key under which that menu's children are listed.
  auto place = [&](const char* id) { return kScope + u'/' + QString::fromLatin1(id); };
  auto* menus = new CommandMenus(m_commands, this, bar, coolBar);
  // Each pair names a parent and the ordered children placed under it. The parent is the menu bar
  // or tool bar by object name, or a submenu by scoped id.
  menus->build({
      {bar->objectName(), ids({"File", "Edit", "View", "Help"})},
      {place("File"),
       ids({"N2", "N3", "-", "MoveToFolder", "CopyToFolder", "Delete", "-", "N9", "N10", "-", "N12", "N13"})},
      {place("Edit"), ids({"C1", "X1", "V2", "N17", "-", "Find"})},
      {place("Find"), ids({"FindAll", "FindInFolder", "T1"})},
      {place("View"), ids({"P1", "N26", "N22", "N23", "-", "TextSize", "Encoding", "-", "N30"})},
      {place("TextSize"), ids({"TextSize4", "TextSize3", "TextSize2", "TextSize1", "TextSize0", "TextSizeFixed"})},
      {place("Encoding"), ids({"Western", "Gb2312", "Big5", "Other"})},
      {place("Help"), ids({"C3", "R1", "Site"})},
      {place("Site"), ids({"Home", "Products", "Partners", "Questions", "Support"})},
      {coolBar->objectName(), ids({"tbnNew", "tbnport", "-", "ToolButton3", "ToolButton4", "-", "ToolButton2",
                                   "ToolButton1", "ToolButton7", "-", "ToolButton8"})},
  });

  // The text sizes: exactly one checked, at first the fixed one.
  m_textSizes = new QActionGroup(this);
  // Sizes 4 down to 0 are found by scoped id; for example, place("TextSize") + "2" gives the
  // scoped TextSize2. Each action carries its size as data for SetTextSize.
  for (int size = 4; size >= 0; --size) {
    QAction* a = m_commands->action(place("TextSize") + QString::number(size));
    a->setData(size);
    m_textSizes->addAction(a);
  }
  // The fixed entry is checked before it joins the exclusive group and carries no data, so
  // choosing it leaves the zoom where it was.
  QAction* fixed = m_commands->action(place("TextSizeFixed"));
  fixed->setChecked(true);
  m_textSizes->addAction(fixed);
  connect(m_textSizes, &QActionGroup::triggered, this, &TFrmPreview::SetTextSize);
  // Checked to match the status bar, which starts out visible.
  m_commands->action(place("N30"))->setChecked(true);
}

// Out-of-range sizes are clamped: size 2 gives 1.0, size 7 gives 1.4 and size -1 gives 0.7.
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
  // The N30 action is found by object name in the same way, and its check mark decides whether the
  // status bar shows.
  statusBar()->setVisible(findChild<QAction*>(QStringLiteral("N30"))->isChecked());
}

void TFrmPreview::Delete() {
  // The main window's delete, on the main list's selection.
  m_commands->run(QStringLiteral("D2"));
  // The window closes once the main command has run, whatever that command did.
  close();
}

void TFrmPreview::SaveRecord() {
  // A cancelled dialog, or one with no file chosen, saves nothing and sends no saved signal.
  if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty()) return;
  savePage(m_saveDialog->selectedFiles().first());
}

void TFrmPreview::savePage(const QString& file) {
  const QUrl base = m_browser->url();
  // toHtml answers later, but the file and the base URL are captured now. A page change before the
  // answer therefore alters neither the target file nor the URL used to resolve the page.
  m_browser->page()->toHtml([this, file, base](const QString& html) {
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit. The chain stops
    // at the first failing step, and an existing file then stays as it was.
    const bool ok = out.open(QIODevice::WriteOnly) &&
                    out.write(SelfContainedPage::build(html, base, m_localFolders).toUtf8()) >= 0 && out.commit();
    if (!ok) {
      qCDebug(lcReader) << "record page not saved:" << out.errorString();
      ReaderMessages::error(this, out.errorString());
    }
    // Sent for every answered save, with ok telling whether the file was committed.
    Q_EMIT saved(file, ok);
  });
}

void TFrmPreview::SaveAsWebPage() {
  // The view saves the page with its pictures in a folder beside it.
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("保存成网页"), m_browser->title(),
                                                    QStringLiteral("网页 (*.htm *.html)"));
  // A cancelled dialog returns an empty name and nothing is saved. This path never sends saved.
  if (!file.isEmpty()) m_browser->page()->save(file, QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
}

void TFrmPreview::FindInText() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("此贴子的正文中查找："),
                                             QLineEdit::Normal, {}, &ok);
  // Cancelling leaves the page's marks and find position as they were.
  if (!ok) return;
  // Each use finds the next place; an empty text clears the marks.
  m_browser->findText(text, {}, [this, text](const QWebEngineFindTextResult& result) {
    // The message appears only for a non-empty text that has no match at all.
    if (!text.isEmpty() && result.numberOfMatches() == 0)
      ReaderMessages::information(this, QStringLiteral("没有找到“%1”").arg(text));
  });
}

// Stepping

QList<int> TFrmPreview::selectedRows() const {
  QList<int> rows;
  // Without a list or a selection model the stepping commands see no selection and do nothing.
  if (!m_list || !m_list->selectionModel()) return rows;
  for (const QModelIndex& i : m_list->selectionModel()->selectedRows())
    rows << i.row();
  // Ascending order makes first() the topmost selected row, which is where every step starts.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TFrmPreview::rowCount() const {
  // Counts only the rows the model has loaded so far.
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
  // Example: with rows 3 and 7 selected, row 3 is deselected and row 2 selected, leaving rows 2
  // and 7. Any other selected rows are kept.
  StepTo(rows.first(), rows.first() - 1);
}

void TFrmPreview::NextRow() {
  const QList<int> rows = selectedRows();
  if (rows.isEmpty()) return;
  // The list reads its rows in batches: the last row read need not be the last one there is.
  QAbstractItemModel* model = m_list->model();
  // Example: with 100 rows loaded and row 99 selected, one batch is fetched. If the count grows to
  // 200, the step goes to row 100; otherwise the last-record message shows.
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
  // Example: with rows 3 and 7 selected, row 3 is deselected and row 7, already selected, becomes
  // current. The selection shrinks to row 7 alone, so the next use reports the end.
  StepTo(rows.at(0), rows.at(1));
}

void TFrmPreview::StepTo(int first, int target) {
  QAbstractItemModel* model = m_list->model();
  QItemSelectionModel* selection = m_list->selectionModel();
  m_list->viewport()->update();
  const QModelIndex to = model->index(target, 0);
  // Only the row stepped from is deselected and only the target is selected, so other selected
  // rows stay. The Rows flag makes each change cover the whole row.
  selection->select(model->index(first, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  selection->select(to, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // NoUpdate moves the current index to the target without touching the selection just set.
  selection->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
  m_list->scrollTo(to);
  // Sent after the list has moved, carrying the new row for the opener to show.
  Q_EMIT stepped(target);
}
