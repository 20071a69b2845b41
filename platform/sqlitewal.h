#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// SQLite files that several programs use at once (the local store, the atom table, a user's
// SQLite database) are opened alike: a busy time-out makes a statement wait that long for
// another program's lock, and WAL mode lets readers go on while one program writes (the mode
// stays with the file).
namespace SqliteWal {

// The driver's connect option for the time-out, set before the connection opens.
[[nodiscard]] QString busyTimeoutOption(int timeoutMs);

// Puts an open connection's file in WAL mode. mode, when given, is the journal mode the file
// is in afterwards ("wal" unless the file cannot take it, a read-only file for one). The error
// of the statement; invalid when it ran.
[[nodiscard]] QSqlError enterWal(const QSqlDatabase& db, QString* mode = nullptr);

// The time-out once more on the open connection, whatever the driver made of the option.
void setBusyTimeout(const QSqlDatabase& db, int timeoutMs);

} // namespace SqliteWal
