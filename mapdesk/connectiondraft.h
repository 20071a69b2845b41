#pragma once

#include <QString>

// The parts of a connection string as the connection builder shows them, and the string
// they make. The string is of the connection-string layer's own syntax, so the transfer
// reads what the builder writes.
struct ConnectionDraft {
  enum Driver { SQLite, PostgreSQL, MySQL, ODBC };

  Driver driver = SQLite;
  QString file;     // SQLite: the database file
  QString host;     // servers
  int port = 0;     // servers; 0 for the driver's default
  QString database; // servers: the database; ODBC: the driver manager's connection string
  QString user;
  QString password;

  // The connection string; an empty text when a required part is missing.
  [[nodiscard]] QString connectionString() const;
  // What is missing for a connection string, or empty.
  [[nodiscard]] QString missingPart() const;
  // The parts of a connection string (from the builder's last result, or stored); a string
  // the builder cannot take apart gives the default draft.
  [[nodiscard]] static ConnectionDraft fromConnectionString(const QString& text);

  [[nodiscard]] static QString driverLabel(Driver driver);
  [[nodiscard]] static int defaultPort(Driver driver);
  bool operator==(const ConnectionDraft&) const = default;
};
