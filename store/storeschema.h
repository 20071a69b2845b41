#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Where a stored item stands: collected and waiting for transfer, copied into the user's
// database, or in the trash.
enum class RecordState { Collected, Transferred, Deleted };

// The shape of the local store: the template table every catalog table is a copy of, the
// columns of those tables, the texts of the states and the way dates are written.
namespace StoreSchema {

inline const QString kTemplateTable = QStringLiteral("新闻");

inline const QStringList kColumns = {
    QStringLiteral("id"),      QStringLiteral("bigtype"), QStringLiteral("type"),    QStringLiteral("title"),
    QStringLiteral("content"), QStringLiteral("image1"),  QStringLiteral("image2"),  QStringLiteral("image3"),
    QStringLiteral("getdate"), QStringLiteral("gettime"), QStringLiteral("state"),   QStringLiteral("Himage1"),
    QStringLiteral("Himage2"), QStringLiteral("Himage3"), QStringLiteral("Limage1"), QStringLiteral("Limage2"),
    QStringLiteral("Limage3"), QStringLiteral("ifread"),  QStringLiteral("folder")};

// The text a state is stored as in the column state ("未入库", "已入库", "删除"), and back.
// A text that names no state gives nothing; the comparison is exact, as the statements on
// the store compare.
[[nodiscard]] QString stateText(RecordState state);
[[nodiscard]] std::optional<RecordState> stateFromText(const QString& text);

// Dates are kept as ISO text, which sorts in time order: getdate "yyyy-MM-dd",
// gettime "yyyy-MM-dd HH:mm:ss".
[[nodiscard]] QString dateText(const QDate& d);
[[nodiscard]] QString dateTimeText(const QDateTime& t);

// The time a stored value names: ISO text with or without a time, or a date or date-time
// value; invalid when it names none.
[[nodiscard]] QDateTime toDateTime(const QVariant& v);
[[nodiscard]] QDate toDate(const QVariant& v);

// Quotes a table or column name as an SQL identifier, so a name from a configuration
// file can never change what a statement does.
[[nodiscard]] QString quoteIdentifier(const QString& name);

} // namespace StoreSchema
