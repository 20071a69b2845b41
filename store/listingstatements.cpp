#include "store/listingstatements.h"

#include "store/storeschema.h"

namespace ListingSql {

namespace {

QString q(const QString& table) {
  return StoreSchema::quoteIdentifier(table);
}

QString text(RecordState state) {
  return StoreSchema::stateText(state);
}

} // namespace

// The filter's keywords as further conditions of a listing, each taken as plain text, so
// "%" or "_" in it match only themselves.
QString keywordConditions(const StoreDialect& d, const Listing& l, QVariantList* values) {
  QString sql;
  if (!l.titleKeyword.isEmpty()) {
    sql += QStringLiteral(" and ") + d.containsText(QStringLiteral("title"));
    *values << l.titleKeyword;
  }
  if (!l.contentKeyword.isEmpty()) {
    sql += QStringLiteral(" and ") + d.containsText(QStringLiteral("content"));
    *values << l.contentKeyword;
  }
  return sql;
}

// The column a sub-category listing sorts on and the direction; the id breaks ties.
struct SortColumn {
  QString column;
  bool descending;
};

SortColumn subCategorySort(const ListingSort& sort) {
  switch (sort.key) {
  case ListingKey::Title:
    return {QStringLiteral("title"), sort.descending};
  case ListingKey::Published:
    return {QStringLiteral("getdate"), sort.descending};
  case ListingKey::Received:
    return {QStringLiteral("gettime"), sort.descending};
  case ListingKey::Newest:
    break;
  }
  return {QStringLiteral("gettime"), true};
}

QVariant subCategoryKeyValue(const ListingSort& sort, const StoredItem& row) {
  switch (sort.key) {
  case ListingKey::Title:
    return row.title;
  case ListingKey::Published:
    return row.getdate;
  default:
    return row.gettime;
  }
}

// Rows of a sub-category outside user folders, newest first or by the sort column. The
// sort column alone is no key (a run stores many rows in one second and with one date), so
// the id breaks ties, and the listing continues after the last row shown rather than at an
// offset: rows deleted meanwhile shift nothing, rows with equal keys at a batch's edge are
// neither skipped nor repeated.
//
// The sort column may be NULL (a record stored without a time). SQLite orders NULL before
// every value ascending and after every value descending, but a row value holding NULL is
// neither smaller nor greater than another, so a listing cannot continue across the NULL rows
// with one comparison. It continues within one part (NULL or valued rows) and then starts the
// part that follows; each part keeps the order of the table's indexes.
ListingStatement subCategoryStatement(const StoreDialect& d, const Listing& l, const StoredItem* after, int limit,
                                      KeyPart part) {
  const SortColumn sort = subCategorySort(l.sort);
  const QString dir = sort.descending ? QStringLiteral("desc") : QStringLiteral("asc");
  const QString beyond = sort.descending ? QStringLiteral("<") : QStringLiteral(">");
  ListingStatement s;
  s.sql = QStringLiteral("select id, type, title, getdate, gettime, ifread from %1"
                         " where type = ? and folder is null and state = ?")
              .arg(q(l.table));
  s.values << l.nodeText << text(l.state);
  s.sql += keywordConditions(d, l, &s.values);
  if (part == KeyPart::Null) s.sql += QStringLiteral(" and %1 is null").arg(sort.column);
  if (part == KeyPart::Valued) s.sql += QStringLiteral(" and %1 is not null").arg(sort.column);
  if (after) {
    switch (part) {
    case KeyPart::Null:
      s.sql += QStringLiteral(" and id %1 ?").arg(beyond);
      s.values << after->id;
      break;
    case KeyPart::SameKey:
      s.sql += QStringLiteral(" and %1 = ? and id %2 ?").arg(sort.column, beyond);
      s.values << subCategoryKeyValue(l.sort, *after) << after->id;
      break;
    case KeyPart::Valued:
      s.sql += QStringLiteral(" and %1 %2 ?").arg(sort.column, beyond);
      s.values << subCategoryKeyValue(l.sort, *after);
      break;
    case KeyPart::All:
      s.sql += QStringLiteral(" and (%1, id) %2 (?, ?)").arg(sort.column, beyond);
      s.values << subCategoryKeyValue(l.sort, *after) << after->id;
      break;
    }
  }
  s.sql += QStringLiteral(" order by %1 %2%3, id %2 limit ?").arg(sort.column, dir, d.nullsAsStored(sort.descending));
  s.values << limit;
  return s;
}

// The statements that continue a sub-category listing after a row, in the order they are
// read: the rest of the row's own part, then the whole part that follows it, if any.
//
// Within the valued part the rows of the row's own key come first, after its id, and then the
// rows beyond that key. One comparison of (key, id) would do the same, but an index finds its
// start by the key alone and then passes over every row of that key up to the id: a publish
// date holds a day's records, so each batch would read the day again from its start.
QList<ListingStatement> subCategoryContinuation(const StoreDialect& d, const Listing& l, const StoredItem& after,
                                                int limit) {
  const bool descending = subCategorySort(l.sort).descending;
  const QVariant key = subCategoryKeyValue(l.sort, after);
  if (key.toString().isNull()) {
    QList<ListingStatement> out{subCategoryStatement(d, l, &after, limit, KeyPart::Null)};
    if (!descending) out << subCategoryStatement(d, l, nullptr, limit, KeyPart::Valued);
    return out;
  }
  QList<ListingStatement> out{subCategoryStatement(d, l, &after, limit, KeyPart::SameKey),
                              subCategoryStatement(d, l, &after, limit, KeyPart::Valued)};
  if (descending) out << subCategoryStatement(d, l, nullptr, limit, KeyPart::Null);
  return out;
}

// The union over every catalog table: rows equal in all six columns show once.
ListingStatement unionStatement(const StoreDialect& d, const Listing& l, const QStringList& tables) {
  ListingStatement s;
  QStringList parts;
  for (const QString& t : tables) {
    if (l.kind == ViewKind::Folder) {
      parts << QStringLiteral("select bigtype, title, type, ifread, gettime, getdate from %1"
                              " where folder = ? and state = ?")
                   .arg(q(t));
      s.values << l.nodeText << text(l.state);
    } else {
      parts << QStringLiteral("select bigtype, title, type, ifread, gettime, getdate from %1"
                              " where state = ?")
                   .arg(q(t));
      s.values << text(RecordState::Deleted);
    }
    parts.last() += keywordConditions(d, l, &s.values);
  }
  s.sql = parts.join(QStringLiteral(" union "));
  return s;
}

// The union's order: the sort column first, then the others of the six, all in one
// direction, so every row has its own place and the listing can continue after any row.
QStringList unionOrder(const ListingSort& sort) {
  QStringList columns = {QStringLiteral("gettime"), QStringLiteral("bigtype"), QStringLiteral("type"),
                         QStringLiteral("title"),   QStringLiteral("ifread"),  QStringLiteral("getdate")};
  QString first;
  switch (sort.key) {
  case ListingKey::Title:
    first = QStringLiteral("title");
    break;
  case ListingKey::Published:
    first = QStringLiteral("bigtype");
    break;
  default:
    return columns;
  }
  columns.removeOne(first);
  columns.prepend(first);
  return columns;
}

bool unionDescending(const ListingSort& sort) {
  return sort.key == ListingKey::Newest || sort.descending;
}

QVariant unionValue(const QString& column, const StoredItem& row) {
  if (column == u"gettime") return row.gettime;
  if (column == u"bigtype") return row.table;
  if (column == u"type") return row.type;
  if (column == u"title") return row.title;
  if (column == u"ifread") return row.ifread ? 1 : 0;
  return row.getdate;
}

// Rows after the values of `after` in an order over these columns, all in one direction,
// with NULL where SQLite puts it: before every value ascending, after every value descending.
// A row value holding NULL compares as neither smaller nor greater, so the comparison is
// spelled out column by column.
QString rowsAfter(const QStringList& columns, const StoredItem& after, bool descending, QVariantList* values) {
  QString sql;
  int open = 0;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const QString& c = columns[i];
    const QVariant v = unionValue(c, after);
    const bool null = v.typeId() == QMetaType::QString ? v.toString().isNull() : v.isNull();
    QString beyond;
    if (!null)
      beyond = descending ? QStringLiteral("(%1 < ? or %1 is null)").arg(c) : QStringLiteral("%1 > ?").arg(c);
    else if (!descending)
      beyond = QStringLiteral("%1 is not null").arg(c);
    if (i == columns.size() - 1) {
      sql += beyond.isEmpty() ? QStringLiteral("1 = 0") : beyond;
      if (!null) *values << v;
      break;
    }
    if (!beyond.isEmpty()) {
      sql += u'(' + beyond + QStringLiteral(" or ");
      if (!null) *values << v;
      ++open;
    }
    sql +=
        u'(' + (null ? QStringLiteral("%1 is null").arg(c) : QStringLiteral("%1 = ?").arg(c)) + QStringLiteral(" and ");
    if (!null) *values << v;
    ++open;
  }
  return sql + QString(open, u')');
}

ListingStatement unionPage(const StoreDialect& d, const Listing& l, const QStringList& tables, const StoredItem* after,
                           int limit) {
  ListingStatement inner = unionStatement(d, l, tables);
  const QStringList order = unionOrder(l.sort);
  const bool descending = unionDescending(l.sort);
  ListingStatement s;
  s.sql = QStringLiteral("select bigtype, title, type, ifread, gettime, getdate from (%1) as listed").arg(inner.sql);
  s.values = inner.values;
  if (after) s.sql += QStringLiteral(" where ") + rowsAfter(order, *after, descending, &s.values);
  const QString dir = (descending ? QStringLiteral(" desc") : QStringLiteral(" asc")) + d.nullsAsStored(descending);
  s.sql += QStringLiteral(" order by ") + order.join(dir + QStringLiteral(", ")) + dir + QStringLiteral(" limit ?");
  s.values << limit;
  return s;
}

} // namespace ListingSql
