#pragma once

#include <QString>

class QSqlField;

// The kinds of field the field list names, and the name each is shown with.
enum class FieldKind {
  Text,
  Smallint,
  Integer,
  Currency,
  Date,
  Time,
  DateTime,
  Bytes,
  AutoInc,
  Blob,
  Memo,
  Graphic,
  FmtMemo,
  WideText,
  Largeint,
  Variant,
  Other // boolean, floating point, decimal, variable-length binary and the rest
};

[[nodiscard]] QString FieldTypeName(FieldKind kind);

// The kind of a field as its driver reports it. declaredType is the type the table was
// declared with, where the driver reports no type of its own (SQLite); driver is the Qt
// SQL driver name.
[[nodiscard]] FieldKind fieldKindOf(const QSqlField& field, const QString& driver, const QString& declaredType = {});
// The kind a declared SQL type name stands for ("varchar(50)", "bigint", "text"...).
[[nodiscard]] FieldKind fieldKindOfDeclared(const QString& declaredType, bool autoValue);
