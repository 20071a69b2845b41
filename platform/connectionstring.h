#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// What a connection string of the suite's own syntax ("Provider=...;Data Source=...")
// asks for, in the terms of a Qt SQL driver.
struct ConnectionParts {
  QString driver;       // Qt SQL driver name: QSQLITE, QPSQL, QMYSQL, QODBC
  QString databaseName; // file for SQLite, database for servers, the whole ODBC string for QODBC
  QString host;
  int port = -1;
  QString user;
  QString password;
  QString options;         // driver connect options
  bool localStore = false; // a Jet file: opened as the suite opens its own stores (WAL, busy time-out)
  // For a message about a missing database file: how a Windows path in the string was read
  // here and how to map its drive; empty when the file was named by a path of this machine.
  QString fileNote;
};

class ConnectionString {
public:
  // Parses a connection string. On failure returns nothing and sets *error to a message
  // that names the failing part and shows none of the string's values.
  [[nodiscard]] static std::optional<ConnectionParts> parse(const QString& text, QString* error = nullptr);

  // The string as a message may show it: the value of every password-like key (any spelling
  // near "password" or "pwd", and other words for a secret) and every piece without "="
  // replaced by "******". A string that does not parse (a quote or brace never closed) is
  // not shown at all: the result only says so.
  [[nodiscard]] static QString masked(const QString& text);
  // The texts of the string that may be a password, whatever its shape (also when it does
  // not parse), longest first: each value as the parser reads it (doubled quotes and "}}"
  // taken as one), as it is written in the string, and as the ODBC string built from it
  // writes it; at every level of nesting (a value such as Extended Properties="...;PWD=x"
  // is a connection string of its own).
  [[nodiscard]] static QStringList secrets(const QString& text);
  // message with every secret of the connection string text replaced by "******": for what
  // a database driver says about a connection it was given. Key names of the string that a
  // message repeats ("Database=") are left whole, even where a secret is a piece of them.
  [[nodiscard]] static QString scrubbed(const QString& message, const QString& text);

  // What the parser reads in a string, at every level of nesting: the key names, the values
  // of keys that hold no secret, and the values of password-like keys (with pieces without
  // "=" that follow one). parses is false when the outermost string does not parse.
  struct Reading {
    bool parses = false;
    QStringList keys;
    QStringList values;
    QStringList passwords;
  };
  [[nodiscard]] static Reading read(const QString& text);

  // A value written for the ODBC driver manager: as it is when it needs no quoting, else in
  // braces with every "}" doubled (a ";", "{", "}" or "=" inside, or blanks at either end).
  [[nodiscard]] static QString odbcValue(const QString& value);

  // Opens a connection named connectionName (replacing one of that name). A Jet file is
  // opened as the suite opens its own stores, in WAL mode with a busy time-out, since other
  // programs may write the same file at the same time. On failure sets *error and returns an invalid database.
  [[nodiscard]] static QSqlDatabase open(const QString& text, const QString& connectionName, QString* error = nullptr);
  [[nodiscard]] static QSqlDatabase open(const ConnectionParts& link, const QString& connectionName,
                                         QString* error = nullptr);

private:
  [[nodiscard]] static std::optional<ConnectionParts> parseShape(const QString& text, QString* error);
};

// Milliseconds a statement on a Jet file waits for another process's write lock.
inline constexpr int kLocalStoreBusyTimeoutMs = 10000;
