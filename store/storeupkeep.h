#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// What the store keeps beside each catalog table so a large store stays quick: the number
// of records and read records per sub-category, folder, state and read mark (the table
// vorn_counts), the title index, and the indexes of the sorted sub-category listings.
// Triggers on the catalog table keep the counts and the index on every insert, update and
// delete, whichever program writes.
//
// A store made before they existed gets them built once, at the reader's start while the
// agent may be writing. No step holds the write lock for long: the counts and the title index
// are built in batches of rows in id order, one transaction each, up to a mark kept in the
// store (the table vorn_upkeep), and their triggers keep what lies below the mark right
// meanwhile; each sort index is one transaction. A program killed in the middle leaves the
// store as the last finished step left it, and the next start goes on from the mark. Until its
// last step the counts are not kept and the index does not serve: both count as missing.
namespace StoreUpkeep {

inline const QString kCountsTable = QStringLiteral("vorn_counts");

// Whether the counts of table are kept: built completely, with their triggers.
[[nodiscard]] bool keepsCounts(const QSqlDatabase& db, const QString& table);

// Progress of a build: transactions done of those expected, and the table being built. The
// expected number grows or shrinks as rows are added or deleted while the build runs.
using Progress = std::function<void(int done, int total, const QString& table)>;

// The transactions the builds the tables still need are expected to take; tables the store
// does not hold are passed over. batchRows, when above zero, is the number of rows of one
// batch in place of each build's own.
[[nodiscard]] int pendingBuilds(const QSqlDatabase& db, const QStringList& tables, int batchRows = 0);

// Builds what the tables still lack. False with *error when a step fails; the steps done
// before it stay.
bool build(const QSqlDatabase& db, const QStringList& tables, const Progress& progress = {}, QString* error = nullptr,
           int batchRows = 0);

// What the user is told when a title search must read every row of the store although its
// titles are many (a server without the trigram extension); empty otherwise.
[[nodiscard]] QString titleSearchNote(const QSqlDatabase& db);

} // namespace StoreUpkeep
