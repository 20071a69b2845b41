#include "store/recordsearch.h"
#include "store/storeconnection.h"
#include "store/storelog.h"
#include "store/storeschema.h"
#include "store/titleindex.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

// A store busy with another process's write is waited for by the driver's busy time-out;
// what still comes back busy is tried again a few times.
bool isBusy(const QSqlError& e) {
  const QString code = e.nativeErrorCode();
  return code == u"5" || code == u"6" || code == u"517" || code == u"261" || code == u"262";
}

constexpr int kBusyAttempts = 4;

// "Contains" means the text itself: % and _ typed by the user are no wildcards.
QString containsPattern(const QString& text) {
  QString t = text;
  t.replace(u'\\', QStringLiteral("\\\\"));
  t.replace(u'%', QStringLiteral("\\%"));
  t.replace(u'_', QStringLiteral("\\_"));
  return u'%' + t + u'%';
}

// The bounds without a check box exclude nothing (30 Dec 1899 and 28 Dec 3798).
const QDate kEarliest(1899, 12, 30);
const QDate kLatest(3798, 12, 28);

// getdate holds the collection day. A day is within "received after t" when its midnight is
// not earlier than t, and within "received before t" when its midnight is not later than t;
// comparing with the first day in and the first day out keeps this right for any time of
// day in t and for a getdate written with a time.
QString firstDayIn(const QDateTime& after) {
  if (!after.isValid()) return StoreSchema::dateText(kEarliest);
  const QDate d = after.date();
  return StoreSchema::dateText(after.time() == QTime(0, 0) ? d : d.addDays(1));
}

QString firstDayOut(const QDateTime& before) {
  const QDate d = before.isValid() ? before.date() : kLatest;
  return StoreSchema::dateText(d.addDays(1));
}

struct SearchStatement {
  QString sql;
  QVariantList values; // in the order of the "?" marks
};

// The statement of a search on table; indexed: the title condition is narrowed by the title
// index first.
SearchStatement compose(const QString& table, const SearchCriteria& criteria, bool indexed) {
  SearchStatement s;
  s.sql = QStringLiteral("select id, type, title, getdate, ifread from %1 where id > ?")
              .arg(StoreSchema::quoteIdentifier(table));
  s.values << 0;
  if (!criteria.subCategory.isEmpty()) {
    s.sql += QStringLiteral(" and type like ? escape '\\'");
    s.values << containsPattern(criteria.subCategory);
  }
  if (!criteria.title.isEmpty()) {
    // The title index only narrows the rows; the same condition as the scan's then decides,
    // so both ways find exactly the same rows.
    if (indexed) {
      s.sql += QStringLiteral(" and id in (select rowid from %1 where %1 match ?)")
                   .arg(StoreSchema::quoteIdentifier(TitleIndex::indexTableName(table)));
      s.values << TitleIndex::matchExpression(criteria.title);
    }
    s.sql += QStringLiteral(" and title like ? escape '\\'");
    s.values << containsPattern(criteria.title);
  }
  if (!criteria.state.isEmpty()) {
    s.sql += QStringLiteral(" and state = ?");
    s.values << criteria.state;
  }
  s.sql += QStringLiteral(" and getdate < ? and getdate >= ? order by id");
  s.values << firstDayOut(criteria.receivedBefore) << firstDayIn(criteria.receivedAfter);
  return s;
}

} // namespace

QString RecordSearch::statementForDisplay(const SearchCriteria& criteria, bool titleIndex) {
  const SearchStatement s = compose(criteria.table, criteria, titleIndex && TitleIndex::serves(criteria.title));
  QString sql;
  int value = 0;
  for (const QChar c : s.sql) {
    if (c == u'?' && value < s.values.size()) {
      const QVariant& v = s.values[value++];
      if (v.typeId() == QMetaType::Int) {
        sql += QString::number(v.toInt());
      } else {
        QString text = v.toString();
        text.replace(u'\'', QStringLiteral("''"));
        sql += u'\'' + text + u'\'';
      }
    } else {
      sql += c;
    }
  }
  return sql;
}

RecordSearch::RecordSearch(QString storeFile) : m_storeFile(std::move(storeFile)) {}

RecordSearch::~RecordSearch() = default;

void RecordSearch::setUseTitleIndex(bool use) {
  m_useTitleIndex = use;
}

bool RecordSearch::usedTitleIndex() const {
  return m_usedTitleIndex;
}

bool RecordSearch::run(const SearchCriteria& criteria, QList<FoundRecord>* rows, QString* error) {
  m_usedTitleIndex = false;
  rows->clear();
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    qCDebug(lcStore) << "search failed:" << text;
    return false;
  };
  if (criteria.table.isEmpty()) return fail(QStringLiteral("No catalog table to search"));

  // A connection belongs to the thread that opened it, and the object may run on another
  // thread each time: each run opens its own and closes it at the end.
  StoreConnection store(m_storeFile);
  if (!store.open()) return fail(store.error());
  const QSqlDatabase db = store.database();

  QSqlError lastError;
  for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
    if (attempt > 0) QThread::msleep(50 * attempt);
    rows->clear();
    // The table is named by Catalog.ini; it must be one of the store's tables, and it goes into
    // the statement quoted, as the store spells it.
    QString table;
    {
      QSqlQuery q(db);
      q.setForwardOnly(true);
      q.prepare(QStringLiteral("select name from sqlite_master where type = 'table' and name = ? collate nocase"));
      q.addBindValue(criteria.table);
      if (!q.exec()) {
        lastError = q.lastError();
        if (isBusy(lastError)) continue;
        break;
      }
      if (!q.next()) return fail(QStringLiteral("The store has no table %1").arg(criteria.table));
      table = q.value(0).toString();
    }

    const bool indexed = m_useTitleIndex && TitleIndex::serves(criteria.title) && TitleIndex::exists(db, table);
    const SearchStatement statement = compose(table, criteria, indexed);
    const QString& sql = statement.sql;
    const QVariantList& values = statement.values;
    m_usedTitleIndex = indexed;

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
      lastError = q.lastError();
      if (isBusy(lastError)) continue;
      break;
    }
    for (const QVariant& v : values)
      q.addBindValue(v);
    if (!q.exec()) {
      lastError = q.lastError();
      if (isBusy(lastError)) continue;
      break;
    }
    // Rows in id order come day after day: a date is read once for all its rows.
    QString lastDateText;
    QDateTime lastDate;
    while (q.next()) {
      FoundRecord& r = rows->emplace_back();
      r.id = q.value(0).toLongLong();
      r.type = q.value(1).toString();
      r.title = q.value(2).toString();
      const QVariant date = q.value(3);
      const QString dateText = date.toString();
      if (dateText != lastDateText || lastDateText.isNull()) {
        lastDateText = dateText;
        lastDate = StoreSchema::toDateTime(date);
      }
      r.getdate = lastDate;
      r.ifread = q.value(4).toLongLong() != 0;
    }
    if (q.lastError().isValid()) {
      lastError = q.lastError();
      if (isBusy(lastError)) continue;
      break;
    }
    q.finish();
    return true;
  }
  rows->clear();
  m_usedTitleIndex = false;
  return fail(lastError.text());
}
