/*
 * Builds a test install whose store gains a second catalog table made like the template, then
 * opens a StoreProbe of its own on that store; add, column and count all run SQL through that
 * probe. m_ok is true only when the install, the new table and the probe all succeed. The methods
 * use m_probe without a check, so a fixture must be ok before they are called.
 */
#include "tests/store/storefixture.h"
#include "tests/store/storebackend.h"

#include "store/collectionstore.h"
#include "store/storeschema.h"

StoreFixture::StoreFixture() {
  if (!m_install.ok()) {
    m_error = m_install.error();
    return;
  }
  {
    // Kept in its own scope so this connection is closed before the probe opens.
    CollectionStore maker(store());
    if (!maker.createTableLike(QStringLiteral("体育"), StoreSchema::kTemplateTable)) {
      m_error = maker.lastError();
      return;
    }
  }
  m_probe = std::make_unique<StoreProbe>(store());
  m_ok = m_probe->ok();
  if (!m_ok) m_error = m_probe->error();
}

QString StoreFixture::store() const {
  return StoreBackend::storeOf(m_install);
}

void StoreFixture::add(const FixtureRow& row) {
  // bigtype is set to the table name; the image and Limage columns are always empty; ifread is
  // stored as 0 or 1.
  if (!m_probe->exec(
          QStringLiteral("insert into %1(bigtype,type,title,content,image1,image2,image3,getdate,gettime,state,"
                         "Himage1,Himage2,Himage3,Limage1,Limage2,Limage3,ifread,folder)"
                         " values(?,?,?,?,'','','',?,?,?,?,?,?,'','','',?,?)")
              .arg(StoreSchema::quoteIdentifier(row.table)),
          {row.table, row.type, row.title, row.content, row.getdate, row.gettime, row.state, row.himage[0],
           row.himage[1], row.himage[2], row.ifread ? 1 : 0, row.folder}))
    qFatal("fixture row not stored: %s", qPrintable(m_probe->error()));
}

void StoreFixture::add(const QList<FixtureRow>& rows) {
  // Each row goes through the single-row add on the same probe connection, so all of them fall
  // inside this one transaction.
  if (!m_probe->exec(QStringLiteral("begin"))) qFatal("%s", qPrintable(m_probe->error()));
  for (const FixtureRow& r : rows)
    add(r);
  if (!m_probe->exec(QStringLiteral("commit"))) qFatal("%s", qPrintable(m_probe->error()));
}

QVariantList StoreFixture::column(const QString& table, const QString& title, const QString& column) {
  return m_probe->column(QStringLiteral("select %1 from %2 where title = ? order by id")
                             .arg(StoreSchema::quoteIdentifier(column), StoreSchema::quoteIdentifier(table)),
                         {title});
}

int StoreFixture::count(const QString& table, const QString& where) {
  const QVariantList n = m_probe->column(
      QStringLiteral("select count(*) from %1 where %2").arg(StoreSchema::quoteIdentifier(table), where));
  // -1 when the query gives no row. The where text is inserted unquoted; the default "1" counts
  // every row.
  return n.isEmpty() ? -1 : n.first().toInt();
}
