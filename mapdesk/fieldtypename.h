#pragma once

#include "platform/fieldkind.h"

#include <QString>

class QSqlField;

// The name each kind of field is shown with.
[[nodiscard]] QString FieldTypeName(FieldKind kind);

// The kind of a field as its driver reports it. declaredType is the type the table was
// declared with, where the driver reports no type of its own (SQLite); driver is the Qt
// SQL driver name.
[[nodiscard]] FieldKind fieldKindOf(const QSqlField& field, const QString& driver, const QString& declaredType = {});
// The kind a declared SQL type name stands for ("varchar(50)", "bigint", "text"...).
[[nodiscard]] FieldKind fieldKindOfDeclared(const QString& declaredType, bool autoValue);
