/*
 * Runs the transfer's statements on the local store over a connection that database() opens
 * lazily. mark() sets the transferred state on the records of an id range that are not in the
 * trash. select() reads the table's declared column types into m_kinds, counts the span's records
 * that are not in the trash, and then opens a forward-only query that next() and record() walk.
 * Failures to prepare or execute throw TransferFailure, while a failure during next() is kept for
 * readError(). Any open selection is ended by close() before another select() and on destruction.
 */
#include "agent/transfer/localrecords.h"

#include "agent/transfer/transferfailure.h"
#include "platform/connectionstring.h"
#include "shared/storecolumns.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {
// Numbers each object's connection name, so two live objects do not register the same name with
// QSqlDatabase.
QAtomicInt s_counter;

// Tests run in order, so "datetime" is matched before the broader "date" prefix. For example,
// "INTEGER " becomes "integer" and is a Number, "varchar(20)" is Text, and an empty declared type
// is Text.
LocalRecords::ColumnKind kindOfDeclaredType(const QString& declared) {
  const QString t = declared.trimmed().toLower();
  using K = LocalRecords::ColumnKind;
  if (t.startsWith(u"datetime") || t.startsWith(u"timestamp")) return K::DateTime;
  if (t.startsWith(u"date")) return K::Date;
  if (t.startsWith(u"bool")) return K::Boolean;
  if (t.contains(u"int") || t.startsWith(u"real") || t.startsWith(u"double") || t.startsWith(u"float") ||
      t.startsWith(u"numeric") || t.startsWith(u"decimal"))
    return K::Number;
  return K::Text;
}
} // namespace

LocalRecords::LocalRecords(QString connectionString)
    : m_connectionString(std::move(connectionString)),
      m_connectionName(QStringLiteral("vorn-transfer-local-%1").arg(s_counter.fetchAndAddRelaxed(1))) {}

// The selection and every handle are dropped before removeDatabase, since Qt keeps a connection in
// use while a query or a QSqlDatabase copy still refers to it.
LocalRecords::~LocalRecords() {
  close();
  if (m_db.isValid()) m_db.close();
  m_db = QSqlDatabase();
  if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

// Reopens under the same name whenever the handle is invalid or closed, so a dropped connection is
// tried again on the next call. An open that gives no valid handle throws with the error text.
QSqlDatabase& LocalRecords::database() {
  if (m_db.isValid() && m_db.isOpen()) return m_db;
  QString error;
  m_db = ConnectionString::open(m_connectionString, m_connectionName, &error);
  if (!m_db.isValid()) throw TransferFailure(error);
  return m_db;
}

void LocalRecords::mark(const QString& table, const IdRange& range) {
  QSqlQuery q(database());
  // Trashed records keep their state, so marking never pulls a deleted record into the transferred
  // set. Both ends are inclusive: first 10 and last 12 cover 10, 11 and 12.
  if (!q.prepare(QStringLiteral("update %1 set state=:done where id>=:first and id<=:last and state<>:trash")
                     .arg(Store::quoteIdentifier(table)))) {
    throw TransferFailure(q.lastError().text());
  }
  q.bindValue(QStringLiteral(":done"), Store::kStateTransferred);
  q.bindValue(QStringLiteral(":first"), range.first);
  q.bindValue(QStringLiteral(":last"), range.last);
  q.bindValue(QStringLiteral(":trash"), Store::kStateDeleted);
  if (!q.exec()) throw TransferFailure(q.lastError().text());
}

int LocalRecords::select(const QString& table, const IdRange& span) {
  // Ends any earlier selection first, so each object has at most one row query open.
  close();
  QSqlDatabase& db = database();
  const QString quoted = Store::quoteIdentifier(table);

  m_kinds.clear();
  QSqlQuery info(db);
  if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted)))
    while (info.next())
      m_kinds.insert(info.value(1).toString().toLower(), kindOfDeclaredType(info.value(2).toString()));

  // The count and the row query share this clause, so the returned number counts the same records
  // that next() walks.
  const QString where = QStringLiteral(" from %1 where id>=:first and id<=:last and state<>:trash").arg(quoted);
  QSqlQuery count(db);
  if (!count.prepare(QStringLiteral("select count(*)") + where)) throw TransferFailure(count.lastError().text());
  count.bindValue(QStringLiteral(":first"), span.first);
  count.bindValue(QStringLiteral(":last"), span.last);
  count.bindValue(QStringLiteral(":trash"), Store::kStateDeleted);
  if (!count.exec() || !count.next()) throw TransferFailure(count.lastError().text());
  const int n = count.value(0).toInt();

  m_rows = QSqlQuery(db);
  // Forward-only lets the driver stream the rows without caching them for going back.
  m_rows.setForwardOnly(true);
  if (!m_rows.prepare(QStringLiteral("select *") + where)) throw TransferFailure(m_rows.lastError().text());
  m_rows.bindValue(QStringLiteral(":first"), span.first);
  m_rows.bindValue(QStringLiteral(":last"), span.last);
  m_rows.bindValue(QStringLiteral(":trash"), Store::kStateDeleted);
  if (!m_rows.exec()) throw TransferFailure(m_rows.lastError().text());
  // The previous selection's read error is cleared only once the new query has executed.
  m_readError.clear();
  return n;
}

// Both the end of the rows and a failed read return false; only a failure leaves text in
// readError().
bool LocalRecords::next() {
  if (m_rows.next()) return true;
  const QSqlError e = m_rows.lastError();
  if (e.isValid()) m_readError = e.text();
  return false;
}

void LocalRecords::close() {
  if (m_rows.isActive()) m_rows.finish();
  m_rows = QSqlQuery();
}

// Lookup is case-insensitive because select() stored lower-case names. Unknown columns, and every
// column before the first select(), count as Text.
LocalRecords::ColumnKind LocalRecords::kindOf(const QString& column) const {
  return m_kinds.value(column.toLower(), ColumnKind::Text);
}
