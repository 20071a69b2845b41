#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Moves a store from one database to another: a store file to a PostgreSQL server when a
// team starts sharing it, or back into a file. Every catalog table (ids, states, read marks,
// folders, columns of its own), and the run journal, so the agent goes on where it stopped.
// The counts and title index are made anew on the target. The target must be empty: a server
// database holding no store yet (or only the empty template), or a file that does not exist.
// A new file is written under the target's name with ".moving" added and renamed at the end.
namespace StoreMigration {

// Progress: rows copied of table so far; once every row is copied, an empty table and the
// rows of every table while the new store's counts and title index are made.
using Progress = std::function<void(const QString& table, qint64 rows)>;

struct Report {
  QStringList tables; // copied, catalog tables first, then the journal's
  qint64 rows = 0;    // rows of every copied table
};

// Rows read from the source at a time.
constexpr int kBatchRows = 1000;

// False with *error when it cannot start, refuses the target, or a copy or count differs. The
// move is whole or nothing: a target refused, or a move that fails or is killed anywhere,
// leaves the target as it was (no file under the target's name, the server database without
// the moved tables), so the move can simply be run again.
bool migrate(const QString& from, const QString& to, Report* report, QString* error, const Progress& progress = {},
             int batchRows = kBatchRows);

// What a check of a store found wrong, one line each: a table whose kept counts differ from
// its rows, a title index that does not hold exactly its titles. Empty when all is right.
struct CheckReport {
  QStringList tables;   // the catalog tables checked
  QStringList problems; // empty: the store is right
  QString note;         // a remark that is no fault (a server without the title index extension)
};
bool check(const QString& location, CheckReport* report, QString* error);

} // namespace StoreMigration
