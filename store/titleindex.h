#pragma once

#include <QSqlDatabase>
#include <QString>

// The title index of a catalog table: a trigram full-text table over its titles, kept by
// triggers on the table, that finds the rows whose title contains a text of three or more
// characters without reading every row.
namespace TitleIndex {

// The index table of a catalog table.
[[nodiscard]] QString indexTableName(const QString& table);

// Whether a "contains" text is long enough for the index (three characters).
[[nodiscard]] bool serves(const QString& text);

// The match expression that finds titles containing text (up to case).
[[nodiscard]] QString matchExpression(const QString& text);

// Whether table has its complete index, kept by its triggers. An index still being built in
// batches holds only part of the titles and must not serve a search.
[[nodiscard]] bool exists(const QSqlDatabase& db, const QString& table);

} // namespace TitleIndex
