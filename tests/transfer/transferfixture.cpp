/*
 * Builds a test install's data and drives transfer commands against it for the transfer tests.
 * Helpers write store records through a StoreConnection opened on first use, register catalogs,
 * connections and field associations in the install's ini and Datacon files, and make SQLite or
 * PostgreSQL target databases. runAll and runCatalog run a TransferCommand with a fixed clock,
 * while TransferRecord collects what its signals and its TransferTexts emit until waitUntilDone
 * sees it stop. Each target helper opens a named Qt SQL connection, drops the handle at the end of
 * an inner block, then removes the connection name so the next call can reuse it.
 */
#include "tests/transfer/transferfixture.h"

#include "shared/profilefile.h"
#include "store/storeschema.h"

#include <QProcess>
#include <QTest>

void TransferRecord::attach(TransferCommand& command) {
  // Every lambda captures this, so the record must stay at the same address for as long as the
  // command can emit; runAll and runCatalog keep both in one scope and return the record only
  // after the command has stopped.
  QObject::connect(&command, &TransferCommand::commandStarted, [this](bool all, const QString& catalog) {
    events << (all ? QStringLiteral("start all") : QStringLiteral("start ") + catalog);
  });
  QObject::connect(&command, &TransferCommand::commandFinished, [this](const TransferResult& result) {
    events << (result.all ? QStringLiteral("finish all") : QStringLiteral("finish ") + result.catalog);
  });
  // The texts object is built on the command, which the header says owns it, so it goes away with
  // the command and needs no delete here.
  auto* texts = new TransferTexts(&command, &command);
  QObject::connect(&command, &TransferCommand::event, [this](const TransferEvent& e) {
    using Kind = TransferEvent::Kind;
    switch (e.kind) {
    case Kind::TableStarted:
      events << QStringLiteral("table %1/%2<-%3").arg(e.connection, e.table, e.catalog);
      break;
    case Kind::RowsSelected:
      // RowsSelected gives the row count that the progress position is measured against; both
      // fields stay -1 when no rows are ever selected.
      maximum = e.count;
      break;
    case Kind::RowInserted:
      position = e.index;
      break;
    case Kind::TableFinished:
      // One entry per finished table, in the order the command reports them; inserted() sums
      // these.
      tables.append({e.connection, e.table, e.inserted, e.failed, e.errorFlag});
      break;
    case Kind::CommandFailed:
      commandFailures << e.reason;
      break;
    default:
      break;
    }
  });
  QObject::connect(texts, &TransferTexts::linesChanged, [this](const QString& l1, const QString& l2) {
    line1 = l1;
    line2 = l2;
  });
  QObject::connect(texts, &TransferTexts::errorLine, [this](const QString& l) { errors << l; });
  QObject::connect(texts, &TransferTexts::messageRaised, [this](const QString& m) { readFailures << m; });
  QObject::connect(&command, &TransferCommand::noConnection, [this] { noConnection = true; });
  QObject::connect(&command, &TransferCommand::mapdeskRequested, [this] { mapdeskRequested = true; });
}

bool waitUntilDone(TransferCommand& command, int timeoutMs) {
  // qWaitFor keeps processing events until the command reports it is no longer running, and
  // returns false if timeoutMs passes first.
  return QTest::qWaitFor([&] { return !command.isRunning(); }, timeoutMs);
}

int TransferRecord::inserted() const {
  int n = 0;
  for (const Table& t : tables)
    n += t.inserted;
  return n;
}

void TransferFixture::SetUp() {
  // A failed install stops the test before any helper touches its files.
  ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
}

void TransferFixture::TearDown() {
  // The store connection is released before the named connections are removed.
  m_store.reset();
  for (const QString& name : m_openConnections) {
    {
      // The handle lives only in this block, so no QSqlDatabase still refers to the name when
      // removeDatabase runs.
      QSqlDatabase db = QSqlDatabase::database(name, false);
      if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
  }
}

QSqlDatabase TransferFixture::store() {
  // The store Store.ini names: the install's file unless a test puts it on a server.
  if (!m_store) m_store = std::make_unique<StoreConnection>(paths().storeLocation());
  // open() is checked on every call, while the StoreConnection is built only once per test.
  EXPECT_TRUE(m_store->open()) << m_store->error().toStdString();
  return m_store->database();
}

void TransferFixture::addRecords(const QString& table, int first, int last) {
  static const QStringList types = {QStringLiteral("国内新闻"), QStringLiteral("国际新闻"), QStringLiteral("科技新闻")};
  QSqlDatabase db = store();
  QSqlQuery q(db);
  // The statement is prepared once and re-bound for each id; an ASSERT failure here returns from
  // this helper only, not from the test body.
  ASSERT_TRUE(q.prepare(QStringLiteral("insert into %1(id,bigtype,type,title,content,image1,image2,image3,getdate,"
                                       "gettime,state,Himage1,Himage2,Himage3,Limage1,Limage2,Limage3) values"
                                       "(:id,:big,:type,:title,:content,'','','',:d,:t,:state,'','','','','','')")
                            .arg(StoreSchema::quoteIdentifier(table))))
      << q.lastError().text().toStdString();
  for (int id = first; id <= last; ++id) {
    q.bindValue(":id", id);
    q.bindValue(":big", table);
    // For example, id 30 takes types[0], and its day is 30 % 28 + 1 = 3, written "03".
    q.bindValue(":type", types[id % 3]);
    q.bindValue(":title", QStringLiteral("t%1").arg(id));
    q.bindValue(":content", QStringLiteral("<p>c%1</p>").arg(id));
    q.bindValue(":d", QStringLiteral("2026-12-%1").arg(id % 28 + 1, 2, 10, QChar(u'0')));
    q.bindValue(":t", QStringLiteral("2026-12-%1 08:00:00").arg(id % 28 + 1, 2, 10, QChar(u'0')));
    q.bindValue(":state", StoreSchema::stateText(RecordState::Collected));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
}

void TransferFixture::setField(const QString& table, int id, const QString& column, const QVariant& value) {
  QSqlQuery q(store());
  // Table and column are quoted as identifiers; only the value and id are bound.
  ASSERT_TRUE(q.prepare(QStringLiteral("update %1 set %2=:v where id=:id")
                            .arg(StoreSchema::quoteIdentifier(table), StoreSchema::quoteIdentifier(column))));
  q.bindValue(":v", value);
  q.bindValue(":id", id);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

QString TransferFixture::stateOf(const QString& table, int id) {
  QSqlQuery q(store());
  q.prepare(QStringLiteral("select state from %1 where id=:id").arg(StoreSchema::quoteIdentifier(table)));
  q.bindValue(":id", id);
  if (!q.exec() || !q.next()) return QStringLiteral("<none>");
  return q.value(0).toString();
}

QStringList TransferFixture::countByState(const QString& table) {
  QSqlQuery q(store());
  QStringList out;
  if (!q.exec(QStringLiteral("select state, count(*) from %1 group by state order by state")
                  .arg(StoreSchema::quoteIdentifier(table))))
    return {q.lastError().text()};
  while (q.next())
    out << q.value(0).toString() + u'|' + q.value(1).toString();
  return out;
}

void TransferFixture::addCatalog(const QString& catalog) {
  ProfileFile ini(paths().configuration(QStringLiteral("Catalog.ini")));
  // The catalog is listed in Catalogs with itself as both key and value.
  ASSERT_TRUE(ini.writeString(QStringLiteral("Catalogs"), catalog, catalog));
  // The template catalog's label-to-column pairs are copied under "<catalog>Fields".
  for (const auto& [label, column] : ini.readSectionValues(QStringLiteral("新闻Fields")))
    ASSERT_TRUE(ini.writeString(catalog + QStringLiteral("Fields"), label, column));
  QSqlQuery q(store());
  // The condition 2>3 is false for every row, so the new table gets the template's columns and no
  // records.
  ASSERT_TRUE(q.exec(
      QStringLiteral("create table %1 as select * from \"新闻\" where 2>3").arg(StoreSchema::quoteIdentifier(catalog))))
      << q.lastError().text().toStdString();
}

void TransferFixture::addConnection(const QString& name, const QString& connectionString) {
  ConnectionList list(paths().file(QStringLiteral("Datacon")));
  // The name goes into the Datacon list first; the connection string is then written to the
  // association file that list gives for the name.
  ASSERT_TRUE(list.add(name));
  TWriteIni w(list.associationFile(name));
  ASSERT_TRUE(w.createConnection(connectionString));
}

void TransferFixture::category(const QString& connection, const QString& table, const QString& field,
                               const QString& catalog, const QString& catalogField) {
  // Each association helper rereads the connection's association file, sets table, field, kind and
  // value, and saves one association.
  TWriteIni w(ConnectionList(paths().file(QStringLiteral("Datacon"))).associationFile(connection));
  w.setTable(table);
  w.setField(field);
  w.setKind(TWriteIni::Category);
  w.setCatalog(catalog);
  w.setValue(catalogField);
  ASSERT_TRUE(w.SaveAssociation());
}

void TransferFixture::constant(const QString& connection, const QString& table, const QString& field,
                               const QString& value) {
  TWriteIni w(ConnectionList(paths().file(QStringLiteral("Datacon"))).associationFile(connection));
  w.setTable(table);
  w.setField(field);
  w.setKind(TWriteIni::Constant);
  w.setValue(value);
  ASSERT_TRUE(w.SaveAssociation());
}

void TransferFixture::script(const QString& connection, const QString& table, const QString& field,
                             const QList<Association::ScriptRule>& rules) {
  TWriteIni w(ConnectionList(paths().file(QStringLiteral("Datacon"))).associationFile(connection));
  w.setTable(table);
  w.setField(field);
  w.setKind(TWriteIni::Script);
  // The stored value is only a label; the rules passed to SaveAssociation carry the script.
  w.setValue(QStringLiteral("script of ") + field);
  ASSERT_TRUE(w.SaveAssociation(rules));
}

void TransferFixture::pending(const QString& table, qint64 first, qint64 last) {
  ASSERT_TRUE(PendingRanges(paths().datacon(QStringLiteral("_InsertRecords.qdt"))).append(table, first, last));
}

QStringList TransferFixture::pendingKeys(const QString& table) const {
  return PendingRanges(paths().datacon(QStringLiteral("_InsertRecords.qdt"))).keys(table);
}

QString TransferFixture::sqliteTarget(const QString& name, const QStringList& statements) {
  // The file lands in the fixture's temporary directory, so it goes away with the fixture.
  const QString path = m_targets.filePath(name);
  const QString text = QStringLiteral("Provider=SQLite;Data Source=") + path;
  {
    QString error;
    QSqlDatabase db = ConnectionString::open(text, QStringLiteral("fixture-target"), &error);
    EXPECT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db);
    for (const QString& s : statements)
      EXPECT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture-target"));
  return text;
}

QString TransferFixture::postgresTarget(const QStringList& statements) {
  const QString text = qEnvironmentVariable("VORN_TEST_PG");
  // An empty result tells tests that no PostgreSQL server is configured.
  if (text.isEmpty()) return {};
  {
    QString error;
    QSqlDatabase db = ConnectionString::open(text, QStringLiteral("fixture-pg"), &error);
    EXPECT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db);
    for (const QString& s : statements)
      EXPECT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture-pg"));
  return text;
}

QStringList TransferFixture::rows(const QString& connectionString, const QString& sql) {
  QStringList out;
  {
    QString error;
    QSqlDatabase db = ConnectionString::open(connectionString, QStringLiteral("fixture-read"), &error);
    EXPECT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
    while (q.next()) {
      QStringList values;
      for (int i = 0; i < q.record().count(); ++i)
        values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
      out << values.join(u'|');
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture-read"));
  return out;
}

TransferRecord TransferFixture::runAll() {
  TransferCommand command(paths());
  // A fixed clock makes the timestamps in the log lines predictable.
  command.setClock([] { return kClock; });
  TransferRecord record;
  record.attach(command);
  command.transferAll();
  EXPECT_TRUE(waitUntilDone(command)) << "the transfer did not end";
  return record;
}

TransferRecord TransferFixture::runCatalog(const QString& catalog) {
  TransferCommand command(paths());
  command.setClock([] { return kClock; });
  TransferRecord record;
  record.attach(command);
  command.transferCatalog(catalog);
  EXPECT_TRUE(waitUntilDone(command)) << "the transfer did not end";
  return record;
}

CtlResult vornctl(const QString& installDir, const QStringList& args) {
  QProcess p;
  // VORN_VORNCTL is a compile-time definition giving the program to run; the arguments always
  // begin with --install installDir transfer.
  p.start(QStringLiteral(VORN_VORNCTL), QStringList{"--install", installDir, "transfer"} + args);
  // The wait is capped at 120000 ms; output is read as UTF-8 once it returns.
  EXPECT_TRUE(p.waitForFinished(120000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
