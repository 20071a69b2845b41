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
// association file says. One object per connection, alive for one transfer command; it
// runs on the thread of its caller and lets waiting events run after every row.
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

  // The clock of the error-log lines (tests fix it).
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

  // One error-log line: "插入  "<title>"  错误：   <message>" + 11 spaces + date and time.
  [[nodiscard]] static QString errorLine(const QString& title, const QString& message, const QDateTime& when);
  // The system's short date, a blank and its long time.
  [[nodiscard]] static QString logTimestamp(const QDateTime& when);

Q_SIGNALS:
  // The progress window: shown at the start of a table, its lines and bar, hidden at its end.
  void tableStarted(const QString& connection, const QString& table, const QString& catalog);
  void progressMaximum(int maximum);
  void progressChanged(const QString& line1, const QString& line2, int position);
  void tableFinished(const QString& connection, const QString& table, int inserted, int failed, bool errorFlag);
  // A line for the error log.
  void errorLogged(const QString& line);
  // Reading the selected records failed; the text for a message box.
  void readFailed(const QString& message);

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
  void logError(const QString& title, const QString& message);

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
};
