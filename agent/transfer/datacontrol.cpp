#include "agent/transfer/datacontrol.h"
#include "agent/transfer/transferlog.h"

#include "agent/transfer/targetinsert.h"
#include "agent/transfer/transferfailure.h"
#include "shared/pendingranges.h"
#include "store/storeschema.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Association;

namespace {

// Records noted before they are folded while the target works on the next batch: enough to
// share the fold's pages, few enough to fold within the target's time for one record.
constexpr qsizetype kFoldNotes = 32;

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
  m_localQuery = std::make_unique<LocalRecords>(install.storeLocation());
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

QString TDataControl::missingColumn() const {
  // Every column the fields name must be a column of the local table, or no record of the
  // table can be copied: that is the association's fault, not a record's.
  auto known = [this](const QString& column) {
    for (const QString& c : m_localQuery->columns())
      if (c.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  for (const CategoryField& f : m_categoryFields)
    if (f.column.isEmpty() || !known(f.column))
      return QStringLiteral("the field \"%1\" takes a column the local table does not have").arg(f.field);
  for (const ScriptField& f : m_scriptFields)
    for (int r = 0; r < f.rules.size(); ++r)
      if (f.columns[r].isEmpty() || !known(f.columns[r]))
        return QStringLiteral("the catalog field \"%1\" names no column of the local table")
            .arg(f.rules[r].catalogField);
  return {};
}

void TDataControl::targetUnusable(const QString& table) {
  m_errorFlag = true;
  const QString file = QFileInfo(m_associations.fileName()).fileName();
  if (m_targetQuery->connectionLost()) {
    if (m_unusable) return;
    m_unusable = true;
    qCWarning(lcTransfer) << "connection" << m_connectionName << "cannot be used:" << m_targetQuery->error();
    Q_EMIT event(TransferEvent::connectionUnusable(m_connectionName, file, m_targetQuery->error(), m_clock()));
    return;
  }
  Q_EMIT event(TransferEvent::tableUnusable(m_connectionName, file, table, m_targetQuery->error(), m_clock()));
}

void TDataControl::localFailed() const {
  if (m_localQuery->storeLost())
    throw TransferFailure::storeUnreachable(m_localQuery->storeName(), m_localQuery->error());
  throw TransferFailure(m_localQuery->error());
}

void TDataControl::markDone(const QList<qint64>& ids) {
  // A record is marked right after the target committed it: the mark is what keeps a later
  // transfer from copying it again.
  if (m_localQuery->markTransferred(m_localTable, ids)) return;
  keepCopied(ids);
  localFailed();
}

void TDataControl::keepCopied(const QList<qint64>& ids) {
  QList<qint64> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  PendingRanges copied(m_install.datacon(kCopiedRecordsFile));
  for (qsizetype k = 0; k < sorted.size();) {
    qsizetype end = k;
    while (end + 1 < sorted.size() && sorted[end + 1] <= sorted[end] + 1)
      ++end;
    if (!copied.append(m_localTable, sorted[k], sorted[end]))
      qCWarning(lcTransfer) << "records copied but not marked, not kept either:" << copied.lastError();
    k = end + 1;
  }
}

void TDataControl::markCopied() {
  PendingRanges copied(m_install.datacon(kCopiedRecordsFile));
  for (const QString& key : copied.keys(m_localTable)) {
    const auto range = PendingRanges::parse(key);
    if (range && !m_localQuery->mark(m_localTable, range->first, range->last)) localFailed();
    if (!copied.remove(m_localTable, key)) qCWarning(lcTransfer) << "cannot delete" << key << copied.lastError();
  }
}

bool TDataControl::sendAhead(Batch& batch) {
  if (batch.ids.isEmpty() || !m_targetQuery->send(batch.values)) return false;
  // While the target works, the records noted so far are marked, a few at a time, so that
  // no long fold waits at the end of the table. One that fails here is folded later.
  if (m_localQuery->unfoldedNotes() >= kFoldNotes && !m_localQuery->foldNotes(m_localTable))
    qCDebug(lcTransfer) << "the notes wait to be folded:" << m_localQuery->error();
  QList<qint64> ids;
  for (qsizetype k = 0; k < batch.ids.size(); ++k)
    if (batch.inRange[k]) ids << batch.ids[k];
  // The records are noted while the target works, so its answer leaves only the commit of
  // one small write before the next batch goes out; their states are set later, many at once
  // (foldNotes). The next batch is sent only once these notes are committed: a killed transfer
  // leaves at most this batch in the target and still pending.
  const bool staged = !ids.isEmpty() && m_localQuery->stageNote(m_localTable, ids);
  m_inFlight = InFlight{std::exchange(batch, Batch()), staged};
  return true;
}

TDataControl::Flow TDataControl::complete(const QString& catalog, int count, int* inserted, int* failed,
                                          std::optional<qint64>* firstLeft) {
  if (!m_inFlight) return Flow::Go;
  InFlight f = *std::exchange(m_inFlight, std::nullopt);
  bool marked = false;
  const int outcome = awaitInFlight(f, &marked);
  return settle(f.batch, outcome, marked, catalog, count, inserted, failed, firstLeft);
}

int TDataControl::awaitInFlight(InFlight& f, bool* marked) {
  const TargetInsert::Outcome outcome = m_targetQuery->finish();
  // Final for the records: in, or one record refused; a refused batch is tried record by
  // record and marked as it goes.
  const bool final = outcome == TargetInsert::Outcome::Inserted ||
                     (outcome == TargetInsert::Outcome::Refused && f.batch.ids.size() == 1);
  if (f.staged) {
    if (!final) {
      m_localQuery->dropNote();
    } else if (!m_localQuery->commitNote()) {
      QList<qint64> ids;
      for (qsizetype k = 0; k < f.batch.ids.size(); ++k)
        if (f.batch.inRange[k]) ids << f.batch.ids[k];
      keepCopied(ids);
      localFailed();
    }
  }
  *marked = f.staged && final;
  return int(outcome);
}

TDataControl::Flow TDataControl::flush(Batch& batch, const QString& catalog, int count, int* inserted, int* failed,
                                       std::optional<qint64>* firstLeft) {
  if (batch.ids.isEmpty()) return Flow::Go;
  return settle(batch, int(m_targetQuery->insert(batch.values)), false, catalog, count, inserted, failed, firstLeft);
}

TDataControl::Flow TDataControl::settle(Batch& batch, int outcomeValue, bool marked, const QString& catalog, int count,
                                        int* inserted, int* failed, std::optional<qint64>* firstLeft) {
  const auto outcome = TargetInsert::Outcome(outcomeValue);
  auto inRangeIds = [&](qsizetype from, qsizetype n) {
    QList<qint64> ids;
    if (marked) return ids;
    for (qsizetype k = from; k < from + n; ++k)
      if (batch.inRange[k]) ids << batch.ids[k];
    return ids;
  };
  if (outcome == TargetInsert::Outcome::Inserted) {
    markDone(inRangeIds(0, batch.ids.size()));
    for (qsizetype k = 0; k < batch.ids.size(); ++k) {
      ++*inserted;
      Q_EMIT event(TransferEvent::rowInserted(catalog, batch.indexes[k], count));
    }
    batch = Batch();
    return Flow::Go;
  }
  if (outcome == TargetInsert::Outcome::Unusable) {
    *firstLeft = batch.ids.first();
    batch = Batch();
    return Flow::Stop;
  }
  // Refused: record by record, so a bad record fails alone and is logged alone.
  for (qsizetype k = 0; k < batch.ids.size(); ++k) {
    const TargetInsert::Outcome one =
        batch.ids.size() == 1 ? outcome : m_targetQuery->insert(QList<QVariantList>{batch.values[k]});
    if (one == TargetInsert::Outcome::Unusable) {
      *firstLeft = batch.ids[k];
      batch = Batch();
      return Flow::Stop;
    }
    markDone(inRangeIds(k, 1));
    if (one == TargetInsert::Outcome::Inserted) {
      ++*inserted;
      Q_EMIT event(TransferEvent::rowInserted(catalog, batch.indexes[k], count));
    } else {
      ++*failed;
      m_errorFlag = true;
      Q_EMIT event(TransferEvent::rowFailed(batch.titles[k], m_targetQuery->error(), m_clock()));
    }
  }
  batch = Batch();
  return Flow::Go;
}

void TDataControl::TransferTable(const QString& relationSection, const QString& table, const QString& catalog) {
  m_errorFlag = false;
  Q_EMIT event(TransferEvent::tableStarted(m_connectionName, table, catalog));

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
    Q_EMIT event(TransferEvent::tableWithoutFields(table, m_clock()));
    Q_EMIT event(TransferEvent::tableFinished(m_connectionName, table, 0, 0, true));
    return;
  }

  PendingRanges pending(m_install.datacon(kPendingRangesFile));
  // Only the first table fed by a catalog receives its records in one command.
  const QString claim = m_localTable.toLower();
  // Transfers sharing a store's server may run at once: a table's ranges are read only once
  // this one holds them, so a range another has copied is gone by then, and ranges another
  // is copying are left to it. The hold ends with this table.
  struct RangesHeld {
    LocalRecords* records = nullptr;
    QString table;
    ~RangesHeld() {
      if (records) records->releaseTable(table);
    }
  } held;
  QStringList keys;
  if (!m_claimed->contains(claim)) {
    switch (m_localQuery->takeTable(m_localTable)) {
    case LocalRecords::Claim::Taken:
      held.records = m_localQuery.get();
      held.table = m_localTable;
      keys = pending.keys(m_localTable);
      break;
    case LocalRecords::Claim::HeldElsewhere:
      qCInfo(lcTransfer).noquote() << m_localTable
                                   << QStringLiteral(": its ranges are being copied by another transfer");
      break;
    case LocalRecords::Claim::Failed:
      // Reading the records meets the same failure and says so.
      keys = pending.keys(m_localTable);
      break;
    }
  }
  if (keys.isEmpty()) {
    Q_EMIT event(TransferEvent::tableFinished(m_connectionName, table, 0, 0, m_errorFlag));
    return;
  }
  m_claimed->insert(claim);

  // Every key is read before anything changes: a key that is not a range ends the command
  // with the store and the target as they were. That key names no record, so it is deleted
  // and the next transfer takes the ranges that wait.
  QList<IdRange> ranges;
  for (const QString& key : keys) {
    const auto range = PendingRanges::parse(key);
    if (!range) {
      if (!pending.remove(m_localTable, key)) qCWarning(lcTransfer) << "cannot delete" << key << pending.lastError();
      throw TransferFailure(
          QStringLiteral("The pending range \"%1\" of %2 is not two record ids").arg(key, m_localTable));
    }
    ranges << *range;
  }
  // The span reaches from the lowest to the highest id, so every record of a range is copied
  // even when a later run's range lies below an earlier one.
  IdRange span = ranges.first();
  for (const IdRange& r : ranges)
    span = IdRange{std::min(span.first, r.first), std::max(span.last, r.last)};
  auto inAnyRange = [&](qint64 id) {
    for (const IdRange& r : ranges)
      if (id >= r.first && id <= r.last) return true;
    return false;
  };
  QList<bool> done(ranges.size(), false);
  // The records noted as done are marked before a range goes, so that a range leaves the
  // pending set only with every record in it shown as transferred.
  auto foldNotes = [&] {
    if (!m_localQuery->foldNotes(m_localTable)) localFailed();
  };
  // Deletes the key of every range wholly below id (all its records done).
  auto release = [&](qint64 below) {
    bool folded = false;
    for (qsizetype r = 0; r < ranges.size(); ++r) {
      if (done[r] || ranges[r].last >= below) continue;
      if (!std::exchange(folded, true)) foldNotes();
      done[r] = true;
      if (!pending.remove(m_localTable, keys[r])) {
        m_errorFlag = true;
        Q_EMIT event(TransferEvent::rangesKept(pending.fileName(), m_localTable, pending.lastError(), m_clock()));
      }
    }
  };
  // Whether a range not yet deleted lies wholly below id.
  auto releasable = [&](qint64 below) {
    for (qsizetype r = 0; r < ranges.size(); ++r)
      if (!done[r] && ranges[r].last < below) return true;
    return false;
  };
  auto finish = [&](int inserted, int failed) {
    int left = 0;
    for (qsizetype r = 0; r < ranges.size(); ++r) {
      if (done[r]) continue;
      const int n = m_localQuery->countCollected(m_localTable, ranges[r].first, ranges[r].last);
      if (n > 0) left += n;
    }
    Q_EMIT event(TransferEvent::tableLeftPending(m_connectionName, table, left));
    Q_EMIT event(TransferEvent::tableFinished(m_connectionName, table, inserted, failed, m_errorFlag));
  };

  int inserted = 0;
  int failed = 0;
  int count = 0;
  try {
    if (m_unusable) {
      // The connection failed for an earlier table of this command; its line is written.
      m_errorFlag = true;
      finish(0, 0);
      return;
    }
    if (!m_targetQuery->prepare(table, fields)) {
      targetUnusable(table);
      finish(0, 0);
      return;
    }

    // What an earlier transfer copied while the store could not be told is marked first, so
    // it is not copied again.
    markCopied();
    count = m_localQuery->select(m_localTable, span.first, span.last);
    if (count < 0) localFailed();
    if (const QString missing = missingColumn(); !missing.isEmpty()) {
      m_errorFlag = true;
      Q_EMIT event(TransferEvent::tableUnusable(m_connectionName, QFileInfo(m_associations.fileName()).fileName(),
                                                table, missing, m_clock()));
      m_localQuery->close();
      finish(0, 0);
      return;
    }
    Q_EMIT event(TransferEvent::rowsSelected(count));

    // Records per statement: within what every database takes as parameters of one statement.
    const int perBatch = std::max(1, std::min(m_batchRows, 30000 / int(fields.size())));
    Batch batch;
    std::optional<qint64> firstLeft;
    int i = 0;
    bool stopped = false;
    qint64 lastRead = span.first - 1;
    while (m_localQuery->next()) {
      const StoredItem& row = m_localQuery->item();
      lastRead = row.id;
      const bool inRange = inAnyRange(row.id);
      if (inRange && row.state == RecordState::Transferred) {
        // Copied by a transfer that ended before it could delete the range.
        ++i;
        continue;
      }
      QVariantList values;
      for (const CategoryField& f : m_categoryFields)
        values << *row.value(f.column);
      for (const ConstantField& f : m_constantFields)
        values << text(f.constant);
      for (const ScriptField& f : m_scriptFields)
        values << scriptValue(f, row);
      batch.ids << row.id;
      batch.inRange << inRange;
      batch.titles << row.title;
      batch.values << values;
      batch.indexes << i;
      ++i;
      if (batch.ids.size() < perBatch) continue;
      if (m_inFlight) {
        // This batch was read and made ready while the target took the one before.
        const qint64 through = m_inFlight->batch.ids.last();
        InFlight before = *std::exchange(m_inFlight, std::nullopt);
        bool marked = false;
        const int outcome = awaitInFlight(before, &marked);
        if (outcome == int(TargetInsert::Outcome::Inserted) && marked && !releasable(through + 1)) {
          // The batch before is in and noted, and no range ends with it: this one goes out
          // first, and the batch before is told while the target works.
          const bool sent = sendAhead(batch);
          settle(before.batch, outcome, true, catalog, count, &inserted, &failed, &firstLeft);
          if (sent) continue;
        } else {
          if (settle(before.batch, outcome, marked, catalog, count, &inserted, &failed, &firstLeft) == Flow::Stop) {
            stopped = true;
            break;
          }
          release(through + 1);
          if (sendAhead(batch)) continue;
        }
      } else if (sendAhead(batch)) {
        continue;
      }
      const qint64 through = batch.ids.last();
      if (flush(batch, catalog, count, &inserted, &failed, &firstLeft) == Flow::Stop) {
        stopped = true;
        break;
      }
      release(through + 1);
    }
    if (!stopped && complete(catalog, count, &inserted, &failed, &firstLeft) == Flow::Stop) stopped = true;
    if (!stopped) {
      // After a read failure only the records read so far are done; the ranges wait for the rest.
      const bool readBroke = !m_localQuery->readError().isEmpty();
      if (flush(batch, catalog, count, &inserted, &failed, &firstLeft) == Flow::Go)
        release(readBroke ? lastRead + 1 : span.last + 1);
      else
        stopped = true;
      // A store that went away says so once, as the command ends, not as a failed read.
      if (readBroke && m_localQuery->storeLost()) localFailed();
      if (readBroke) Q_EMIT event(TransferEvent::readFailed(m_localQuery->readError()));
    }
    if (stopped) {
      targetUnusable(table);
      if (firstLeft) release(*firstLeft);
    }
    // The records done in ranges that stay pending show so too.
    foldNotes();
    m_localQuery->close();
  } catch (const TransferFailure&) {
    // The batch under way is settled first, so its marks are not lost with the command; what
    // cannot be folded now is folded by the next transfer of the table before it reads.
    try {
      if (m_inFlight) {
        std::optional<qint64> left;
        complete(catalog, count, &inserted, &failed, &left);
      }
      m_localQuery->foldNotes(m_localTable);
    } catch (const TransferFailure&) {
    }
    m_localQuery->close();
    Q_EMIT event(TransferEvent::tableFinished(m_connectionName, table, inserted, failed, m_errorFlag));
    throw;
  }
  finish(inserted, failed);
}
