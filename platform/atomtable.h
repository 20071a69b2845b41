#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The per-user table of named, counted strings the programs post commands through: the
// SQLite file "atoms.sqlite" in the per-user runtime folder, table
// atoms(name TEXT PRIMARY KEY COLLATE NOCASE, refs INTEGER NOT NULL). Adding a name counts
// it once more, removing it counts it once less and drops the row at 0, so a command posted
// twice is taken twice. Names are compared without regard to the case of ASCII letters.
//
// The file outlives every process, and any program may post into it (a script with sqlite3
// too). Each operation is one statement or one transaction, so the reader, vornctl and the
// agent may touch the table at the same moment; a writer waits for another one up to a
// few seconds.
//
// An object opens its own database connection and belongs to the thread that made it.
class AtomTable {
public:
  // The table in the per-user runtime folder.
  AtomTable();
  // The table in folder, which must exist (tests point this at a temporary folder).
  explicit AtomTable(const QString& folder);
  ~AtomTable();
  AtomTable(const AtomTable&) = delete;
  AtomTable& operator=(const AtomTable&) = delete;

  // False when the folder or the file could not be opened; lastError() says which.
  [[nodiscard]] bool isOpen() const { return m_open; }
  [[nodiscard]] QString filePath() const { return m_filePath; }
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // Counts name once more (adds it with 1 when missing) and returns its new count, or
  // std::nullopt on failure (an empty name, a closed table, a database error).
  std::optional<int> add(const QString& name);
  // Takes one count of name away and drops the row at 0. True when that is done or name was
  // not there; false on failure.
  bool remove(const QString& name);
  // Finds name and takes one count of it away, in one transaction: true when it was there.
  // False when it was not, or on failure (then lastError() is set).
  [[nodiscard]] bool take(const QString& name);
  // Whether name is in the table; false on failure too (then lastError() is set).
  [[nodiscard]] bool contains(const QString& name);
  // The count of name: 0 when it is not there, std::nullopt on failure.
  [[nodiscard]] std::optional<int> refs(const QString& name);
  // The names in the table, oldest first (empty on failure, then lastError() is set).
  [[nodiscard]] QStringList names();

  static constexpr const char* fileName = "atoms.sqlite";

private:
  void open(const QString& folder);
  [[nodiscard]] bool usable(const QString& name);
  [[nodiscard]] std::optional<bool> takeOne(const QString& name);

  QString m_connectionName;
  QString m_filePath;
  QString m_lastError;
  bool m_open = false;
};
