#pragma once

// The kinds of field a user's table is shown with, whatever database holds it.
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
