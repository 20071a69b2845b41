/*
 * Decides each field's FieldKind and the name that kind is shown with. fieldKindOf tries three
 * sources in turn: the driver's dialect, then the type name the table was declared with, then the
 * Qt meta type of the value. Both fallbacks turn integer types into AutoInc when the field reports
 * an auto value. FieldTypeName shows Other, and any value outside the listed kinds, as Unknown.
 */
#include "mapdesk/fieldtypename.h"

#include "platform/sqldialect.h"

#include <QMetaType>
#include <QSqlField>

QString FieldTypeName(FieldKind kind) {
  switch (kind) {
  case FieldKind::Text:
    return QStringLiteral("String");
  case FieldKind::Smallint:
    return QStringLiteral("Smallint");
  case FieldKind::Integer:
    return QStringLiteral("Integer");
  case FieldKind::Currency:
    return QStringLiteral("Currency");
  case FieldKind::Date:
    return QStringLiteral("Date");
  case FieldKind::Time:
    return QStringLiteral("Time");
  case FieldKind::DateTime:
    return QStringLiteral("DateTime");
  case FieldKind::Bytes:
    return QStringLiteral("Bytes");
  case FieldKind::AutoInc:
    return QStringLiteral("AutoInc");
  case FieldKind::Blob:
    return QStringLiteral("Blob");
  case FieldKind::Memo:
    return QStringLiteral("Memo");
  case FieldKind::Graphic:
    return QStringLiteral("Graphic");
  case FieldKind::FmtMemo:
    return QStringLiteral("FmtMemo");
  case FieldKind::WideText:
    return QStringLiteral("WideString");
  case FieldKind::Largeint:
    return QStringLiteral("Largeint");
  case FieldKind::Variant:
    return QStringLiteral("Variant");
  case FieldKind::Other:
    break;
  }
  // Other falls through to here, as would any value the switch does not list.
  return QStringLiteral("Unknown");
}

namespace {

// The last resort, used when neither the dialect nor a declared type names the kind. 32-bit ints
// become Integer and 64-bit ones Largeint, or AutoInc when autoValue is set. Types such as double
// or bool give Other.
FieldKind metaTypeKind(const QMetaType& type, bool autoValue) {
  switch (type.id()) {
  case QMetaType::QString:
    return FieldKind::Text;
  case QMetaType::Short:
  case QMetaType::UShort:
    return FieldKind::Smallint;
  case QMetaType::Int:
  case QMetaType::UInt:
    return autoValue ? FieldKind::AutoInc : FieldKind::Integer;
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
    return autoValue ? FieldKind::AutoInc : FieldKind::Largeint;
  case QMetaType::QDate:
    return FieldKind::Date;
  case QMetaType::QTime:
    return FieldKind::Time;
  case QMetaType::QDateTime:
    return FieldKind::DateTime;
  case QMetaType::QByteArray:
    return FieldKind::Blob;
  default:
    return FieldKind::Other;
  }
}

} // namespace

FieldKind fieldKindOfDeclared(const QString& declaredType, bool autoValue) {
  // Case and surrounding spaces are dropped, then everything from the first "(" on, so
  // "VARCHAR(50) " compares as "varchar". With no "(", indexOf gives -1, and left(-1) keeps the
  // whole text.
  const QString t = declaredType.trimmed().toLower();
  const QString base = t.left(t.indexOf(u'(')).trimmed();
  auto integer = [autoValue](FieldKind k) { return autoValue ? FieldKind::AutoInc : k; };
  if (base == u"smallint" || base == u"int2" || base == u"tinyint") return integer(FieldKind::Smallint);
  if (base == u"bigint" || base == u"int8") return integer(FieldKind::Largeint);
  if (base == u"integer" || base == u"int" || base == u"int4" || base == u"mediumint")
    return integer(FieldKind::Integer);
  if (base == u"nchar" || base == u"nvarchar" || base.startsWith(u"national")) return FieldKind::WideText;
  if (base == u"char" || base == u"varchar" || base == u"character" || base.startsWith(u"character varying") ||
      base == u"varchar2" || base == u"string")
    return FieldKind::Text;
  if (base == u"text" || base == u"clob" || base == u"memo" || base == u"longtext" || base == u"mediumtext")
    return FieldKind::Memo;
  if (base == u"ntext") return FieldKind::WideText;
  if (base == u"money" || base == u"currency" || base == u"smallmoney") return FieldKind::Currency;
  if (base == u"date") return FieldKind::Date;
  if (base == u"time") return FieldKind::Time;
  if (base == u"datetime" || base == u"timestamp" || base == u"smalldatetime") return FieldKind::DateTime;
  if (base == u"blob" || base == u"longblob" || base == u"bytea") return FieldKind::Blob;
  if (base == u"binary") return FieldKind::Bytes;
  if (base == u"image") return FieldKind::Graphic;
  return FieldKind::Other;
}

FieldKind fieldKindOf(const QSqlField& field, const QString& driver, const QString& declaredType) {
  // A kind the dialect reports wins. The declared type is consulted only when the dialect gives
  // none, and the meta type only when no declared type was passed.
  if (const auto kind = SqlDialect::of(driver).fieldKind(field)) return *kind;
  if (!declaredType.isEmpty()) return fieldKindOfDeclared(declaredType, field.isAutoValue());
  return metaTypeKind(field.metaType(), field.isAutoValue());
}
