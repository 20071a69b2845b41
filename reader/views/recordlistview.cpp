#include "reader/views/recordlistview.h"

#include "reader/core/commandtable.h"
#include "reader/core/readerpictures.h"
#include "reader/core/recordlistmodel.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

const QStringList kCaptionsAtStart = {QStringLiteral("！"), QStringLiteral("类别"), QStringLiteral("标题"),
                                      QStringLiteral("发表时间"), QStringLiteral("接收时间")};
const QStringList kCaptionsSubCategory = {QStringLiteral("！"), QStringLiteral("子类别"), QStringLiteral("标题"),
                                          QStringLiteral("发表时间"), QStringLiteral("接收时间")};
const QStringList kCaptionsUnion = {QStringLiteral("！"), QStringLiteral("子类别"), QStringLiteral("标题"),
                                    QStringLiteral("类别"), QStringLiteral("接收时间")};

constexpr int kPictureColumnWidth = 40;

} // namespace

// Sizing a column asks every loaded row for its size, and most rows of a column repeat a text
// of the rows before them (the sub-category, a day, a second): while the columns are sized,
// a size is worked out once per column, text and read mark, which are all it depends on. In a
// font whose digits all take the same room and are never kerned, texts that differ only in
// their digits ("第12条", "第47条"; one date and another) take the same room too, so they
// share one size: a column of dates or numbered titles lays out one text, not hundreds.
class RecordListView::SizeMemo : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Tells beforehand whether the font's digits are alike, which takes a few milliseconds.
  void learnFont(const QFont& font) { (void)digitsAlike(font); }

  void start() {
    m_on = true;
    m_alikeForMark[0] = m_alikeForMark[1] = -1;
  }
  void stop() {
    m_on = false;
    m_sizes.clear();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!m_on) return QStyledItemDelegate::sizeHint(option, index);
    const int readMark = index.data(RecordListModel::ReadPictureRole).toInt();
    QString key = index.data(Qt::DisplayRole).toString();
    // A row's font follows its read mark alone (unread rows are bold).
    int& alike = m_alikeForMark[readMark ? 1 : 0];
    if (alike < 0) alike = digitsAlike(rowFont(option, index)) ? 1 : 0;
    if (alike)
      for (QChar& c : key)
        if (c >= u'1' && c <= u'9') c = u'0';
    key += u'|' + QString::number(index.column()) + u'|' + QString::number(readMark);
    auto it = m_sizes.constFind(key);
    if (it == m_sizes.constEnd()) it = m_sizes.insert(key, QStyledItemDelegate::sizeHint(option, index));
    return *it;
  }

private:
  // The font a row is drawn in, as the delegate works it out.
  static QFont rowFont(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QVariant f = index.data(Qt::FontRole);
    return f.isValid() ? qvariant_cast<QFont>(f).resolve(option.font) : option.font;
  }

  // Whether every digit of the font is as wide as "0", alone, beside another digit and beside
  // the separators of dates and times: then swapping digits leaves a text's width as it was.
  bool digitsAlike(const QFont& font) const {
    const QString name = font.key();
    auto known = m_digitsAlike.constFind(name);
    if (known != m_digitsAlike.constEnd()) return *known;
    const QFontMetricsF metrics(font);
    bool alike = true;
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t d = u'1'; d <= u'9' && alike; ++d)
      alike = metrics.horizontalAdvance(QChar(d)) == zero;
    if (alike) {
      // Every pair of digits ("00" to "99" in a row) and each digit beside each separator.
      QString digits;
      for (int n = 0; n < 100; ++n)
        digits += QString::number(n).rightJustified(2, u'0');
      for (const QChar separator : QStringLiteral("/:- .")) {
        for (char16_t d = u'0'; d <= u'9'; ++d) {
          digits += QChar(d);
          digits += separator;
          digits += QChar(d);
        }
      }
      QString zeros = digits;
      for (QChar& c : zeros)
        if (c.isDigit()) c = u'0';
      alike = metrics.horizontalAdvance(digits) == metrics.horizontalAdvance(zeros);
    }
    m_digitsAlike.insert(name, alike);
    return alike;
  }

  bool m_on = false;
  mutable QHash<QString, QSize> m_sizes;
  mutable QHash<QString, bool> m_digitsAlike;
  mutable int m_alikeForMark[2] = {-1, -1}; // for the sizing under way: unknown, no, yes
};

RecordListView::RecordListView(QWidget* parent)
    : QTreeView(parent), m_model(new RecordListModel(this)), m_sizeMemo(new SizeMemo(this)) {
  setItemDelegate(m_sizeMemo);
  const QList<QIcon> pictures = ReaderPictures::list();
  m_model->setReadPictures(pictures.value(0), pictures.value(1));
  m_model->setColumnCaptions(kCaptionsAtStart);
  setModel(m_model);
  header()->setDefaultAlignment(Qt::AlignCenter);
  header()->setSectionResizeMode(RecordListModel::PictureColumn, QHeaderView::Fixed);
  header()->setStretchLastSection(false);
  setColumnWidth(RecordListModel::PictureColumn, kPictureColumnWidth);
  // A header click sorts by its column, a second click on it turns the order round; the store
  // sorts, so a sorted million rows opens as fast as the newest-first listing.
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(-1, Qt::AscendingOrder);
  connect(header(), &QHeaderView::sortIndicatorChanged, this, &RecordListView::sortIndicatorChanged);
  // The fonts of the rows are made ready while the window waits for its first click, so the
  // first listing is drawn without loading them.
  QTimer::singleShot(0, this, [this] { prepareFonts(); });
  // The folder properties count the rows now in the list.
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
    m_listedRows = std::max(0, m_listedRows - (last - first + 1));
  });
}

void RecordListView::prepareFonts() {
  // The texts of a row: Chinese titles and sub-categories, dates and times; in the list's
  // font and in bold, as unread rows are drawn. Drawing them once loads the font files and
  // draws their common glyphs into the glyph cache; the column sizing learns their digits.
  static const QString kSample = QStringLiteral("国内新闻第条的标题 0123456789/:");
  QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  for (const bool bold : {false, true}) {
    QFont f = font();
    f.setBold(bold);
    painter.setFont(f);
    painter.drawText(QPointF(0, 6), kSample);
    (void)QFontMetrics(f).horizontalAdvance(kSample);
    m_sizeMemo->learnFont(f);
  }
}

void RecordListView::setPopupMenu(QMenu* menu) {
  for (QAction* a : menu->actions())
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addActions(menu->actions());
  connect(this, &QWidget::customContextMenuRequested, menu,
          [this, menu](const QPoint& pos) { menu->popup(viewport()->mapToGlobal(pos)); });
}

void RecordListView::setColumnCaptionsFor(ViewKind kind) {
  m_model->setColumnCaptions(kind == ViewKind::SubCategory ? kCaptionsSubCategory : kCaptionsUnion);
}

void RecordListView::sortIndicatorChanged(int column, Qt::SortOrder order) {
  const std::optional<ListingKey> key = RecordListModel::sortKeyOf(column);
  if (!key) {
    // Columns without an order keep the indicator where it was.
    const QSignalBlocker quiet(header());
    header()->setSortIndicator(m_sortColumn, m_sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    return;
  }
  m_sortColumn = column;
  m_sort = {*key, order == Qt::DescendingOrder};
  if (m_model->rowCount() == 0 && !m_model->canFetchMore({})) return;
  QString error;
  if (!m_model->sortBy(m_sort, &error)) Q_EMIT sortFailed(error);
}

bool RecordListView::list(RecordStore* store, const Listing& given, QString* error) {
  Listing listing = given;
  listing.sort = m_sort;
  if (!m_model->setListing(store, listing, error)) return false;
  m_listedRows = m_model->rowCount();
  startCount(store->fileName(), listing);
  return true;
}

void RecordListView::startCount(const QString& storeLocation, const Listing& listing) {
  const quint64 generation = ++m_countGeneration;
  m_counting = true;
  QPointer<RecordListView> self(this);
  QThreadPool::globalInstance()->start([self, generation, listing, file = storeLocation] {
    std::optional<ListingCount> count;
    QString countError;
    bool unreachable = false;
    {
      RecordStore store(file);
      count = store.countListing(listing);
      if (!count) {
        countError = store.lastError();
        unreachable = store.unreachable();
      }
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, generation, count, countError, unreachable] {
          if (self) self->countArrived(generation, count, countError, unreachable);
        },
        Qt::QueuedConnection);
  });
}

void RecordListView::refresh() {
  RecordStore* store = m_model->store();
  if (!store) return;
  const int selected = firstSelectedRow();
  QString error;
  if (!m_model->refresh(&error)) {
    if (store->unreachable())
      Q_EMIT storeUnreachable(error);
    else
      Q_EMIT failed(error);
    return;
  }
  // The selected row went: the one now in its place takes the selection, as after stepping on.
  if (selected >= 0 && firstSelectedRow() < 0 && m_model->rowCount() > 0) {
    const QModelIndex n = m_model->index(std::min(selected, m_model->rowCount() - 1), 0);
    selectionModel()->setCurrentIndex(n, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(n);
  }
  startCount(store->fileName(), m_model->listing());
}

bool RecordListView::shows(const QString& table) const {
  if (!m_model->store()) return false;
  const Listing& l = m_model->listing();
  if (l.kind == ViewKind::SubCategory) return l.table.compare(table, Qt::CaseInsensitive) == 0;
  return l.tables.contains(table, Qt::CaseInsensitive);
}

void RecordListView::countArrived(quint64 generation, const std::optional<ListingCount>& count, const QString& error,
                                  bool unreachable) {
  if (generation != m_countGeneration) return; // a later listing replaced this one
  m_counting = false;
  if (!count) {
    if (unreachable)
      Q_EMIT storeUnreachable(error);
    else
      Q_EMIT countFailed(error);
    return;
  }
  m_listedRows = count->rows;
  Q_EMIT counted(count->rows, count->read);
}

void RecordListView::clearListing() {
  m_model->clear();
  ++m_countGeneration;
  m_counting = false;
}

void RecordListView::fitColumns() {
  m_sizeMemo->start();
  for (int c = RecordListModel::PictureColumn + 1; c < m_model->columnCount(); ++c)
    resizeColumnToContents(c);
  m_sizeMemo->stop();
  header()->resizeSection(RecordListModel::PictureColumn, kPictureColumnWidth);
  // The scroll bars the new widths and rows call for are settled now, before the first paint:
  // left to the queued update, they would narrow the rows after it and draw them all again.
  updateGeometries();
}

QList<int> RecordListView::selectedRowNumbers() const {
  QList<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows())
    rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

int RecordListView::firstSelectedRow() const {
  const QList<int> rows = selectedRowNumbers();
  return rows.isEmpty() ? -1 : rows.first();
}

void RecordListView::selectPreviousRow() {
  const int first = firstSelectedRow();
  if (first < 0) return;
  selectNeighbour(first, first - 1);
}

void RecordListView::selectNextRow() {
  const int first = firstSelectedRow();
  if (first < 0) return;
  if (first + 1 >= m_model->rowCount() && m_model->canFetchMore({})) m_model->fetchMore({});
  selectNeighbour(first, first + 1);
}

void RecordListView::selectNeighbour(int first, int neighbour) {
  QItemSelectionModel* sel = selectionModel();
  sel->select(m_model->index(first, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  if (neighbour >= 0 && neighbour < m_model->rowCount()) {
    const QModelIndex n = m_model->index(neighbour, 0);
    sel->setCurrentIndex(n, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    scrollTo(n);
  } else {
    sel->clearSelection(); // no neighbour: every row ends unselected
  }
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    Q_EMIT deleteKeyPressed();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void RecordListView::selectEveryRow() {
  QString error;
  if (!m_model->fetchAll(&error)) Q_EMIT failed(error);
  selectAll();
}

void RecordListView::markRead(bool read) {
  QString error;
  if (!m_model->markRead(firstSelectedRow(), read, &error) && !read) Q_EMIT failed(error);
}

void RecordListView::registerCommands(CommandTable& table) {
  using namespace Commands;
  using S = CommandState;
  table.add({
      entry(
          "A2", QStringLiteral("全选[&A]"), [this] { selectEveryRow(); }, "Ctrl+A", S::Row),
      entry(
          "N23", QStringLiteral("标记为\"已读\"[&K]"), [this] { markRead(true); }, "Ctrl+Q", S::Row, "mail-mark-read",
          "markread"),
      entry(
          "N24", QStringLiteral("标记为\"未读\"[&N]"), [this] { markRead(false); }, "", S::Row, "mail-mark-unread",
          "markunread"),
      entry(
          "P2", QStringLiteral("上一条纪录[&P]"), [this] { selectPreviousRow(); }, "Ctrl+U", S::Row, "go-previous",
          "previous"),
      entry(
          "N32", QStringLiteral("下一条纪录[&N]"), [this] { selectNextRow(); }, "Ctrl+I", S::Row, "go-next", "next"),
      entry(
          "N43", QStringLiteral("标记为已读"), [this] { markRead(true); }, "", S::Row, "mail-mark-read", "markread"),
      entry(
          "N45", QStringLiteral("标记为未读"), [this] { markRead(false); }, "", S::Row, "mail-mark-unread",
          "markunread"),
  });
}
