/*
 * Inserts records into one table of the target database over its own named connection. prepare()
 * must come first: it opens the connection, reads the target's type for each field, prepares the
 * single-record statement, and asks the driver's SqlDialect whether the table takes a bulk copy
 * and for a row sender. insert() tries the copy for several records and otherwise uses a prepared
 * multi-row statement inside a transaction, while send() and finish() split one write into sending
 * and awaiting the answer. Each attempt ends as Inserted, Refused (the records' own fault) or
 * Unusable (the connection or the table), and alive() tells a lost connection apart.
 */
#include "agent/transfer/targetinsert.h"

#include "agent/transfer/transferlog.h"
#include "agent/transfer/wallclock.h"
#include "platform/connectionstring.h"
#include "platform/sqldialect.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <cmath>

namespace {
// Numbers each object's connection name so that live objects never clash in QSqlDatabase.
QAtomicInt s_counter;
} // namespace

TargetInsert::TargetInsert(QString connectionString)
    : m_connectionString(std::move(connectionString)),
      m_connectionName(QStringLiteral("vorn-transfer-target-%1").arg(s_counter.fetchAndAddRelaxed(1))) {}

// The sender, the statements and the handle are released before removeDatabase, so no object still
// uses the connection when it is removed.
TargetInsert::~TargetInsert() {
  m_sender.reset();
  m_single = QSqlQuery();
  m_batches.clear();
  if (m_db.isValid()) m_db.close();
  m_db = QSqlDatabase();
  if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

// Plain names get a letter prefix, so "qty" gives "aqty" and "1x" gives "a1x". Any other name
// becomes the hex of its UTF-8 bytes, so "a b" gives "a_612062" and no space or non-ASCII letter
// reaches a placeholder.
QString TargetInsert::parameterName(const QString& field) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
  if (plain.match(field).hasMatch()) return u'a' + field;
  return QStringLiteral("a_") + QString::fromLatin1(field.toUtf8().toHex());
}

QString TargetInsert::quotedName(const QSqlDriver* driver, const QString& name, bool table) {
  const auto type = table ? QSqlDriver::TableName : QSqlDriver::FieldName;
  if (!driver->isIdentifierEscaped(name, type)) {
    const QString quoted = driver->escapeIdentifier(name, type);
    if (quoted != name) return quoted;
  }
  // The driver would pass this name on unchanged (it looks quoted already, or the driver
  // quotes nothing): quote it whole with the driver's own quote character.
  const QString probe = driver->escapeIdentifier(QStringLiteral("x"), type);
  QChar open = u'"';
  QChar close = u'"';
  // A three-character probe means the driver wrapped "x" in one character on each side: "[x]"
  // gives open "[" and close "]".
  if (probe.size() == 3) {
    open = probe.front();
    close = probe.back();
  }
  QString n = name;
  // Doubling the closing character keeps an inner one from ending the identifier early: with
  // brackets, a]b becomes [a]]b].
  n.replace(close, QString(2, close));
  return open + n + close;
}

// Builds the named-parameter insert line by line. For example, fields id and name on table t with
// double-quote quoting give insert into "t"("id","name") followed by Values(:aid,:aname).
QString TargetInsert::statementText(const QSqlDriver* driver, const QString& table, const QStringList& fields) {
  QStringList lines;
  QStringList values;
  for (int i = 0; i < fields.size(); ++i) {
    const QString name = quotedName(driver, fields[i], false);
    const QString param = u':' + parameterName(fields[i]);
    if (i == 0) {
      lines << QStringLiteral("insert into ") + quotedName(driver, table, true) + u'(' + name;
      values << QStringLiteral("Values(") + param;
    } else {
      lines << u',' + name;
      values << u',' + param;
    }
  }
  lines << QStringLiteral(")");
  values << QStringLiteral(")");
  return (lines + values).join(QStringLiteral("\r\n"));
}

// Writes one group of positional placeholders per record, so binding by position fills record
// after record. For example, two fields and three records give three (?,?) groups joined by commas
// and line breaks.
QString TargetInsert::batchStatementText(const QSqlDriver* driver, const QString& table, const QStringList& fields,
                                         int records) {
  QStringList names;
  for (const QString& f : fields)
    names << quotedName(driver, f, false);
  QString one = QStringLiteral("(");
  for (int i = 0; i < fields.size(); ++i)
    one += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
  one += u')';
  QStringList rows;
  for (int r = 0; r < records; ++r)
    rows << one;
  return QStringLiteral("insert into ") + quotedName(driver, table, true) + u'(' + names.join(u',') +
         QStringLiteral(")\r\nValues") + rows.join(QStringLiteral(",\r\n"));
}

// An empty driver message is replaced by a fixed phrase, so every failure carries text. The text
// then passes through ConnectionString::scrubbed with the connection string before it is kept.
QString TargetInsert::said(const QSqlError& e) const {
  QString text = e.text().trimmed();
  if (text.isEmpty()) text = QStringLiteral("unknown database error");
  return ConnectionString::scrubbed(text, m_connectionString);
}

bool TargetInsert::open() {
  if (m_db.isValid() && m_db.isOpen()) return true;
  // Nothing prepared on a connection that is gone may outlive it.
  m_sender.reset();
  m_single = QSqlQuery();
  m_batches.clear();
  m_lost = true;
  QString error;
  m_db = ConnectionString::open(m_connectionString, m_connectionName, &error);
  if (!m_db.isValid()) {
    m_error = ConnectionString::scrubbed(error, m_connectionString);
    return false;
  }
  m_lost = false;
  return true;
}

bool TargetInsert::prepare(const QString& table, const QStringList& fields) {
  m_sender.reset();
  m_single = QSqlQuery();
  m_batches.clear();
  m_table = table;
  m_fields = fields;
  m_types.clear();
  if (!open()) return false;
  // Types are matched to fields case-insensitively. A field the table does not report gets an
  // invalid QMetaType, which convertedFor() passes through unchanged.
  QHash<QString, QMetaType> types; // lower-case field name -> type the target reports
  const QSqlRecord columns = m_db.record(quotedName(m_db.driver(), table, true));
  for (int i = 0; i < columns.count(); ++i)
    types.insert(columns.fieldName(i).toLower(), columns.field(i).metaType());
  for (const QString& f : fields)
    m_types << types.value(f.toLower());
  m_single = QSqlQuery(m_db);
  if (!m_single.prepare(statementText(m_db.driver(), table, fields))) {
    m_error = said(m_single.lastError());
    // A failed prepare probes the connection: if it is dead, it is marked lost; if it is still
    // alive, the table or the fields are at fault.
    m_lost = !alive();
    return false;
  }
  // Many records at once go in by the database's copy where the table takes it as it takes
  // an insert.
  const SqlDialect& dialect = SqlDialect::of(m_db.driverName());
  const QString quotedTable = quotedName(m_db.driver(), table, true);
  // m_copy decides whether insertOpen() tries the copy for several records. Both copy() and
  // finish() clear it once the table turns the copy down.
  m_copy = dialect.copiesInto(m_db, quotedTable);
  QStringList quotedFields;
  for (const QString& f : fields)
    quotedFields << quotedName(m_db.driver(), f, false);
  m_sender = dialect.rowSender(m_db, quotedTable, quotedFields);
  m_error.clear();
  return true;
}

// Prepares values for the copy and the row sender. Each value is converted to its column's type,
// and floating values then become text. Values beyond the known types pass unchanged.
QVariantList TargetInsert::converted(const QVariantList& values) const {
  QVariantList out;
  out.reserve(values.size());
  for (qsizetype f = 0; f < values.size(); ++f) {
    if (f >= m_types.size()) {
      out << values[f];
      continue;
    }
    QVariant v = convertedFor(m_types[f], values[f]);
    const int type = m_types[f].id();
    const int kind = v.metaType().id();
    if ((type == QMetaType::Double || type == QMetaType::Float) &&
        (kind == QMetaType::Double || kind == QMetaType::Float)) {
      // A floating column takes the number's text as the driver writes it (a numeric
      // constant, which has no negative zero); other columns keep the number as it is.
      const double d = v.toDouble();
      // For example, -0.0 becomes "0", 1.5 becomes "1.5" and negative infinity becomes
      // "-Infinity".
      if (std::isnan(d))
        v = QStringLiteral("NaN");
      else if (std::isinf(d))
        v = d < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
      else
        v = d == 0 ? QStringLiteral("0") : v.toString();
    }
    out << v;
  }
  return out;
}

// *taken tells insertOpen() whether the outcome is final. It stays false for NotTaken and for a
// failure that is neither a refusal nor a lost connection, and insertOpen() then falls back to the
// insert statement.
TargetInsert::Outcome TargetInsert::copy(const QList<QVariantList>& records, bool* taken) {
  *taken = false;
  QList<QVariantList> rows;
  rows.reserve(records.size());
  for (const QVariantList& values : records)
    rows << converted(values);
  QStringList fields;
  for (const QString& f : m_fields)
    fields << quotedName(m_db.driver(), f, false);
  const SqlDialect& dialect = SqlDialect::of(m_db.driverName());
  // One command, so one transaction of the target: all of the records or none.
  QSqlError e;
  switch (dialect.copyRows(m_db, quotedName(m_db.driver(), m_table, true), fields, rows, &e)) {
  case SqlDialect::CopyResult::NotTaken:
    return Outcome::Unusable;
  case SqlDialect::CopyResult::Copied:
    *taken = true;
    return Outcome::Inserted;
  case SqlDialect::CopyResult::Failed:
    break;
  }
  m_error = said(e);
  m_lost = !alive();
  // A lost connection sets taken, so insertOpen() returns Unusable without trying the statement on
  // it.
  if (m_lost) {
    *taken = true;
    return Outcome::Unusable;
  }
  if (dialect.refusesTheRecord(e)) {
    *taken = true;
    return Outcome::Refused;
  }
  // Refused for a reason no insert has: the table's records take the insert statement.
  qCInfo(lcTransfer) << "the table" << m_table << "takes no copy of rows:" << m_error;
  // With m_copy cleared, later batches for this table go straight to the multi-row statement.
  m_copy = false;
  return Outcome::Unusable;
}

bool TargetInsert::send(const QList<QVariantList>& records) {
  // Nothing is sent without a sender or an open connection, or for several records on a table that
  // takes no copy. False leaves the batch to the blocking insert. m_sent keeps the original values
  // so finish() can retry them.
  if (!m_sender || !m_db.isOpen() || records.isEmpty() || (records.size() > 1 && !m_copy)) return false;
  QList<QVariantList> rows;
  rows.reserve(records.size());
  for (const QVariantList& values : records)
    rows << converted(values);
  if (!m_sender->send(rows)) return false;
  m_sent = records;
  return true;
}

// Must follow a send() that returned true, since it uses m_sender without checking it. For several
// records that are neither lost nor refused, it clears m_copy and retries them all through
// insertOpen(), which then uses the multi-row statement.
TargetInsert::Outcome TargetInsert::finish() {
  QSqlError e;
  if (m_sender->inserted(&e)) return Outcome::Inserted;
  // Nothing of the records is in the target. One record: the driver's statement decides and
  // says why, on the same connection even when it has gone (its statement then says so).
  if (m_sent.size() == 1) return insertOpen(m_sent);
  m_error = said(e);
  m_lost = !alive();
  if (m_lost) return Outcome::Unusable;
  if (SqlDialect::of(m_db.driverName()).refusesTheRecord(e)) return Outcome::Refused;
  // Refused for a reason no insert has: the table's records take the insert statement.
  qCInfo(lcTransfer) << "the table" << m_table << "takes no copy of rows:" << m_error;
  m_copy = false;
  return insertOpen(m_sent);
}

// Multi-row statements are cached by record count, so each batch size is prepared once per
// prepare(). A failed prepare caches nothing and returns null. One record uses m_single, which
// prepare() made.
QSqlQuery* TargetInsert::statementFor(int records) {
  if (records == 1) return &m_single;
  auto it = m_batches.find(records);
  if (it != m_batches.end()) return &*it;
  QSqlQuery q(m_db);
  if (!q.prepare(batchStatementText(m_db.driver(), m_table, m_fields, records))) {
    m_error = said(q.lastError());
    return nullptr;
  }
  return &*m_batches.insert(records, q);
}

// A failed trivial query on an open handle also counts as a lost connection.
bool TargetInsert::alive() {
  if (!m_db.isValid() || !m_db.isOpen()) return false;
  QSqlQuery probe(m_db);
  return probe.exec(QStringLiteral("select 1"));
}

TargetInsert::Outcome TargetInsert::failed(const QSqlError& error) {
  m_error = said(error);
  m_lost = !alive();
  if (m_lost) return Outcome::Unusable;
  return refusesTheRecord(m_db.driverName(), error) ? Outcome::Refused : Outcome::Unusable;
}

// An empty list succeeds without touching the connection.
TargetInsert::Outcome TargetInsert::insert(const QList<QVariantList>& records) {
  if (records.isEmpty()) return Outcome::Inserted;
  if (!open()) return Outcome::Unusable;
  return insertOpen(records);
}

TargetInsert::Outcome TargetInsert::insertOpen(const QList<QVariantList>& records) {
  if (records.size() > 1 && m_copy) {
    bool taken = false;
    const Outcome copied = copy(records, &taken);
    if (taken) return copied;
  }
  QSqlQuery* q = statementFor(int(records.size()));
  if (!q) {
    m_lost = !alive();
    // A statement of many rows the target cannot take: the caller tries them one by one.
    return m_lost ? Outcome::Unusable : Outcome::Refused;
  }
  // Binds the first record by parameter name and several records by running position: with two
  // fields, the second record's first value goes to position 2. Values here pass only through
  // convertedFor(), so floating values stay numbers.
  int at = 0;
  for (const QVariantList& values : records) {
    for (int f = 0; f < values.size(); ++f) {
      const QVariant v = f < m_types.size() ? convertedFor(m_types[f], values[f]) : values[f];
      if (records.size() == 1)
        q->bindValue(u':' + parameterName(m_fields[f]), v);
      else
        q->bindValue(at, v);
      ++at;
    }
  }
  if (records.size() == 1) {
    if (q->exec()) return Outcome::Inserted;
    return failed(q->lastError());
  }
  // Without transaction support, or when begin fails, the statement runs on its own, and rollback
  // is attempted only for a transaction that was begun.
  const bool transaction = m_db.driver()->hasFeature(QSqlDriver::Transactions) && m_db.transaction();
  if (!q->exec()) {
    const QSqlError e = q->lastError();
    if (transaction) m_db.rollback();
    return failed(e);
  }
  if (transaction && !m_db.commit()) {
    const QSqlError e = m_db.lastError();
    m_db.rollback();
    // Whether the commit took effect is unknown; a later transfer copies these again.
    m_error = said(e);
    m_lost = !alive();
    return Outcome::Unusable;
  }
  return Outcome::Inserted;
}

bool TargetInsert::refusesTheRecord(const QString& driver, const QSqlError& error) {
  return SqlDialect::of(driver).refusesTheRecord(error);
}

// Null values, invalid types and values already of the column's type pass unchanged, as does text
// that does not parse, leaving the target to decide. For example, a Bool column turns "2" into
// true, "0.0" into false and "TRUE" into true, but leaves "yes" unchanged; an Int column turns
// "42" into a qlonglong and leaves "4.5" unchanged.
QVariant TargetInsert::convertedFor(const QMetaType& type, const QVariant& value) {
  if (value.isNull() || !type.isValid() || value.metaType() == type) return value;
  const QString text = value.toString().trimmed();
  switch (type.id()) {
  case QMetaType::Bool: {
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber) return number != 0;
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    return value;
  }
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort: {
    if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok ? QVariant(number) : value;
  }
  case QMetaType::Double:
  case QMetaType::Float: {
    if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? 1.0 : 0.0;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? QVariant(number) : value;
  }
  case QMetaType::QDate: {
    const WallClock t = WallClock::of(value);
    return t.isValid() ? QVariant(t.date) : value;
  }
  case QMetaType::QDateTime: {
    // Wall-clock text: a QDateTime would travel with the local zone and shift on a server
    // that keeps another one.
    const WallClock t = WallClock::of(value);
    return t.isValid() ? QVariant(t.text()) : value;
  }
  case QMetaType::QTime: {
    const WallClock t = WallClock::of(value);
    return t.isValid() ? QVariant(t.time) : value;
  }
  default:
    return value;
  }
}
