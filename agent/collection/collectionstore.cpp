#include "agent/collection/collectionstore.h"
#include "agent/collection/collectionlog.h"

#include "platform/connectionstring.h"
#include "shared/storecolumns.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
// Objects alive at the same time get distinct names (vorn-collection-0, -1, ...), so one object's
// destructor never removes another's connection.
QAtomicInt s_connectionCounter;

// A missing picture is stored as "" and never as NULL: a null QString binds as NULL.
QString text(const QString& s) {
  return s.isNull() ? QString(u""_s) : s;
}

// %1 is the quoted table name. The image placeholders count from 0 while the columns count from 1,
// so :aimage0 fills image1 and :aHimage2 fills Himage3.
const QString kInsertSql =
    QStringLiteral("insert into %1(bigtype,type,title,content,image1,image2,image3,getdate,gettime,state,"
                   "Himage1,Himage2,Himage3,Limage1,Limage2,Limage3)values(:abigtype ,:atype,:atitle,:acontent,"
                   ":aimage0,:aimage1,:aimage2,:adate,:anow,:astate,"
                   ":aHimage0,:aHimage1,:aHimage2,:aLimage0,:aLimage1,:aLimage2)");
} // namespace

CollectionStore::CollectionStore(const QString& connectionString)
    : m_connectionName(QStringLiteral("vorn-collection-%1").arg(s_connectionCounter.fetchAndAddRelaxed(1))),
      m_clock([] { return QDateTime::currentDateTime(); }) {
  // When the returned database is invalid, isOpen is false, so GetNextId answers 1 and InsertItem
  // stores nothing.
  m_db = ConnectionString::open(connectionString, m_connectionName, &m_lastError);
  if (!m_db.isValid()) qCWarning(lcCollection) << "store not opened:" << m_lastError;
}

CollectionStore::~CollectionStore() {
  if (m_db.isValid()) m_db.close();
  // The member handle is dropped before removeDatabase, because Qt warns and keeps the connection
  // while a QSqlDatabase still refers to it.
  m_db = QSqlDatabase();
  if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

bool CollectionStore::isOpen() const {
  return m_db.isValid() && m_db.isOpen();
}

// Because :aid is bound to 0, only positive ids count. A table whose largest id is 41 yields 42,
// and an empty table yields 1. nullopt means the statement could not be prepared or run, for
// instance on a missing table.
std::optional<int> CollectionStore::selectNextId(const QString& catalog) {
  QSqlQuery q(m_db);
  if (!q.prepare(QStringLiteral("select id from %1 where id>:aid order by id desc limit 1")
                     .arg(Store::quoteIdentifier(catalog))))
    return std::nullopt;
  q.bindValue(QStringLiteral(":aid"), 0);
  if (!q.exec()) return std::nullopt;
  if (q.next()) return q.value(0).toInt() + 1;
  return 1;
}

int CollectionStore::GetNextId(const QString& catalog) {
  // A closed store answers 1 without touching any table.
  if (!isOpen()) return 1;
  if (auto id = selectNextId(catalog)) return *id;
  // Only a missing table is created. The new table is empty, so 1 is returned whether or not the
  // copy succeeded.
  if (!tableExists(catalog)) {
    if (!createTableLike(catalog, Store::kTemplateTable))
      qCWarning(lcCollection) << "cannot create the table of catalog" << catalog << m_lastError;
    return 1;
  }
  // The table is there, so the select failed for another reason (a store busy for long):
  // one more try before falling back, since a wrong first id marks the wrong rows later.
  return selectNextId(catalog).value_or(1);
}

bool CollectionStore::tableExists(const QString& table) {
  QSqlQuery q(m_db);
  // The name is matched case-insensitively, as SQLite itself treats table names.
  q.prepare(QStringLiteral("select 1 from sqlite_master where type='table' and name=:n collate nocase"));
  q.bindValue(QStringLiteral(":n"), table);
  return q.exec() && q.next();
}

bool CollectionStore::createTableLike(const QString& table, const QString& templateTable) {
  QSqlQuery q(m_db);
  const QString tmpl = Store::quoteIdentifier(templateTable);
  // In table_info rows, column 1 is the name, 2 the declared type, 3 notnull, 4 the default's text
  // and 5 the position in the primary key (0 when not part of it).
  if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tmpl))) {
    m_lastError = q.lastError().text();
    return false;
  }
  QStringList columns;
  QStringList pk;
  QStringList pkColumns;
  while (q.next()) {
    const QString name = q.value(1).toString();
    QString def = Store::quoteIdentifier(name);
    const QString type = q.value(2).toString();
    if (!type.isEmpty()) def += u' ' + type;
    if (q.value(3).toInt() != 0) def += QStringLiteral(" NOT NULL");
    if (!q.value(4).isNull()) def += QStringLiteral(" DEFAULT ") + q.value(4).toString();
    columns << def;
    if (q.value(5).toInt() > 0) {
      pk << def;
      pkColumns << Store::quoteIdentifier(name);
    }
  }
  if (columns.isEmpty()) {
    m_lastError = QStringLiteral("the template table %1 does not exist").arg(templateTable);
    return false;
  }
  if (pkColumns.size() == 1) {
    // A single INTEGER PRIMARY KEY stays the row id, so ids keep coming in order.
    const int i = columns.indexOf(pk.first());
    columns[i] += QStringLiteral(" PRIMARY KEY");
  } else if (pkColumns.size() > 1) {
    columns << QStringLiteral("PRIMARY KEY(%1)").arg(pkColumns.join(u','));
  }

  struct Index {
    QString name;
    bool unique;
    QStringList keys;
  };
  QList<Index> indexes;
  // In index_list rows, column 1 is the name, 2 unique and 3 the origin. Indexes made for the
  // primary key are skipped because the column definitions already recreate them.
  if (q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(tmpl))) {
    while (q.next()) {
      const QString origin = q.value(3).toString();
      if (origin == u"pk") continue;
      indexes.append({q.value(1).toString(), q.value(2).toInt() != 0, {}});
    }
  }
  for (Index& ix : indexes) {
    QSqlQuery iq(m_db);
    if (!iq.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(Store::quoteIdentifier(ix.name)))) continue;
    while (iq.next()) {
      if (iq.value(5).toInt() == 0) continue; // not a key column
      if (iq.value(1).toInt() < 0) {          // an expression: cannot be copied by name
        // An index with any non-column key is left out entirely rather than copied with fewer
        // keys.
        ix.keys.clear();
        break;
      }
      QString key = Store::quoteIdentifier(iq.value(2).toString());
      const QString coll = iq.value(4).toString();
      if (!coll.isEmpty() && coll.compare(u"BINARY", Qt::CaseInsensitive) != 0)
        key += QStringLiteral(" COLLATE ") + coll;
      if (iq.value(3).toInt() != 0) key += QStringLiteral(" DESC");
      ix.keys << key;
    }
  }

  // The table and its indexes are created in one transaction, so a failing index leaves no
  // half-made table behind.
  if (!m_db.transaction()) {
    m_lastError = m_db.lastError().text();
    return false;
  }
  const QString target = Store::quoteIdentifier(table);
  if (!q.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(target, columns.join(QStringLiteral(", "))))) {
    m_lastError = q.lastError().text();
    m_db.rollback();
    return false;
  }
  for (const Index& ix : indexes) {
    if (ix.keys.isEmpty()) continue;
    // Renames each index after the new table. With template T and table News, index T_title
    // becomes News_title, and titleIdx becomes News_titleIdx.
    QString suffix = ix.name;
    if (suffix.startsWith(templateTable, Qt::CaseInsensitive)) suffix = suffix.mid(templateTable.size());
    const QString name =
        Store::quoteIdentifier(table + (suffix.startsWith(u'_') ? QString() : QStringLiteral("_")) + suffix);
    const QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3(%4)")
                            .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), name, target, ix.keys.join(u','));
    if (!q.exec(sql)) {
      m_lastError = q.lastError().text();
      m_db.rollback();
      return false;
    }
  }
  if (!m_db.commit()) {
    m_lastError = m_db.lastError().text();
    m_db.rollback();
    return false;
  }
  return true;
}

QString CollectionStore::imageFileName(const QString& address) {
  const int slash = address.lastIndexOf(u'/');
  const QString name = slash < 0 ? address : address.mid(slash + 1);
  if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\') || name.contains(u'/') ||
      name.contains(QChar(0)))
    return {};
  return name;
}

bool CollectionStore::InsertItem(const CollectedItem& item, const QString& downloadDir, const QString& uploadPrefix) {
  // Rejected before any statement is prepared, so lastError keeps its previous text.
  if (item.pageText.isEmpty() || item.content.isEmpty()) return false;
  if (!isOpen()) return false;
  QSqlQuery q(m_db);
  if (!q.prepare(kInsertSql.arg(Store::quoteIdentifier(item.table)))) {
    m_lastError = q.lastError().text();
    return false;
  }
  // One clock reading fills both adate and anow, so a row's date and time cannot disagree across
  // midnight.
  const QDateTime now = m_clock();
  q.bindValue(QStringLiteral(":abigtype"), text(item.table));
  q.bindValue(QStringLiteral(":atype"), text(item.atype));
  q.bindValue(QStringLiteral(":atitle"), text(item.title));
  q.bindValue(QStringLiteral(":acontent"), text(item.content));
  // Each picture fills three columns: image gets the published address, Himage the address as
  // found, Limage the local path.
  for (int i = 0; i < 3; ++i) {
    const QString& found = item.images[i];
    QString published = found;
    QString local;
    // Without a download directory, every picture keeps its found address and gets no local path.
    if (!downloadDir.isEmpty()) {
      const QString name = imageFileName(found);
      // An address without a usable file name is not copied and keeps the address as found.
      if (!found.isEmpty() && !name.isEmpty()) {
        published = uploadPrefix + u'/' + name;
        local = downloadDir + u'/' + name;
      } else if (found.isEmpty()) {
        published.clear();
      }
    }
    q.bindValue(QStringLiteral(":aimage%1").arg(i), text(published));
    q.bindValue(QStringLiteral(":aHimage%1").arg(i), text(found));
    q.bindValue(QStringLiteral(":aLimage%1").arg(i), text(local));
  }
  q.bindValue(QStringLiteral(":adate"), Store::dateText(now.date()));
  q.bindValue(QStringLiteral(":anow"), Store::dateTimeText(now));
  q.bindValue(QStringLiteral(":astate"), Store::kStateCollected);
  // Logged only at debug level, since the run goes on past a failed row.
  if (!q.exec()) {
    m_lastError = q.lastError().text();
    qCDebug(lcCollection) << "item not stored:" << m_lastError;
    return false;
  }
  return true;
}
