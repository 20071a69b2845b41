#include "store/collectionstore.h"
#include "store/storelog.h"
#include "store/storeupkeep.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing picture is stored as "" and never as NULL: a null QString binds as NULL.
QString text(const QString& s) {
  return s.isNull() ? QString(u""_s) : s;
}

const QString kInsertSql =
    QStringLiteral("insert into %1(bigtype,type,title,content,image1,image2,image3,getdate,gettime,state,"
                   "Himage1,Himage2,Himage3,Limage1,Limage2,Limage3)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
} // namespace

CollectionStore::CollectionStore(const QString& storeFile)
    : m_store(storeFile), m_clock([] { return QDateTime::currentDateTime(); }) {
  if (!m_store.open()) {
    m_lastError = m_store.error();
    return;
  }
  // A run commits once per article. In WAL mode a commit that is not synced at once still
  // survives a crash of the program; only a power cut can lose the last ones, and the run's
  // journal, lost with them, then has the next run collect them again.
  m_store.dialect().setDurableCommits(m_store.database(), false);
}

bool CollectionStore::isOpen() const {
  return m_store.isOpen();
}

std::optional<int> CollectionStore::selectNextId(const QString& catalog) {
  QSqlQuery q(m_store.database());
  q.setForwardOnly(true);
  if (!q.exec(m_store.dialect().nextIdSql(catalog)) || !q.next()) return std::nullopt;
  return q.value(0).toInt();
}

int CollectionStore::GetNextId(const QString& catalog) {
  if (!isOpen()) return 1;
  std::optional<int> id = selectNextId(catalog);
  if (!id) {
    if (!tableExists(catalog)) {
      if (!createTableLike(catalog, StoreSchema::kTemplateTable))
        qCWarning(lcStore) << "cannot create the table of catalog" << catalog << m_lastError;
      return 1;
    }
    // The table is there, so the select failed for another reason (a store busy for long):
    // one more try before falling back, since a wrong first id marks the wrong rows later.
    id = selectNextId(catalog);
  }
  // The run's range begins at this id: a server's sequence is made to give it next.
  if (id) continueIdsAt(catalog, *id);
  return id.value_or(1);
}

bool CollectionStore::continueIdsAt(const QString& catalog, qint64 next) {
  if (!isOpen()) return false;
  QString error;
  if (m_store.dialect().continueIdsAt(m_store.database(), catalog, next, &error)) return true;
  m_lastError = error;
  qCWarning(lcStore) << "the ids of" << catalog << "cannot be set to go on at" << next << ":" << error;
  return false;
}

bool CollectionStore::reachable() {
  if (!isOpen()) return false;
  QSqlQuery q(m_store.database());
  if (q.exec(QStringLiteral("select 1")) && q.next()) return true;
  // A driver that found its connection gone may have closed it, and then says nothing more.
  m_lastError = q.lastError().text().trimmed();
  if (m_lastError.isEmpty()) m_lastError = m_store.database().lastError().text().trimmed();
  if (m_lastError.isEmpty()) m_lastError = QStringLiteral("the connection to the store was lost");
  return false;
}

bool CollectionStore::tableExists(const QString& table) {
  QSqlQuery q(m_store.database());
  q.prepare(m_store.dialect().tableNameSql());
  q.addBindValue(table);
  return q.exec() && q.next();
}

bool CollectionStore::createTableLike(const QString& table, const QString& templateTable) {
  if (!isOpen()) return false;
  QSqlDatabase db = m_store.database();
  if (!m_store.dialect().createTableLike(db, table, templateTable, &m_lastError)) return false;
  // A store that keeps counts and a title index for its template keeps them for the new
  // table from its first row on; elsewhere the reader builds them at its next start.
  if (StoreUpkeep::keepsCounts(db, templateTable)) {
    QString error;
    if (!StoreUpkeep::build(db, {table}, {}, &error))
      qCWarning(lcStore) << "counts and title index of" << table << "not built:" << error;
  }
  return true;
}

CollectionStore::~CollectionStore() {
  releaseCatalog();
}

bool CollectionStore::takeCatalog(const QString& catalog, const QStringList& tables) {
  if (!isOpen()) return false;
  releaseCatalog();
  QStringList names{u"vorn catalog "_s + StoreDialect::foldedName(catalog),
                    u"vorn table "_s + StoreDialect::foldedName(catalog)};
  for (const QString& table : tables)
    if (const QString name = u"vorn table "_s + StoreDialect::foldedName(table);
        !table.isEmpty() && !names.contains(name))
      names << name;
  // All or nothing, without waiting: an agent that waited for a table while holding its
  // catalog could wait for an agent waiting for it.
  for (const QString& name : std::as_const(names)) {
    QString error;
    if (m_store.dialect().tryLock(m_store.database(), name, &error)) {
      m_takenLocks << name;
      continue;
    }
    releaseCatalog();
    if (!error.isEmpty()) m_lastError = error;
    return false;
  }
  return true;
}

void CollectionStore::releaseCatalog() {
  const QStringList taken = std::exchange(m_takenLocks, {});
  if (!isOpen()) return;
  for (const QString& name : taken)
    m_store.dialect().unlock(m_store.database(), name);
}

CollectionStore::ItemInsert CollectionStore::itemInsert(const StoredItem& item) const {
  const QDateTime now = m_clock();
  ItemInsert insert;
  insert.sql = kInsertSql.arg(StoreSchema::quoteIdentifier(item.table));
  insert.values = {text(item.bigtype), text(item.type), text(item.title), text(item.content)};
  for (int i = 0; i < 3; ++i)
    insert.values << text(item.image[i]);
  insert.values << StoreSchema::dateText(now.date()) << StoreSchema::dateTimeText(now)
                << StoreSchema::stateText(RecordState::Collected);
  for (int i = 0; i < 3; ++i)
    insert.values << text(item.himage[i]);
  for (int i = 0; i < 3; ++i)
    insert.values << text(item.limage[i]);
  return insert;
}

bool CollectionStore::InsertItem(const StoredItem& item) {
  if (!isOpen()) return false;
  const ItemInsert insert = itemInsert(item);
  QSqlError error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto prepared = m_inserts.find(item.table);
    if (prepared == m_inserts.end()) {
      QSqlQuery fresh(m_store.database());
      if (!fresh.prepare(insert.sql)) {
        error = fresh.lastError();
        if (StoreConnection::mayPassOnRetry(error)) continue;
        m_lastError = error.text();
        return false;
      }
      prepared = m_inserts.insert(item.table, fresh);
    }
    QSqlQuery& q = *prepared;
    for (int i = 0; i < insert.values.size(); ++i)
      q.bindValue(i, insert.values[i]);
    if (q.exec()) return true;
    error = q.lastError();
    // A statement that failed is prepared afresh for the next row.
    m_inserts.erase(prepared);
    if (!StoreConnection::mayPassOnRetry(error)) break;
  }
  m_lastError = error.text();
  qCDebug(lcStore) << "item not stored:" << m_lastError;
  return false;
}
