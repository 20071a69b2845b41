#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Moves a store from one database to another: a store file to a PostgreSQL server when a
// team starts sharing it, or back into a file. Every catalog table (ids, states, read marks,
// folders, columns of its own), and the run journal, so the agent goes on where it stopped.
// The counts and title index are made anew on the target. The target must be empty: a server
// database holding no store yet (or only the empty template), or a file that does not exist.
namespace StoreMigration {

// Progress: rows copied of table so far.
using Progress = std::function<void(const QString& table, qint64 rows)>;

struct Report {
  QStringList tables; // copied, catalog tables first, then the journal's
  qint64 rows = 0;    // rows of every copied table
};

// False with *error when it cannot start, refuses the target, or a copy or count differs; a
// target refused is left as it was.
bool migrate(const QString& from, const QString& to, Report* report, QString* error, const Progress& progress = {});

// What a check of a store found wrong, one line each: a table whose kept counts differ from
// its rows, a title index that does not hold exactly its titles. Empty when all is right.
struct CheckReport {
  QStringList tables;   // the catalog tables checked
  QStringList problems; // empty: the store is right
  QString note;         // a remark that is no fault (a server without the title index extension)
};
bool check(const QString& location, CheckReport* report, QString* error);

} // namespace StoreMigration
