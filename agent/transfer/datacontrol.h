#pragma once

#include "shared/associationformat.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"
#include "shared/readini.h"
#include "store/localrecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TargetInsert;

// Copies the pending records of the catalogs into the tables of one user database, as one
// association file says. One object per connection, alive for one transfer command, made,
// run and destroyed on the transfer's worker thread, where its connections are opened. It
// reports what happens as data; the windows make the sentences (TransferTexts).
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

Q_SIGNALS:
  // A table begins: the progress window is shown.
  void tableStarted(const QString& connection, const QString& table, const QString& catalog);
  // The records selected for the table: the bar's maximum.
  void rowsSelected(int count);
  // The record at index (from 0) of count was inserted.
  void rowInserted(const QString& catalog, int index, int count);
  // The record with this title was not inserted, for reason.
  void rowFailed(const QString& title, const QString& reason, const QDateTime& when);
  // The table has no field associated: nothing was inserted, its ranges wait.
  void tableWithoutFields(const QString& table, const QDateTime& when);
  // The pending ranges of the local table could not be deleted from file.
  void rangesKept(const QString& file, const QString& localTable, const QString& reason, const QDateTime& when);
  // Moving through the selected records failed.
  void readFailed(const QString& reason);
  // The table ended: the progress window is hidden, and the error log shown when errorFlag.
  void tableFinished(const QString& connection, const QString& table, int inserted, int failed, bool errorFlag);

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

  void LoadFixedValues(const QString& table, const QString& catalog);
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
  std::function<QDateTime()> m_clock;
  std::function<bool()> m_stopRequested;
};
