#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The upkeep of a store on a server: the same kept counts as a file's (the table vorn_counts,
// kept by triggers in PL/pgSQL), the title index (a trigram GIN index of pg_trgm) and the
// sort indexes, which every catalog table has from its template. The server does not make
// a writer wait for the whole database, so each table's counts are built in one transaction
// that holds off only that table's writers, and the title index is built beside the writers.
namespace ServerUpkeep {

// The table of one row in which a store on a server says which version of the store made it.
inline const QString kVersionTable = QStringLiteral("vorn_store_version");

[[nodiscard]] bool keepsCounts(const QSqlDatabase& db, const QString& table);
// Whether the title index can be made: pg_trgm is installed in the database, or may be.
[[nodiscard]] bool titleIndexPossible(const QSqlDatabase& db);
// What the user is told when the title search must read every row: empty when it need not.
[[nodiscard]] QString titleSearchNote(const QSqlDatabase& db);

// The builds the tables still need (one transaction each).
[[nodiscard]] int pendingBuilds(const QSqlDatabase& db, const QStringList& tables);
bool build(const QSqlDatabase& db, const QStringList& tables,
           const std::function<void(int done, int total, const QString& table)>& progress, QString* error);

// Builds the counts and the title index of tables no other program sees yet (made in the
// caller's open transaction, as a store moved to the server is): the index is made at once
// rather than beside writers, and all of it is kept or lost with the caller's transaction.
bool buildInTransaction(const QSqlDatabase& db, const QStringList& tables, QString* error);

// Brings what an earlier version made in a store up to date, in the caller's open transaction:
// the count functions (the triggers of every table call them by name), and the sort indexes
// of the template and of every catalog table, each rebuilt to end in the id.
bool bringUpToDate(const QSqlDatabase& db, QString* error);

} // namespace ServerUpkeep
