#include "tests/reader/readerfixture.h"

#include "agent/collection/collectionstore.h"
#include "platform/connectionstring.h"
#include "shared/storecolumns.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QAtomicInt s_counter;
}

const QString ReaderFixture::kCatalogIni = QStringLiteral("[Application]\r\n"
                                                          "Name=Vorn资讯\r\n"
                                                          "\r\n"
                                                          "[Catalogs]\r\n"
                                                          "新闻=新闻\r\n"
                                                          "体育=体育\r\n"
                                                          "\r\n"
                                                          "[新闻]\r\n"
                                                          "国内新闻=国内新闻\r\n"
                                                          "国际新闻=国际新闻\r\n"
                                                          "科技新闻=科技新闻\r\n"
                                                          "\r\n"
                                                          "[体育]\r\n"
                                                          "足球=足球\r\n"
                                                          "\r\n"
                                                          "[UserCatalogs]\r\n"
                                                          "收藏=收藏\r\n"
                                                          "存档=存档\r\n"
                                                          "\r\n"
                                                          "[Trash]\r\n"
                                                          "Trash=垃圾箱\r\n");

ReaderFixture::ReaderFixture()
    : m_connectionName(QStringLiteral("reader-fixture-%1").arg(s_counter.fetchAndAddRelaxed(1))) {
  if (!m_install.ok()) {
    m_error = m_install.error();
    return;
  }
  writeFileBytes(m_install.path(QStringLiteral("Configuration/Catalog.ini")), gbk(kCatalogIni));
  {
    CollectionStore maker(ConnectionString::forLocalStore(store()));
    if (!maker.createTableLike(QStringLiteral("体育"), Store::kTemplateTable)) {
      m_error = maker.lastError();
      return;
    }
  }
  m_db = ConnectionString::open(ConnectionString::forLocalStore(store()), m_connectionName, &m_error);
  m_ok = m_db.isValid();
}

ReaderFixture::~ReaderFixture() {
  if (m_db.isValid()) m_db.close();
  m_db = QSqlDatabase();
  if (QSqlDatabase::contains(m_connectionName)) QSqlDatabase::removeDatabase(m_connectionName);
}

void ReaderFixture::add(const FixtureRow& row) {
  QSqlQuery q(m_db);
  q.prepare(QStringLiteral("insert into %1(bigtype,type,title,content,image1,image2,image3,getdate,gettime,state,"
                           "Himage1,Himage2,Himage3,Limage1,Limage2,Limage3,ifread,folder)"
                           " values(?,?,?,?,'','','',?,?,?,?,?,?,'','','',?,?)")
                .arg(Store::quoteIdentifier(row.table)));
  for (const QVariant& v :
       QVariantList{row.table, row.type, row.title, row.content, row.getdate, row.gettime, row.state, row.himage[0],
                    row.himage[1], row.himage[2], row.ifread ? 1 : 0, row.folder})
    q.addBindValue(v);
  if (!q.exec()) qFatal("fixture row not stored: %s", qPrintable(q.lastError().text()));
}

QVariantList ReaderFixture::column(const QString& table, const QString& title, const QString& column) {
  QSqlQuery q(m_db);
  q.prepare(QStringLiteral("select %1 from %2 where title = ? order by id")
                .arg(Store::quoteIdentifier(column), Store::quoteIdentifier(table)));
  q.addBindValue(title);
  QVariantList values;
  if (q.exec())
    while (q.next())
      values << q.value(0);
  return values;
}

int ReaderFixture::count(const QString& table, const QString& where) {
  QSqlQuery q(m_db);
  if (!q.exec(QStringLiteral("select count(*) from %1 where %2").arg(Store::quoteIdentifier(table), where)) ||
      !q.next())
    return -1;
  return q.value(0).toInt();
}

void ReaderFixture::setReadIni(bool show, int seconds) {
  writeFileBytes(m_install.path(QStringLiteral("Configuration/Read.ini")),
                 QStringLiteral("[ShowTime]\r\nShow=%1\r\nShowTime=%2\r\n").arg(show ? 1 : 0).arg(seconds).toLatin1());
}
