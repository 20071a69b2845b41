#pragma once

#include "store/listing.h"
#include "store/storedialect.h"
#include "store/storeditem.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The statements of the reader's listings: a sub-category's rows in batches by any sort
// order, and the union of every catalog table behind a user folder or the trash.
namespace ListingSql {

// The statement of a listing and its values, in the order of the "?" marks.
struct ListingStatement {
  QString sql;
  QVariantList values;
};

// Which rows of a sub-category a statement reads: all of them, or only those whose sort
// column is NULL, or only those where it has a value. After a row, SameKey reads the rows
// with the row's own value, beyond its id, and Valued those beyond its value.
enum class KeyPart { All, Null, Valued, SameKey };

// The filter's keywords as further conditions of a listing, each taken as plain text.
QString keywordConditions(const StoreDialect& d, const Listing& l, QVariantList* values);
// A sub-category's rows outside user folders, from the first or after a row.
ListingStatement subCategoryStatement(const StoreDialect& d, const Listing& l, const StoredItem* after, int limit,
                                      KeyPart part = KeyPart::All);
// The statements that continue a sub-category listing after a row, in the order they are read.
QList<ListingStatement> subCategoryContinuation(const StoreDialect& d, const Listing& l, const StoredItem& after,
                                                int limit);
// The union over every catalog table: rows equal in all six columns show once.
ListingStatement unionStatement(const StoreDialect& d, const Listing& l, const QStringList& tables);
// A batch of that union, from the first row or after a row.
ListingStatement unionPage(const StoreDialect& d, const Listing& l, const QStringList& tables, const StoredItem* after,
                           int limit);

} // namespace ListingSql
