/*
 * Keeps a reference-counted table of names in a SQLite file shared between processes, each object
 * holding its own named Qt connection. The constructors resolve the folder and call open, which
 * switches the file to WAL and creates the table, setting m_open only when both steps succeed.
 * add, takeOne and refs check m_open and the name through usable first, which also clears the
 * previous error; names does its own check. Writes run inside BEGIN IMMEDIATE transactions so the
 * count that is read and the count that is changed fall under one lock. Steps that fail with a
 * busy or locked code are repeated by retryWhileBusy until one deadline runs out.
 */
#include "platform/atomtable.h"

#include "platform/instancelock.h"
#include "platform/sqlitewal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// A writer waits this long for another process's write to end before it gives up.
constexpr int busyTimeoutMs = 10000;

// SQLite answers "busy" at once, without waiting, in a few cases: two processes creating the
// file and switching it to WAL together, or a write whose snapshot another process moved on.
// Such a step is tried again until the writer's wait is over.
bool isBusy(const QSqlError& error) {
  // Extended result codes keep the primary code in their low byte, so masking also catches the
  // extended busy and locked variants.
  const int code = error.nativeErrorCode().toInt();
  return (code & 0xff) == 5 || (code & 0xff) == 6; // SQLITE_BUSY, SQLITE_LOCKED
}

template <typename Step> auto retryWhileBusy(Step step) {
  // The deadline starts once per call, so all retries of one step share the whole wait instead of
  // each getting its own.
  const QDeadlineTimer deadline(busyTimeoutMs);
  for (;;) {
    auto outcome = step();
    // Once the deadline has passed, the last outcome, busy or not, goes back to the caller as the
    // failure.
    if (!outcome.busy || deadline.hasExpired()) return outcome;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

QString nextConnectionName() {
  // The counter is shared by all threads, so each object gets a distinct name such as
  // vorn.atoms.1, then vorn.atoms.2; Qt keys connections by name, and two objects must not share
  // one.
  static std::atomic<int> counter{0};
  return QStringLiteral("vorn.atoms.%1").arg(++counter);
}

} // namespace

AtomTable::AtomTable() : m_connectionName(nextConnectionName()) {
  QString error;
  const QString folder = InstanceLock::runtimeFolder(&error);
  if (folder.isEmpty()) {
    m_lastError = QStringLiteral("no folder for the atom table: %1").arg(error);
    return;
  }
  open(folder);
}

AtomTable::AtomTable(const QString& folder) : m_connectionName(nextConnectionName()) {
  open(folder);
}

AtomTable::~AtomTable() {
  // An object whose open stopped before addDatabase has no connection to remove.
  if (!QSqlDatabase::contains(m_connectionName)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(m_connectionName);
}

void AtomTable::open(const QString& folder) {
  // The path is set before the folder check so filePath() and the error messages name the intended
  // file even when opening fails.
  m_filePath = QDir(folder).filePath(QString::fromLatin1(fileName));
  if (!QFileInfo(folder).isDir()) {
    m_lastError = QStringLiteral("the folder %1 of the atom table does not exist").arg(folder);
    return;
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
  db.setDatabaseName(m_filePath);
  // The busy timeout makes SQLite itself wait for other writers; retryWhileBusy covers the busy
  // answers it gives at once.
  db.setConnectOptions(SqliteWal::busyTimeoutOption(busyTimeoutMs));
  if (!db.open()) {
    m_lastError = QStringLiteral("cannot open %1: %2").arg(m_filePath, db.lastError().text());
    return;
  }
  // WAL lets readers go on while one process writes; the mode stays with the file.
  const std::function<QSqlError()> statements[] = {
      [&] { return SqliteWal::enterWal(db); },
      [&] {
        QSqlQuery query(db);
        query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS atoms(name TEXT PRIMARY KEY COLLATE NOCASE, refs INTEGER NOT NULL)"));
        return query.lastError();
      },
  };
  // Each step is retried on its own; a failing one closes the connection and leaves m_open false,
  // so later calls keep reporting this error.
  for (const auto& statement : statements) {
    struct Outcome {
      bool busy;
      QSqlError error;
    };
    const Outcome outcome = retryWhileBusy([&] {
      const QSqlError error = statement();
      return Outcome{error.isValid() && isBusy(error), error};
    });
    if (outcome.error.isValid()) {
      m_lastError = QStringLiteral("cannot open %1: %2").arg(m_filePath, outcome.error.text());
      db.close();
      return;
    }
  }
  m_open = true;
  m_lastError.clear();
}

// A closed table keeps the error that open left and gets a generic message only when none is set.
bool AtomTable::usable(const QString& name) {
  if (!m_open) {
    if (m_lastError.isEmpty()) m_lastError = QStringLiteral("the atom table %1 is not open").arg(m_filePath);
    return false;
  }
  if (name.isEmpty()) {
    m_lastError = QStringLiteral("an atom needs a name");
    return false;
  }
  m_lastError.clear();
  return true;
}

std::optional<int> AtomTable::add(const QString& name) {
  if (!usable(name)) return std::nullopt;
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  struct Outcome {
    bool busy = false;
    std::optional<int> refs;
    QString error;
  };
  // One transaction that takes the write lock first: the count read back is this process's.
  const Outcome outcome = retryWhileBusy([&] {
    Outcome o;
    // Every failure inside the transaction rolls back so the next try can begin again, and it
    // records whether the failure was busy so the whole transaction is retried.
    const auto failed = [&](const QSqlQuery& query) {
      o.busy = isBusy(query.lastError());
      o.error = query.lastError().text();
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      return o;
    };
    QSqlQuery begin(db);
    // A failed BEGIN has opened nothing, so there is nothing to roll back.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
      o.busy = isBusy(begin.lastError());
      o.error = begin.lastError().text();
      return o;
    }
    int refs = 0;
    {
      QSqlQuery query(db);
      // Inserts 1 for a new name or adds one to its row, matching case-insensitively through the
      // column's NOCASE collation; RETURNING gives the new count, for example 3 after a third add.
      query.prepare(QStringLiteral("INSERT INTO atoms(name, refs) VALUES(?, 1) "
                                   "ON CONFLICT(name) DO UPDATE SET refs = refs + 1 RETURNING refs"));
      query.addBindValue(name);
      if (!query.exec() || !query.next()) return failed(query);
      refs = query.value(0).toInt();
      // Resets the statement so none is still active when COMMIT runs.
      query.finish();
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT"))) return failed(commit);
    o.refs = refs;
    return o;
  });
  // Only an outcome without a count is an error; the message carries the error of the last try.
  if (!outcome.refs) m_lastError = QStringLiteral("cannot add to %1: %2").arg(m_filePath, outcome.error);
  return outcome.refs;
}

std::optional<bool> AtomTable::takeOne(const QString& name) {
  if (!usable(name)) return std::nullopt;
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  const auto fail = [&](const QSqlQuery& query) -> std::optional<bool> {
    m_lastError = QStringLiteral("cannot remove from %1: %2").arg(m_filePath, query.lastError().text());
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return std::nullopt;
  };
  // IMMEDIATE takes the write lock first, so no other process counts the name between the
  // look and the change.
  struct Begun {
    bool busy;
    QSqlError error;
  };
  // Only BEGIN is retried here; a busy answer from a later statement fails the call after a
  // rollback.
  const Begun begun = retryWhileBusy([&] {
    QSqlQuery begin(db);
    const bool ok = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    return Begun{!ok && isBusy(begin.lastError()), ok ? QSqlError() : begin.lastError()};
  });
  if (begun.error.isValid()) {
    m_lastError = QStringLiteral("cannot remove from %1: %2").arg(m_filePath, begun.error.text());
    return std::nullopt;
  }
  int refs = 0;
  {
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT refs FROM atoms WHERE name = ?"));
    find.addBindValue(name);
    if (!find.exec()) return fail(find);
    // A stored count is taken as at least 1, so a row holding 0 or a negative number is deleted as
    // a single use.
    if (find.next()) refs = std::max(find.value(0).toInt(), 1);
  }
  bool found = false;
  // Without a row nothing changes, the empty transaction is still committed, and found stays
  // false.
  if (refs > 0) {
    QSqlQuery change(db);
    change.prepare(refs == 1 ? QStringLiteral("DELETE FROM atoms WHERE name = ?")
                             : QStringLiteral("UPDATE atoms SET refs = refs - 1 WHERE name = ?"));
    change.addBindValue(name);
    if (!change.exec()) return fail(change);
    found = true;
  }
  QSqlQuery commit(db);
  if (!commit.exec(QStringLiteral("COMMIT"))) return fail(commit);
  return found;
}

bool AtomTable::remove(const QString& name) {
  // A missing name counts as success; only a failure gives false.
  return takeOne(name).has_value();
}

bool AtomTable::take(const QString& name) {
  // Absence and failure both give false; lastError is empty only in the first case, since usable
  // cleared it.
  return takeOne(name).value_or(false);
}

std::optional<int> AtomTable::refs(const QString& name) {
  if (!usable(name)) return std::nullopt;
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  query.prepare(QStringLiteral("SELECT refs FROM atoms WHERE name = ?"));
  query.addBindValue(name);
  if (!query.exec()) {
    m_lastError = QStringLiteral("cannot read %1: %2").arg(m_filePath, query.lastError().text());
    return std::nullopt;
  }
  // A row counts at least once, whatever a script wrote into it.
  return query.next() ? std::max(query.value(0).toInt(), 1) : 0;
}

bool AtomTable::contains(const QString& name) {
  // A failure counts as absent here.
  return refs(name).value_or(0) > 0;
}

QStringList AtomTable::names() {
  QStringList result;
  // Takes no name, so it checks m_open itself instead of going through usable.
  if (!m_open) {
    if (m_lastError.isEmpty()) m_lastError = QStringLiteral("the atom table %1 is not open").arg(m_filePath);
    return result;
  }
  m_lastError.clear();
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // A name dropped at 0 and added again normally gets a new, higher rowid, so it then comes after
  // the others.
  if (!query.exec(QStringLiteral("SELECT name FROM atoms ORDER BY rowid"))) {
    m_lastError = QStringLiteral("cannot read %1: %2").arg(m_filePath, query.lastError().text());
    return result;
  }
  while (query.next())
    result << query.value(0).toString();
  return result;
}
