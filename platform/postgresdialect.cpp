#include "platform/sqldialect.h"

#include <QSqlError>
#include <QSqlField>

namespace {

class PostgresDialect final : public SqlDialect {
public:
  QString driverName() const override { return QStringLiteral("QPSQL"); }
  QString label() const override { return QStringLiteral("PostgreSQL"); }
  QStringList providerNames() const override {
    return {QStringLiteral("postgresql"), QStringLiteral("postgres"), QStringLiteral("qpsql"), QStringLiteral("pgsql")};
  }

  QString connectTimeoutOption(int seconds) const override { return QStringLiteral("connect_timeout=%1").arg(seconds); }

  bool refusesTheRecord(const QSqlError& error) const override {
    // SQLSTATE classes of the data: 22 data exception, 23 integrity constraint, P0 raised by
    // a trigger of the user's database, 44 check option. Every other class (connection,
    // resources, rights and schema, locks and deadlocks, server shutdown) is the database's.
    const QString code = error.nativeErrorCode().trimmed();
    if (code.size() != 5) return false;
    const QString cls = code.left(2);
    return cls == u"22" || cls == u"23" || cls == u"P0" || cls == u"44";
  }

  // The driver reports the type's oid as the field's type id.
  std::optional<FieldKind> fieldKind(const QSqlField& field) const override {
    // A serial column reports no auto value of its own; its default draws from a sequence.
    const bool serial = field.isAutoValue() || field.defaultValue().toString().startsWith(u"nextval(");
    switch (field.typeID()) {
    case 21:
      return FieldKind::Smallint; // int2
    case 23:
      return serial ? FieldKind::AutoInc : FieldKind::Integer; // int4
    case 20:
      return serial ? FieldKind::AutoInc : FieldKind::Largeint; // int8
    case 25:
      return FieldKind::Memo; // text
    case 1042:                // char(n)
    case 1043:
      return FieldKind::Text; // varchar(n)
    case 790:
      return FieldKind::Currency; // money
    case 1082:
      return FieldKind::Date;
    case 1083:
      return FieldKind::Time;
    case 1114:
    case 1184:
      return FieldKind::DateTime;
    case 17:
      return FieldKind::Blob; // bytea
    default:
      return FieldKind::Other;
    }
  }
};

} // namespace

const SqlDialect& postgresDialect() {
  static const PostgresDialect dialect;
  return dialect;
}
