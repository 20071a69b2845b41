#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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

// The runs of three characters of text, each once, in the order they first appear. A title
// containing text contains every one of them, so any one narrows the rows to look at.
[[nodiscard]] QStringList trigrams(const QString& text);

// Whether table has its complete index, kept by its triggers. An index still being built in
// batches holds only part of the titles and must not serve a search.
[[nodiscard]] bool exists(const QSqlDatabase& db, const QString& table);

} // namespace TitleIndex
