#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// What the store keeps beside each catalog table so a large store stays quick: the number
// of records and read records per sub-category, folder, state and read mark (the table
// vorn_counts), the title index, and the indexes of the sorted sub-category listings. Triggers on the catalog table
// keep both on every insert, update and delete, whichever program writes.
//
// A store made before either existed gets it built once. Each build (the counts of one
// table, its title index, its sort indexes) is one transaction with its triggers, so a program
// killed in the middle leaves the store as it was and the next start builds it again.
namespace StoreUpkeep {

inline const QString kCountsTable = QStringLiteral("vorn_counts");

// Whether the counts of table are kept (its triggers exist).
[[nodiscard]] bool keepsCounts(const QSqlDatabase& db, const QString& table);

// Progress of a build: steps done of all steps, and the table being built.
using Progress = std::function<void(int done, int total, const QString& table)>;

// The builds the tables still need (three at most per table); tables the store does not hold
// are passed over.
[[nodiscard]] int pendingBuilds(const QSqlDatabase& db, const QStringList& tables);

// Builds what the tables still lack. False with *error when a build fails; the builds done
// before it stay.
bool build(const QSqlDatabase& db, const QStringList& tables, const Progress& progress = {}, QString* error = nullptr);

} // namespace StoreUpkeep
