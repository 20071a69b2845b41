#include "agent/transfer/targetinsert.h"

#include "platform/connectionstring.h"
#include "store/storeschema.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {
QAtomicInt s_counter;

QString errorText(const QSqlError& e) {
  QString text = e.text().trimmed();
  return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}
} // namespace

TargetInsert::TargetInsert(QString connectionString)
    : m_connectionString(std::move(connectionString)),
      m_connectionName(QStringLiteral("vorn-transfer-target-%1").arg(s_counter.fetchAndAddRelaxed(1))) {}

TargetInsert::~TargetInsert() {
  m_query = QSqlQuery();
  if (m_db.isValid()) m_db.close();
  m_db = QSqlDatabase();
  if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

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
  if (probe.size() == 3) {
    open = probe.front();
    close = probe.back();
  }
  QString n = name;
  n.replace(close, QString(2, close));
  return open + n + close;
}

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

bool TargetInsert::prepare(const QString& table, const QStringList& fields) {
  m_query = QSqlQuery();
  if (!m_db.isValid() || !m_db.isOpen()) {
    m_db = ConnectionString::open(m_connectionString, m_connectionName, &m_error);
    if (!m_db.isValid()) return false;
  }
  m_fieldTypes.clear();
  const QSqlRecord columns = m_db.record(quotedName(m_db.driver(), table, true));
  for (int i = 0; i < columns.count(); ++i)
    m_fieldTypes.insert(columns.fieldName(i).toLower(), columns.field(i).metaType());
  m_query = QSqlQuery(m_db);
  if (!m_query.prepare(statementText(m_db.driver(), table, fields))) {
    m_error = errorText(m_query.lastError());
    return false;
  }
  m_error.clear();
  return true;
}

void TargetInsert::bind(const QString& field, const QVariant& value) {
  const auto type = m_fieldTypes.constFind(field.toLower());
  m_query.bindValue(u':' + parameterName(field), type == m_fieldTypes.constEnd() ? value : convertedFor(*type, value));
}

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
    const QDateTime t = StoreSchema::toDateTime(value);
    return t.isValid() ? QVariant(t.date()) : value;
  }
  case QMetaType::QDateTime: {
    // Wall-clock text: a QDateTime would travel with the local zone and shift on a server
    // that keeps another one.
    const QDateTime t = StoreSchema::toDateTime(value);
    return t.isValid() ? QVariant(StoreSchema::dateTimeText(t)) : value;
  }
  case QMetaType::QTime: {
    const QDateTime t = StoreSchema::toDateTime(value);
    return t.isValid() ? QVariant(t.time()) : value;
  }
  default:
    return value;
  }
}

bool TargetInsert::exec() {
  if (m_query.exec()) return true;
  m_error = errorText(m_query.lastError());
  return false;
}
