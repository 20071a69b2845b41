#include "platform/platformlog.h"
#include "platform/sqldialect.h"

#include <QAtomicInt>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTime>

#include <libpq-fe.h>

#include <utility>

namespace {

// The connection Qt's driver holds, or null.
PGconn* connectionOf(const QSqlDatabase& db) {
  if (!db.isValid() || !db.isOpen()) return nullptr;
  const QVariant handle = db.driver()->handle();
  // The driver names the type by its struct: "pg_conn*".
  if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
    return nullptr;
  return *static_cast<PGconn* const*>(handle.constData());
}

// What the server says outside an answer (a notice, or the end of the session when it shuts
// down) goes to the log, not to stderr where the client library would print it: the programs
// say themselves, once, that a server went away.
void logNotice(void*, const char* message) {
  qCDebug(lcSqlDriver).noquote() << QString::fromUtf8(message).trimmed();
}

// Whether the driver would send the value as NULL.
bool sentAsNull(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.metaType().id()) {
  case QMetaType::QString:
    return v.toString().isNull();
  case QMetaType::QDate:
    return !v.toDate().isValid();
  case QMetaType::QTime:
    return !v.toTime().isValid();
  default:
    return false;
  }
}

void appendEscaped(QByteArray& line, const QByteArray& utf8) {
  const char* p = utf8.constData();
  const char* const end = p + utf8.size();
  const char* run = p;
  for (; p < end; ++p) {
    const char* escaped = nullptr;
    switch (*p) {
    case '\\':
      escaped = "\\\\";
      break;
    case '\t':
      escaped = "\\t";
      break;
    case '\n':
      escaped = "\\n";
      break;
    case '\r':
      escaped = "\\r";
      break;
    default:
      continue;
    }
    line.append(run, p - run);
    line.append(escaped);
    run = p + 1;
  }
  line.append(run, end - run);
}

// A value as the text the driver's insert would give the column's input function: texts as
// they are, yes/no, whole numbers, ISO dates, times to the millisecond; *null when the
// driver would send NULL. False for any other kind (a number with a fraction reaches the
// server as a numeric constant, which the insert converts by rules of its own): such a
// record takes the driver's own statement.
bool textOf(const QVariant& v, QByteArray* text, bool* null) {
  *null = sentAsNull(v);
  text->clear();
  if (*null) return true;
  switch (v.metaType().id()) {
  case QMetaType::QString:
    *text = v.toString().toUtf8();
    return true;
  case QMetaType::Bool:
    *text = v.toBool() ? "true" : "false";
    return true;
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
    *text = v.toString().toLatin1();
    return true;
  case QMetaType::QDate: {
    const QDate d = v.toDate();
    if (d.year() < 1 || d.year() > 9999) return false;
    *text = d.toString(Qt::ISODate).toLatin1();
    return true;
  }
  case QMetaType::QTime:
    *text = v.toTime().toString(u"hh:mm:ss.zzz").toLatin1();
    return true;
  default:
    return false;
  }
}

void appendCopyValue(QByteArray& line, const QByteArray& text, bool null) {
  if (null)
    line += "\\N";
  else
    appendEscaped(line, text);
}

QSqlError copyError(const char* message, const PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return QSqlError(QStringLiteral("Unable to copy rows"), QString::fromUtf8(message).trimmed(),
                   QSqlError::StatementError, state ? QString::fromLatin1(state) : QString());
}

// The records in COPY's text form; false when a value has no form there.
bool copyText(const QList<QVariantList>& records, QByteArray* data) {
  data->clear();
  QByteArray text;
  for (const QVariantList& record : records) {
    for (qsizetype f = 0; f < record.size(); ++f) {
      if (f > 0) *data += '\t';
      bool null = false;
      if (!textOf(record[f], &text, &null)) return false;
      appendCopyValue(*data, text, null);
    }
    *data += '\n';
  }
  return true;
}

// Starts the copy and hands the server all of its rows; the server's verdict is read by
// copyFinished(). False when the server would not start it or the rows could not be sent.
bool startCopy(PGconn* conn, const QByteArray& statement, const QByteArray& data, QSqlError* error) {
  PGresult* started = PQexec(conn, statement.constData());
  if (PQresultStatus(started) != PGRES_COPY_IN) {
    *error = copyError(started ? PQresultErrorMessage(started) : PQerrorMessage(conn), started);
    PQclear(started);
    // Whatever else the server says ends the command.
    while (PGresult* rest = PQgetResult(conn))
      PQclear(rest);
    return false;
  }
  PQclear(started);
  const bool sent = PQputCopyData(conn, data.constData(), int(data.size())) == 1;
  if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") == 1 && sent) return true;
  *error = copyError(PQerrorMessage(conn), nullptr);
  while (PGresult* rest = PQgetResult(conn))
    PQclear(rest);
  return false;
}

// The server's verdict on a copy it received whole, then nothing: the connection is ready
// for the next statement.
bool copyFinished(PGconn* conn, QSqlError* error) {
  bool ok = true;
  while (PGresult* result = PQgetResult(conn)) {
    if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
      *error = copyError(PQresultErrorMessage(result), result);
      ok = false;
    }
    PQclear(result);
  }
  return ok;
}

// The records go out without waiting for the answer: a statement of its own,
// prepared once on the driver's connection, whose parameters take the columns' types as the
// driver's prepared insert does.
class PostgresRowSender final : public SqlDialect::RowSender {
public:
  PostgresRowSender(PGconn* conn, QByteArray name, QByteArray copyStatement)
      : m_conn(conn), m_name(std::move(name)), m_copyStatement(std::move(copyStatement)) {}
  ~PostgresRowSender() override {
    drain();
    PQclear(PQexec(m_conn, ("deallocate " + m_name).constData()));
  }

  bool send(const QList<QVariantList>& records) override {
    if (m_waiting != Waiting::Nothing || records.isEmpty()) return false;
    if (records.size() > 1) {
      if (!copyText(records, &m_data)) return false;
      m_copyError = QSqlError();
      m_waiting = startCopy(m_conn, m_copyStatement, m_data, &m_copyError) ? Waiting::Copy : Waiting::RefusedCopy;
      return true;
    }
    const QVariantList& values = records.first();
    m_texts.resize(values.size());
    m_pointers.resize(values.size());
    for (qsizetype f = 0; f < values.size(); ++f) {
      bool null = false;
      if (!textOf(values[f], &m_texts[f], &null)) return false;
      m_pointers[f] = null ? nullptr : m_texts[f].constData();
    }
    if (PQsendQueryPrepared(m_conn, m_name.constData(), int(values.size()), m_pointers.constData(), nullptr, nullptr,
                            0) != 1)
      return false;
    m_waiting = Waiting::Insert;
    return true;
  }

  bool inserted(QSqlError* error) override {
    const Waiting waiting = std::exchange(m_waiting, Waiting::Nothing);
    switch (waiting) {
    case Waiting::Nothing:
      return false;
    case Waiting::RefusedCopy:
      *error = m_copyError;
      return false;
    case Waiting::Copy:
      return copyFinished(m_conn, error);
    case Waiting::Insert:
      break;
    }
    bool ok = false;
    bool first = true;
    while (PGresult* result = PQgetResult(m_conn)) {
      if (first) {
        ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) *error = copyError(PQresultErrorMessage(result), result);
      }
      first = false;
      PQclear(result);
    }
    return ok;
  }

private:
  enum class Waiting { Nothing, Insert, Copy, RefusedCopy };

  void drain() {
    if (std::exchange(m_waiting, Waiting::Nothing) == Waiting::Nothing) return;
    while (PGresult* result = PQgetResult(m_conn))
      PQclear(result);
  }

  PGconn* m_conn;
  QByteArray m_name;
  QByteArray m_copyStatement;
  QList<QByteArray> m_texts;
  QList<const char*> m_pointers;
  QByteArray m_data;
  QSqlError m_copyError;
  Waiting m_waiting = Waiting::Nothing;
};

class PostgresDialect final : public SqlDialect {
public:
  QString driverName() const override { return QStringLiteral("QPSQL"); }
  QString label() const override { return QStringLiteral("PostgreSQL"); }
  QStringList providerNames() const override {
    return {QStringLiteral("postgresql"), QStringLiteral("postgres"), QStringLiteral("qpsql"), QStringLiteral("pgsql")};
  }

  QString connectTimeoutOption(int seconds) const override { return QStringLiteral("connect_timeout=%1").arg(seconds); }

  void prepareOpened(QSqlDatabase& db, bool) const override {
    if (PGconn* conn = connectionOf(db)) PQsetNoticeProcessor(conn, logNotice, nullptr);
  }

  bool refusesTheRecord(const QSqlError& error) const override {
    // SQLSTATE classes of the data: 22 data exception, 23 integrity constraint, P0 raised by
    // a trigger of the user's database, 44 check option. Every other class (connection,
    // resources, rights and schema, locks and deadlocks, server shutdown) is the database's.
    const QString code = error.nativeErrorCode().trimmed();
    if (code.size() != 5) return false;
    const QString cls = code.left(2);
    return cls == u"22" || cls == u"23" || cls == u"P0" || cls == u"44";
  }

  bool copiesInto(const QSqlDatabase& db, const QString& table) const override {
    if (!connectionOf(db)) return false;
    // COPY fires the table's triggers and checks but not its rules, and takes no view.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select c.relkind in ('r', 'p') and not c.relhasrules from pg_class c "
                             "where c.oid = to_regclass(?)"));
    q.addBindValue(table);
    return q.exec() && q.next() && q.value(0).toBool();
  }

  CopyResult copyRows(const QSqlDatabase& db, const QString& table, const QStringList& fields,
                      const QList<QVariantList>& records, QSqlError* error) const override {
    PGconn* conn = connectionOf(db);
    if (!conn || qstrcmp(pg_encoding_to_char(PQclientEncoding(conn)), "UTF8") != 0) return CopyResult::NotTaken;
    QByteArray data;
    if (!copyText(records, &data)) return CopyResult::NotTaken;
    const QByteArray statement = QStringLiteral("copy %1(%2) from stdin").arg(table, fields.join(u',')).toUtf8();
    if (!startCopy(conn, statement, data, error) || !copyFinished(conn, error)) return CopyResult::Failed;
    return CopyResult::Copied;
  }

  std::unique_ptr<RowSender> rowSender(const QSqlDatabase& db, const QString& table,
                                       const QStringList& fields) const override {
    PGconn* conn = connectionOf(db);
    if (!conn || fields.isEmpty() || qstrcmp(pg_encoding_to_char(PQclientEncoding(conn)), "UTF8") != 0) return nullptr;
    static QAtomicInt counter;
    const QByteArray name = "vorn_row_" + QByteArray::number(counter.fetchAndAddRelaxed(1));
    QString values;
    for (int i = 1; i <= fields.size(); ++i)
      values += (i == 1 ? QStringLiteral("$%1") : QStringLiteral(",$%1")).arg(i);
    const QByteArray statement =
        QStringLiteral("insert into %1(%2) values(%3)").arg(table, fields.join(u','), values).toUtf8();
    PGresult* prepared = PQprepare(conn, name.constData(), statement.constData(), int(fields.size()), nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (!ok) return nullptr;
    return std::make_unique<PostgresRowSender>(
        conn, name, QStringLiteral("copy %1(%2) from stdin").arg(table, fields.join(u',')).toUtf8());
  }

  // The driver reports the type's oid as the field's type id.
  std::optional<FieldKind> fieldKind(const QSqlField& field) const override {
    // A serial column reports no auto value of its own; its default draws from a sequence.
    const bool serial = field.isAutoValue() || field.defaultValue().toString().startsWith(u"nextval(");
    switch (field.typeID()) {
    case 21:
      return FieldKind::Smallint; // int2
    case 23:
      return serial ? FieldKind::AutoInc : FieldKind::Integer; // int4
    case 20:
      return serial ? FieldKind::AutoInc : FieldKind::Largeint; // int8
    case 25:
      return FieldKind::Memo; // text
    case 1042:                // char(n)
    case 1043:
      return FieldKind::Text; // varchar(n)
    case 790:
      return FieldKind::Currency; // money
    case 1082:
      return FieldKind::Date;
    case 1083:
      return FieldKind::Time;
    case 1114:
    case 1184:
      return FieldKind::DateTime;
    case 17:
      return FieldKind::Blob; // bytea
    default:
      return FieldKind::Other;
    }
  }
};

} // namespace

const SqlDialect& postgresDialect() {
  static const PostgresDialect dialect;
  return dialect;
}
