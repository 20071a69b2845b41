/*
 * Builds the search window's criteria panel, result list and status bar, and runs each search on a
 * TSearchThread. Button2Click reads the controls through CollectSearchCriteria into the criteria
 * members, copies them into a SearchCriteria and starts a numbered thread. SearchEnded runs when
 * that thread finishes and fills the model only if the thread's number still equals m_searches, so
 * a thread that a newer search has overtaken changes nothing. setExpanded switches between the
 * criteria-only height and the taller form with the list and status bar. Each non-spontaneous show
 * returns the window to the compact form, and the destructor waits for every search thread that is
 * still a child of the window.
 */
#include "reader/dialogs/usearch.h"

#include "reader/core/readerpictures.h"
#include "reader/core/searchresultmodel.h"
#include "reader/dialogs/checkeddatetimeedit.h"
#include "reader/views/readermessages.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// setExpanded uses this width in both forms. The four widths set on the list (25, 200, 200 and
// 100) take 525 of it.
constexpr int kWidth = 640; // room for the five result columns

// Without a bound the receiving day is held between these two, which exclude nothing.
const QDateTime kLatest(QDate(3798, 12, 28), QTime(0, 0));
// CollectSearchCriteria puts kLatest in place of an unchecked "before" picker and kEarliest in
// place of an unchecked "after" picker.
const QDateTime kEarliest(QDate(1899, 12, 30), QTime(0, 0));

} // namespace

// The window is one column: the criteria panel at its fixed height, then the list with stretch 1,
// then the status bar. The setExpanded(false) call at the end hides the last two.
TFrmSearch::TFrmSearch(const QString& installDir, QWidget* parent) : QDialog(parent), m_installDir(installDir) {
  setObjectName(QStringLiteral("TFrmSearch"));
  setWindowTitle(QStringLiteral("FrmSearch"));
  setModal(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* criteria = new QWidget(this);
  // The panel keeps kCompactHeight in both forms. The compact window shows only the panel, and the
  // expanded window gives its extra 426 - 260 = 166 pixels to the list and status bar.
  criteria->setFixedHeight(kCompactHeight);
  auto* grid = new QGridLayout(criteria);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(8);

  // Puts a label in column 0 of the given row and makes buddy the widget its mnemonic focuses.
  auto label = [&](const QString& text, QWidget* buddy, int row) {
    auto* l = new QLabel(text, criteria);
    l->setBuddy(buddy);
    grid->addWidget(l, row, 0);
  };

  m_edit1 = new QLineEdit(criteria);
  m_edit1->setObjectName(QStringLiteral("Edit1"));
  m_edit1->setStyleSheet(QStringLiteral("background: #d4d0c8;"));
  auto* checkBox1 = new QCheckBox(QStringLiteral("包含子文件夹"), criteria);
  checkBox1->setObjectName(QStringLiteral("CheckBox1"));
  checkBox1->setChecked(true);
  auto* button1 = new QPushButton(QStringLiteral("浏览"), criteria);
  button1->setObjectName(QStringLiteral("Button1"));
  button1->setEnabled(false);
  label(QStringLiteral("搜索范围"), m_edit1, 0);
  grid->addWidget(m_edit1, 0, 1);
  grid->addWidget(checkBox1, 0, 2);
  grid->addWidget(button1, 0, 3);

  m_edit2 = new QLineEdit(criteria);
  m_edit2->setObjectName(QStringLiteral("Edit2"));
  label(QStringLiteral("纪录标题(&T)"), m_edit2, 1);
  // Spans columns 1 and 2, under the scope field and its check box.
  grid->addWidget(m_edit2, 1, 1, 1, 2);

  m_edit3 = new QLineEdit(criteria);
  m_edit3->setObjectName(QStringLiteral("Edit3"));
  label(QStringLiteral("子类别(&C)"), m_edit3, 2);
  grid->addWidget(m_edit3, 2, 1, 1, 2);

  m_checkBox2 = new QCheckBox(QStringLiteral("是否入库"), criteria);
  m_checkBox2->setObjectName(QStringLiteral("CheckBox2"));
  m_comboBoxEx1 = new QComboBox(criteria);
  m_comboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
  const QList<QIcon> pictures = ReaderPictures::list();
  // The first entry takes picture 1 and the second takes picture 0, the same pairing the model
  // gets from setReadPictures. QList::value gives an empty icon when the list is shorter.
  m_comboBoxEx1->addItem(pictures.value(1), QStringLiteral("已入库"));
  m_comboBoxEx1->addItem(pictures.value(0), QStringLiteral("未入库"));
  // It becomes usable only while m_checkBox2 is checked, through CheckBox2Click.
  m_comboBoxEx1->setEnabled(false);
  grid->addWidget(m_checkBox2, 3, 0);
  grid->addWidget(m_comboBoxEx1, 3, 1);

  m_dateTimePicker2 = new CheckedDateTimeEdit(criteria);
  m_dateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  // The label is buddied to the picker's check box rather than to its date field.
  label(QStringLiteral("接收时间晚于"), m_dateTimePicker2->checkBox(), 4);
  grid->addWidget(m_dateTimePicker2, 4, 1);
  m_dateTimePicker1 = new CheckedDateTimeEdit(criteria);
  m_dateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  label(QStringLiteral("接收时间早于"), m_dateTimePicker1->checkBox(), 5);
  grid->addWidget(m_dateTimePicker1, 5, 1);

  auto* buttons = new QVBoxLayout;
  // Each row gives a button's object name, its UTF-8 text and the member it runs. A null handler
  // stands for closing the window.
  const struct {
    const char* name;
    const char* text;
    void (TFrmSearch::*handler)();
  } commands[] = {
      {"Button2", "开始查找(&T)", &TFrmSearch::Button2Click},
      {"Button3", "关闭(&C)", nullptr},
      {"Button4", "新搜索(&N)", &TFrmSearch::Button4Click},
  };
  for (const auto& c : commands) {
    auto* b = new QPushButton(QString::fromUtf8(c.text), criteria);
    b->setObjectName(QString::fromLatin1(c.name));
    // Stops the buttons from becoming the dialog's default when they take focus, so Enter does not
    // press them.
    b->setAutoDefault(false);
    if (c.handler)
      connect(b, &QPushButton::clicked, this, c.handler);
    else // closing leaves a running search alone
      connect(b, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  // The button column spans rows 1 to 5 of column 3, beneath Button1.
  grid->addLayout(buttons, 1, 3, 5, 1);
  grid->setColumnStretch(1, 1);
  // Row 6 is empty and takes the spare height, which keeps the criteria rows at the top.
  grid->setRowStretch(6, 1);
  layout->addWidget(criteria);

  m_model = new SearchResultModel(this);
  m_model->setReadPictures(pictures.value(0), pictures.value(1));
  m_list = new QTreeView(this);
  m_list->setObjectName(QStringLiteral("ListView1"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setModel(m_model);
  // With no last section stretched, the columns keep the widths set below.
  m_list->header()->setStretchLastSection(false);
  m_list->header()->setDefaultAlignment(Qt::AlignCenter);
  m_list->setColumnWidth(SearchResultModel::PictureColumn, 25);
  m_list->setColumnWidth(SearchResultModel::TitleColumn, 200);
  m_list->setColumnWidth(SearchResultModel::ReceivedColumn, 200);
  m_list->setColumnWidth(SearchResultModel::FolderColumn, 100);
  // Stretch 1 gives the list all the height left over by the criteria panel and the status bar.
  layout->addWidget(m_list, 1);

  // Only "预览" does something; the other entries are there to be seen.
  auto* popupList = new QMenu(this);
  popupList->setObjectName(QStringLiteral("PopupList"));
  QAction* n4 = popupList->addAction(QStringLiteral("预览"));
  n4->setObjectName(QStringLiteral("N4"));
  connect(n4, &QAction::triggered, this, &TFrmSearch::N4Click);
  popupList->addAction(QStringLiteral("打印"));
  popupList->addSeparator();
  popupList->addAction(QStringLiteral("标记为已读"));
  popupList->addAction(QStringLiteral("标记为未读"));
  popupList->addSeparator();
  popupList->addAction(QStringLiteral("移动到文件夹"));
  popupList->addAction(QStringLiteral("复制到文件夹"));
  popupList->addAction(QStringLiteral("删除"));
  popupList->addSeparator();
  popupList->addAction(QStringLiteral("属性"));
  // The list reports the click point in viewport coordinates, and the lambda maps it to global
  // coordinates before opening the menu there.
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QWidget::customContextMenuRequested, this,
          [this, popupList](const QPoint& at) { popupList->popup(m_list->viewport()->mapToGlobal(at)); });

  m_statusBar = new QStatusBar(this);
  m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
  m_statusBar->setSizeGripEnabled(false);
  m_progressBar = new QProgressBar(m_statusBar);
  m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
  m_progressBar->setFixedWidth(200);
  m_progressBar->setTextVisible(false);
  m_progressBar->setValue(0);
  m_countPanel = new QLabel(m_statusBar);
  m_countPanel->setObjectName(QStringLiteral("StatusPanel1"));
  m_countPanel->setMinimumWidth(50);
  m_statusBar->addWidget(m_progressBar);
  // Stretch 1 gives the count panel the rest of the status bar's width.
  m_statusBar->addWidget(m_countPanel, 1);
  layout->addWidget(m_statusBar);

  connect(m_checkBox2, &QCheckBox::toggled, this, &TFrmSearch::CheckBox2Click);
  // FormCreate runs after the combo box is filled, so index 0 exists. setExpanded(false) then sets
  // the first fixed size.
  FormCreate();
  setExpanded(false);
}

TFrmSearch::~TFrmSearch() {
  // Searches still running end before the window they report to.
  for (TSearchThread* thread : findChildren<TSearchThread*>())
    thread->wait();
}

void TFrmSearch::FormCreate() {
  m_comboBoxEx1->setCurrentIndex(0);
}

void TFrmSearch::showEvent(QShowEvent* event) {
  // Un-minimising is no new showing.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TFrmSearch::FormShow() {
  setExpanded(false);
}

// Both sizes are fixed, so the user cannot resize the window: it is 640 by 426 when expanded and
// 640 by 260 when compact.
void TFrmSearch::setExpanded(bool expanded) {
  m_list->setVisible(expanded);
  m_statusBar->setVisible(expanded);
  setFixedSize(kWidth, expanded ? kExpandedHeight : kCompactHeight);
}

void TFrmSearch::CheckBox2Click() {
  // This runs on every toggle, including Button4Click's reset to unchecked, which disables the
  // combo box again.
  m_comboBoxEx1->setEnabled(m_checkBox2->isChecked());
}

// Fills the four criteria members that Button2Click copies and that the header's accessors return.
void TFrmSearch::CollectSearchCriteria() {
  // The scope names a catalog; anything else gives no table, and the search finds nothing.
  m_searchTable = CatalogFile(InstallPaths(m_installDir)).catalogTable(m_edit1->text());
  // An empty state means no filter on transfer state. Otherwise the combo box's current text, 已入库
  // or 未入库, is passed on.
  m_searchState = m_checkBox2->isChecked() ? m_comboBoxEx1->currentText() : QString();
  // Picker1 gives the upper bound and picker2 the lower. Exchanging the two would turn the range
  // around.
  m_receivedBefore = m_dateTimePicker1->isChecked() ? m_dateTimePicker1->dateTime() : kLatest;
  m_receivedAfter = m_dateTimePicker2->isChecked() ? m_dateTimePicker2->dateTime() : kEarliest;
}

// The window expands first, so the list appears before any results arrive. Until the new search
// ends, the list still shows the previous search's rows.
void TFrmSearch::Button2Click() {
  setExpanded(true);
  CollectSearchCriteria();
  SearchCriteria criteria;
  criteria.table = m_searchTable;
  criteria.title = m_edit2->text();
  criteria.subCategory = m_edit3->text();
  criteria.state = m_searchState;
  criteria.receivedBefore = m_receivedBefore;
  criteria.receivedAfter = m_receivedAfter;
  // Nothing waits for the thread, and the button stays enabled for the next search.
  auto* thread = new TSearchThread(InstallPaths(m_installDir).storeLocation(), criteria, ++m_searches, m_runner, this);
  // The thread is asked for the title-search note only until one has been shown.
  thread->setAskTitleSearchNote(!m_titleNoteShown);
  // The window is the context object, so the lambda runs in the window's thread even though
  // finished is emitted from the search thread.
  connect(thread, &QThread::finished, this, [this, thread] { SearchEnded(thread); });
  // Set for the newest search. It is cleared only when SearchEnded receives a thread with that
  // same number.
  m_searching = true;
  thread->start();
}

void TFrmSearch::SearchEnded(TSearchThread* thread) {
  // A search that a newer one has superseded fills nothing.
  if (thread->number() == m_searches) {
    // Suppose searches 1 and 2 start quickly one after the other. If 1 ends after 2 started, its
    // number 1 differs from m_searches 2, so it is only deleted, and m_searching stays true until
    // 2 ends.
    m_searching = false;
    if (thread->succeeded()) {
      FillSearchResults(thread->rows());
      // m_titleNoteShown keeps the note to at most one showing per window, even when several
      // threads were asked for it.
      if (!thread->titleSearchNote().isEmpty() && !m_titleNoteShown) {
        m_titleNoteShown = true;
        ReaderMessages::information(this, thread->titleSearchNote());
      }
    } else {
      // A failed search empties the list and leaves the count as it was.
      m_model->clear();
      m_progressBar->setValue(0);
    }
  }
  // Every finished thread is deleted later, whether or not it was overtaken. Once deleted it is no
  // longer among the children the destructor waits for.
  thread->deleteLater();
}

void TFrmSearch::FillSearchResults(const QList<FoundRecord>& rows) {
  // The range is at least 0 to 1, so an empty result does not turn the bar into the 0-to-0 busy
  // indicator.
  m_progressBar->setRange(0, std::max(1, int(rows.size())));
  m_progressBar->setValue(0);
  m_model->setRows(rows);
  m_progressBar->setValue(0);
  // The counts are read back from the model: for example, 12 rows of which 5 are read show as
  // 12条记录,5条已读.
  m_countPanel->setText(QStringLiteral("%1条记录,%2条已读").arg(m_model->rowCount()).arg(m_model->readRows()));
}

// Resets the criteria and collapses the window. The result rows and any running search stay as
// they are, so a search that ends later still fills the hidden list. The combo box keeps its
// selection and is only disabled, through CheckBox2Click.
void TFrmSearch::Button4Click() {
  m_edit1->clear();
  m_edit2->clear();
  m_edit3->clear();
  m_checkBox2->setChecked(false);
  m_dateTimePicker1->setChecked(false);
  m_dateTimePicker2->setChecked(false);
  setExpanded(false);
}

void TFrmSearch::N4Click() {
  // Sends the result list itself, so the receiver reads the list's current selection.
  Q_EMIT previewRequested(m_list);
}
