#include "platform/sqldialect.h"

namespace {

// Any database the driver manager reaches: a statement error on a connection that still
// answers is the record's (the default).
class OdbcDialect final : public SqlDialect {
public:
  QString driverName() const override { return QStringLiteral("QODBC"); }
  QString label() const override { return QStringLiteral("ODBC"); }
  QStringList providerNames() const override {
    return {QStringLiteral("msdasql"), QStringLiteral("odbc"), QStringLiteral("qodbc")};
  }
  Address address() const override { return Address::DriverString; }
};

} // namespace

const SqlDialect& odbcDialect() {
  static const OdbcDialect dialect;
  return dialect;
}
