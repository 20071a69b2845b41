#pragma once

#include "agent/transfer/transferevent.h"
#include "shared/associationformat.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"
#include "shared/readini.h"
#include "store/localrecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class TargetInsert;

// Copies the pending records of the catalogs into the tables of one user database, as one
// association file says. One object per connection, alive for one transfer command, made,
// run and destroyed on the transfer's worker thread, where its connections are opened. It
// reports what happens as data; the windows make the sentences (TransferTexts).
//
// A record leaves the pending set (its range in _InsertRecords.qdt, state "未入库") only once
// its insert has committed in the target, or the target refused it for a reason of its own:
// it is then marked "已入库" (a record sent ahead is noted at once and marked with the rest of
// its range, before the range goes, or when the table ends), and a range is deleted once every
// record in it is. A record inside a range that is already "已入库" (or noted) was copied by a
// transfer that ended before deleting the range (a crash), so it is not copied again. When the target cannot be
// reached, refuses the login, drops the connection or cannot take the table, the records not yet copied stay pending
// for the next transfer.
class TDataControl : public QObject {
  Q_OBJECT
public:
  // associationFile: the connection's file in Datacon (empty when the name is unusable).
  TDataControl(const InstallPaths& install, QString connectionName, const QString& associationFile,
               QObject* parent = nullptr);
  ~TDataControl() override;

  [[nodiscard]] const QString& connectionName() const { return m_connectionName; }
  [[nodiscard]] QList<TReadIni::Relation> relations() const { return m_relations; }

  // Every table of ConnRelation, in file order.
  void TransferAll();
  // The tables fed by one catalog, in file order.
  void TransferCatalog(const QString& catalog);
  // Takes the catalog's pending ranges, marks their records and copies them into the table.
  // Throws TransferFailure when the local store cannot be marked or read.
  void TransferTable(const QString& relationSection, const QString& table, const QString& catalog);

  // Lookups in Catalog.ini: the catalog's store table, and the store column of a catalog field.
  [[nodiscard]] QString CatalogTable(const QString& catalog) const;
  [[nodiscard]] QString CatalogColumn(const QString& catalog, const QString& catalogField) const;

  // The clock of the times reported with failures (tests fix it).
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
  // Asked before each table; true leaves the remaining tables (and their ranges) for later.
  void setStopRequested(std::function<bool()> stop) { m_stopRequested = std::move(stop); }
  // The local tables whose ranges a table of this command has already taken on: a later
  // table fed by the same catalog (of this or another connection) copies nothing, as only
  // the first table fed by a catalog receives its records. Shared by the command's objects.
  void setClaimedTables(std::shared_ptr<QSet<QString>> claimed) { m_claimed = std::move(claimed); }
  // Records per insert statement and target transaction (BatchRows of AcceptAndInsert.ini,
  // which the worker reads once per command; one record per insert until it is set).
  void setBatchRows(int rows) { m_batchRows = std::max(1, rows); }
  [[nodiscard]] int batchRows() const { return m_batchRows; }

Q_SIGNALS:
  // What happens, in order: a table starts and ends, records are selected, inserted or
  // refused, a connection or table cannot be used, ranges stay pending.
  void event(const TransferEvent& event);

private:
  struct CategoryField {
    QString field;
    QString column;
  };
  struct ConstantField {
    QString field;
    QString constant;
  };
  struct ScriptField {
    QString field;
    QList<Association::ScriptRule> rules;
    QStringList columns; // the local column of each rule's catalog field, looked up once per table
  };

  struct Batch {
    QList<qint64> ids;   // every record of the batch
    QList<bool> inRange; // per record: inside a pending range (marked once done)
    QStringList titles;  // per record
    QList<QVariantList> values;
    QList<int> indexes; // per record: its place in the selection, for the progress
  };
  enum class Flow { Go, Stop };
  // The one batch whose insert was sent without waiting for the target's answer.
  struct InFlight {
    Batch batch;
    bool staged = false; // its marks are made, waiting for their commit
  };

  void LoadFixedValues(const QString& table, const QString& catalog);
  // Inserts a batch; on a refusal retries it record by record. Stop: the target cannot be
  // used, *firstLeft is the id of the first record left pending.
  Flow flush(Batch& batch, const QString& catalog, int count, int* inserted, int* failed,
             std::optional<qint64>* firstLeft);
  // What flush() does once the batch's insert has told its outcome; marked: the records in
  // range are marked already when the outcome is final for them.
  Flow settle(Batch& batch, int outcome, bool marked, const QString& catalog, int count, int* inserted, int* failed,
              std::optional<qint64>* firstLeft);
  // Sends a batch and returns at once, where the target can; false when nothing was sent
  // (flush() then takes the batch).
  bool sendAhead(Batch& batch);
  // Waits for the target's answer on a batch sent ahead and ends its notes: committed when the
  // answer is final for its records (*marked), else taken back.
  int awaitInFlight(InFlight& f, bool* marked);
  // Waits for the batch sent ahead and settles it as flush() does.
  Flow complete(const QString& catalog, int count, int* inserted, int* failed, std::optional<qint64>* firstLeft);
  void markDone(const QList<qint64>& ids);
  // Ends the command after the local store failed: the store's server went away, or the store
  // could not be marked or read.
  [[noreturn]] void localFailed() const;
  // Records the target has committed whose mark the store did not take: kept on this machine
  // (kCopiedRecordsFile) until the next transfer of the table marks them before it reads.
  void keepCopied(const QList<qint64>& ids);
  // Marks what keepCopied() kept for the table, then forgets it.
  void markCopied();
  void targetUnusable(const QString& table);
  [[nodiscard]] QString missingColumn() const;
  QVariant scriptValue(const ScriptField& field, const StoredItem& row) const;
  bool conditionHolds(const QVariant& value, LocalRecords::ColumnKind kind, const QString& condition) const;
  [[nodiscard]] bool stopRequested() const { return m_stopRequested && m_stopRequested(); }

  InstallPaths m_install;
  QString m_connectionName;
  QString m_targetConnectionString;
  QString m_localTable;
  QString m_targetTable;
  TReadIni m_associations;
  std::unique_ptr<LocalRecords> m_localQuery;
  std::unique_ptr<TargetInsert> m_targetQuery;
  CatalogFile m_catalogSettings;
  QList<CategoryField> m_categoryFields;
  QList<ConstantField> m_constantFields;
  QList<ScriptField> m_scriptFields;
  QList<TReadIni::Relation> m_relations;
  bool m_errorFlag = false;
  bool m_unusable = false; // the connection failed in this command
  int m_batchRows = 1;
  std::optional<InFlight> m_inFlight;
  std::shared_ptr<QSet<QString>> m_claimed = std::make_shared<QSet<QString>>();
  std::function<QDateTime()> m_clock;
  std::function<bool()> m_stopRequested;
};
