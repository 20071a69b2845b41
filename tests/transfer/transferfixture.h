#pragma once

#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transfertexts.h"
#include "platform/connectionstring.h"
#include "shared/connectionlist.h"
#include "shared/installpaths.h"
#include "shared/pendingranges.h"
#include "shared/writeini.h"
#include "store/storeconnection.h"
#include "tests/common/testsupport.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << "{";
  for (const QString& s : list)
    *os << "\n  \"" << s.toStdString() << '"';
  *os << " }";
}

// What transfer commands reported through their signals, with the texts the windows make of
// it (the lines of the progress window, the error log, the message boxes).
struct TransferRecord {
  struct Table {
    QString connection;
    QString table;
    int inserted = 0;
    int failed = 0;
    bool errorFlag = false;
  };
  QStringList events; // "start all", "table 甲/News", "finish 新闻", ...
  QStringList errors;
  QStringList readFailures;
  QStringList commandFailures;
  QList<Table> tables;
  int maximum = -1;
  QString line1;
  QString line2;
  int position = -1;
  bool noConnection = false;
  bool mapdeskRequested = false;

  // Follows command (through a TransferTexts the command owns).
  void attach(TransferCommand& command);
  [[nodiscard]] int inserted() const;
};

// Calls f with every event of one kind the command reports.
template <typename F> void onEvent(TransferCommand* command, TransferEvent::Kind kind, F f) {
  QObject::connect(command, &TransferCommand::event, [kind, f](const TransferEvent& e) {
    if (e.kind == kind) f(e);
  });
}

// Lets the GUI thread's events run until command has no command running or waiting.
[[nodiscard]] bool waitUntilDone(TransferCommand& command, int timeoutMs = 60000);

// What a vornctl transfer run printed and how it ended.
struct CtlResult {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs "vornctl --install installDir transfer args" as the program it is.
CtlResult vornctl(const QString& installDir, const QStringList& args);

// A fresh install tree with records in its store, connections in Datacon, and target
// databases of its own: SQLite files, or the PostgreSQL server named by VORN_TEST_PG.
class TransferFixture : public ::testing::Test {
protected:
  static inline const QDateTime kClock{QDate(2026, 12, 16), QTime(9, 30, 5)};

  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] InstallPaths paths() const { return InstallPaths(m_install.dir()); }
  [[nodiscard]] QSqlDatabase store();

  // Records ids first..last of a local table with titles "t<id>", types cycling through
  // 国内新闻, 国际新闻, 科技新闻, and getdate 2026-12-<id mod 28 + 1>.
  void addRecords(const QString& table, int first, int last);
  void setField(const QString& table, int id, const QString& column, const QVariant& value);
  [[nodiscard]] QString stateOf(const QString& table, int id);
  // "state|records" per state of a local table, in the order of the states' texts.
  [[nodiscard]] QStringList countByState(const QString& table);
  // A catalog of Catalog.ini with its own table (a copy of the template) and its fields.
  void addCatalog(const QString& catalog);

  void addConnection(const QString& name, const QString& connectionString);
  void category(const QString& connection, const QString& table, const QString& field, const QString& catalog,
                const QString& catalogField);
  void constant(const QString& connection, const QString& table, const QString& field, const QString& value);
  void script(const QString& connection, const QString& table, const QString& field,
              const QList<Association::ScriptRule>& rules);
  void pending(const QString& table, qint64 first, qint64 last);
  [[nodiscard]] QStringList pendingKeys(const QString& table) const;

  // A SQLite database file made by the statements; returns its connection string.
  QString sqliteTarget(const QString& name, const QStringList& statements);
  // Runs statements on the PostgreSQL test server; returns its connection string, or empty
  // when no server is configured.
  QString postgresTarget(const QStringList& statements);
  // Rows of a query on a target database, each row's values joined by "|" (NULL as "<null>").
  QStringList rows(const QString& connectionString, const QString& sql);

  TransferRecord runAll();
  TransferRecord runCatalog(const QString& catalog);

  TestInstall m_install;
  QTemporaryDir m_targets;
  QStringList m_openConnections;
  std::unique_ptr<StoreConnection> m_store;
};
