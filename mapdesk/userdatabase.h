#pragma once

#include "mapdesk/fieldtypename.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// One of the user's databases as the association manager sees it: its tables, their fields,
// their row counts. Every statement the association manager runs on a user's database is
// here. Failures leave a message (never with a password) in error().
class UserDatabase {
public:
  struct Field {
    QString name;
    FieldKind kind = FieldKind::Other;
    int length = 0; // the declared length of a text field, 0 where the layer reports none
  };

  // Opens nothing yet: the first call connects.
  explicit UserDatabase(QString connectionString);
  ~UserDatabase();
  UserDatabase(const UserDatabase&) = delete;
  UserDatabase& operator=(const UserDatabase&) = delete;

  // Connects; false with error() when it cannot. An SQLite file that does not exist is not
  // made: the connection fails.
  bool open();
  // The user tables, without the system's own, in the order the database gives them.
  [[nodiscard]] std::optional<QStringList> tables();
  // The fields of a table in table order.
  [[nodiscard]] std::optional<QList<Field>> fields(const QString& table);
  [[nodiscard]] std::optional<qint64> rowCount(const QString& table);

  [[nodiscard]] QString error() const;

  // Connects once and closes again: empty when it worked, else what failed.
  [[nodiscard]] static QString test(const QString& connectionString);

private:
  QString m_connectionString;
  QString m_connectionName;
  QSqlDatabase m_db;
  QString m_error;
};
