#include "agent/transfer/datacontrol.h"
#include "agent/transfer/transferlog.h"

#include "agent/transfer/targetinsert.h"
#include "agent/transfer/transferfailure.h"
#include "shared/pendingranges.h"
#include "store/storeschema.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Association;

namespace {

// A bound empty text must stay text: a null QString binds as NULL.
QString text(const QString& s) {
  return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

TDataControl::TDataControl(const InstallPaths& install, QString connectionName, const QString& associationFile,
                           QObject* parent)
    : QObject(parent), m_install(install), m_connectionName(std::move(connectionName)), m_associations(associationFile),
      m_catalogSettings(install), m_clock([] { return QDateTime::currentDateTime(); }) {
  if (!associationFile.isEmpty()) {
    m_targetConnectionString = m_associations.connectionString();
    m_relations = m_associations.relations();
  }
  m_localQuery = std::make_unique<LocalRecords>(install.store());
  m_targetQuery = std::make_unique<TargetInsert>(m_targetConnectionString);
}

TDataControl::~TDataControl() = default;

QString TDataControl::CatalogTable(const QString& catalog) const {
  return m_catalogSettings.catalogTable(catalog);
}

QString TDataControl::CatalogColumn(const QString& catalog, const QString& catalogField) const {
  return m_catalogSettings.fieldColumn(catalog, catalogField);
}

void TDataControl::TransferAll() {
  for (const TReadIni::Relation& r : m_relations) {
    if (stopRequested()) return;
    TransferTable(r.section, r.table, r.catalog);
  }
}

void TDataControl::TransferCatalog(const QString& catalog) {
  for (const TReadIni::Relation& r : m_relations) {
    if (r.catalog != catalog) continue;
    if (stopRequested()) return;
    TransferTable(r.section, r.table, r.catalog);
  }
}

void TDataControl::LoadFixedValues(const QString& table, const QString& catalog) {
  m_constantFields.clear();
  m_scriptFields.clear();
  for (const TReadIni::FixedField& f : m_associations.fixedFields(table)) {
    if (f.value.kind == FixedValue::Constant) {
      m_constantFields.append({f.field, f.value.constant});
      continue;
    }
    // A rule names no catalog: its field is looked up in the catalog that feeds the table.
    QStringList columns;
    for (const ScriptRule& rule : f.rules)
      columns << CatalogColumn(catalog, rule.catalogField);
    m_scriptFields.append({f.field, f.rules, columns});
  }
}

bool TDataControl::conditionHolds(const QVariant& value, LocalRecords::ColumnKind kind,
                                  const QString& condition) const {
  if (value.isNull()) return false;
  using K = LocalRecords::ColumnKind;
  switch (kind) {
  case K::Text:
    return value.toString() == condition;
  case K::Number: {
    bool okValue = false;
    bool okCondition = false;
    const double v = value.toDouble(&okValue);
    const double c = condition.trimmed().toDouble(&okCondition);
    return okValue && okCondition && v == c;
  }
  case K::Boolean: {
    const QString c = condition.trimmed().toLower();
    bool ok = false;
    bool wanted = false;
    if (c == u"true" || c == u"false") {
      wanted = c == u"true";
    } else {
      wanted = c.toDouble(&ok) != 0;
      if (!ok) return false;
    }
    return value.toBool() == wanted;
  }
  case K::Date: {
    const QDate v = StoreSchema::toDate(value);
    const QDate c = StoreSchema::toDate(condition);
    return v.isValid() && c.isValid() && v == c;
  }
  case K::DateTime: {
    const QDateTime v = StoreSchema::toDateTime(value);
    const QDateTime c = StoreSchema::toDateTime(condition);
    return v.isValid() && c.isValid() && v == c;
  }
  }
  return false;
}

QVariant TDataControl::scriptValue(const ScriptField& field, const StoredItem& row) const {
  // Every rule is tested; a later match replaces an earlier one. No match leaves the field NULL.
  QVariant result;
  for (int r = 0; r < field.rules.size(); ++r) {
    const ScriptRule& rule = field.rules[r];
    const QString& column = field.columns[r];
    const std::optional<QVariant> value = column.isEmpty() ? std::nullopt : row.value(column);
    if (!value)
      throw TransferFailure(
          QStringLiteral("the catalog field \"%1\" names no column of the local table").arg(rule.catalogField));
    if (conditionHolds(*value, m_localQuery->kindOf(column), rule.condition)) result = text(rule.assigned);
  }
  return result;
}

void TDataControl::TransferTable(const QString& relationSection, const QString& table, const QString& catalog) {
  m_errorFlag = false;
  Q_EMIT tableStarted(m_connectionName, table, catalog);

  m_targetTable = table;
  m_localTable = CatalogTable(catalog);

  m_categoryFields.clear();
  for (const auto& [field, catalogField] : m_associations.categoryFields(relationSection))
    m_categoryFields.append({field, CatalogColumn(catalog, catalogField)});
  LoadFixedValues(table, catalog);

  QStringList fields;
  for (const CategoryField& f : m_categoryFields)
    fields << f.field;
  for (const ConstantField& f : m_constantFields)
    fields << f.field;
  for (const ScriptField& f : m_scriptFields)
    fields << f.field;
  if (fields.isEmpty()) {
    // Nothing to insert: the ranges stay pending until the table has fields.
    m_errorFlag = true;
    Q_EMIT tableWithoutFields(table, m_clock());
    Q_EMIT tableFinished(m_connectionName, table, 0, 0, true);
    return;
  }

  // The ranges are deleted before anything is copied, so a range serves one transfer only.
  PendingRanges pending(m_install.datacon(kPendingRangesFile));
  const QStringList keys = pending.take(m_localTable);
  if (!pending.lastError().isEmpty()) {
    m_errorFlag = true;
    Q_EMIT rangesKept(pending.fileName(), m_localTable, pending.lastError(), m_clock());
  }
  if (keys.isEmpty()) {
    Q_EMIT tableFinished(m_connectionName, table, 0, 0, m_errorFlag);
    return;
  }

  int inserted = 0;
  int failed = 0;
  try {
    std::optional<IdRange> span;
    for (const QString& key : keys) {
      const auto range = PendingRanges::parse(key);
      if (!range)
        throw TransferFailure(
            QStringLiteral("The pending range \"%1\" of %2 is not two record ids").arg(key, m_localTable));
      if (!m_localQuery->mark(m_localTable, range->first, range->last)) throw TransferFailure(m_localQuery->error());
      // The span reaches from the lowest to the highest marked id, so every marked record is
      // copied even when a later run's range lies below an earlier one.
      if (!span)
        span = *range;
      else
        span = IdRange{std::min(span->first, range->first), std::max(span->last, range->last)};
    }

    const int count = m_localQuery->select(m_localTable, span->first, span->last);
    if (count < 0) throw TransferFailure(m_localQuery->error());
    Q_EMIT rowsSelected(count);

    const bool prepared = m_targetQuery->prepare(table, fields);
    if (!prepared) qCWarning(lcTransfer) << "insert into" << table << "not prepared:" << m_targetQuery->error();
    int i = 0;
    while (m_localQuery->next()) {
      const StoredItem& row = m_localQuery->item();
      const QString title = row.title;
      try {
        if (!prepared) throw TransferFailure(m_targetQuery->error());
        for (const CategoryField& f : m_categoryFields) {
          const std::optional<QVariant> value = f.column.isEmpty() ? std::nullopt : row.value(f.column);
          if (!value)
            throw TransferFailure(
                QStringLiteral("the field \"%1\" takes a column the local table does not have").arg(f.field));
          m_targetQuery->bind(f.field, *value);
        }
        for (const ConstantField& f : m_constantFields)
          m_targetQuery->bind(f.field, text(f.constant));
        for (const ScriptField& f : m_scriptFields)
          m_targetQuery->bind(f.field, scriptValue(f, row));
        if (!m_targetQuery->exec()) throw TransferFailure(m_targetQuery->error());
        ++inserted;
        Q_EMIT rowInserted(catalog, i, count);
      } catch (const TransferFailure& failure) {
        ++failed;
        m_errorFlag = true;
        Q_EMIT rowFailed(title, failure.message(), m_clock());
      }
      ++i;
    }
    if (!m_localQuery->readError().isEmpty()) Q_EMIT readFailed(m_localQuery->readError());
    m_localQuery->close();
  } catch (const TransferFailure&) {
    m_localQuery->close();
    Q_EMIT tableFinished(m_connectionName, table, inserted, failed, m_errorFlag);
    throw;
  }
  Q_EMIT tableFinished(m_connectionName, table, inserted, failed, m_errorFlag);
}
