#pragma once

#include "shared/profilefile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A run of record ids of one catalog table, both ends included.
struct IdRange {
  qint64 first = 0;
  qint64 last = 0;
  bool operator==(const IdRange&) const = default;
};

// Datacon/_InsertRecords.qdt: the id ranges of collected records that wait for transfer,
// one section per catalog table, one key "first-last" per collection run.
class PendingRanges {
public:
  explicit PendingRanges(const QString& path);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }

  // Records a run's range. Nothing is written when last is below first (no link taken).
  // False when the file cannot be written; lastError() says why.
  bool append(const QString& table, qint64 first, qint64 last);

  // Reads every key of the table's section and deletes them, so a range serves one
  // transfer only. Returns the keys deleted, in file order; a key that could not be deleted
  // is not returned (it stays for the next transfer, which would otherwise copy its records
  // a second time) and lastError() says why.
  [[nodiscard]] QStringList take(const QString& table);
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // Deletes one key of the table's section: the transfer does so once every record of the
  // range is in the target or failed for a reason of its own. False when the file cannot be
  // written; lastError() says why.
  bool remove(const QString& table, const QString& key);

  // The keys of a section without taking them.
  [[nodiscard]] QStringList keys(const QString& table) const;

  // "10-20" split at the first "-" into two decimal ids; nothing when the key is not that.
  [[nodiscard]] static std::optional<IdRange> parse(const QString& key);

private:
  ProfileFile m_ini;
  QString m_lastError;
};
