#pragma once

#include <QString>
#include <QStringList>

// The ODBC drivers the driver manager knows: the sections of its odbcinst.ini (the one in
// $ODBCSYSINI, else /etc, named by $ODBCINSTINI, else "odbcinst.ini"), then the user's own
// ~/.odbcinst.ini.
class OdbcDrivers {
public:
  // The driver names in file order.
  [[nodiscard]] static QStringList installed();
  // The files read, for a message that says where a driver was looked for.
  [[nodiscard]] static QStringList files();
  // The driver that reaches SQL Server: the highest numbered one with "SQL Server" in its
  // name, else a FreeTDS one; empty when none is configured.
  [[nodiscard]] static QString forSqlServer();
};
