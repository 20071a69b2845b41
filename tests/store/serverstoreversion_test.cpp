#include "tests/store/storebackend.h"
#include "tests/store/storeprobe.h"

#include "platform/connectionstring.h"
#include "store/storechangelistener.h"
#include "store/storeconnection.h"
#include "store/storemigration.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Qt::Literals::StringLiterals;

// The sort indexes of the store's tables, each as "table: definition from its columns on".
const QString kSortIndexes =
    u"select c.relname || ': ' || substr(pg_get_indexdef(i.indexrelid), strpos(pg_get_indexdef(i.indexrelid), '('))"
    " from pg_index i join pg_class c on c.oid = i.indrelid join pg_class x on x.oid = i.indexrelid"
    " where c.relnamespace = current_schema()::regnamespace and c.relname in ('新闻', '体育')"
    " and pg_get_indexdef(i.indexrelid) like '%(type, state, %' order by 1"_s;

// What an open that changes nothing leaves as it was: the indexes and the count functions.
const QString kMadeObjects = u"select x.relname || ' ' || x.oid from pg_index i join pg_class x on x.oid = i.indexrelid"
                             " where x.relnamespace = current_schema()::regnamespace"
                             " union all select p.proname || ' ' || p.xmin from pg_proc p"
                             " where p.pronamespace = current_schema()::regnamespace order by 1"_s;

class ServerStoreVersionTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (StoreBackend::onServer()) GTEST_SKIP() << "the older store is made in a schema of its own";
    m_store = StoreBackend::freshServerStore();
    if (m_store.isEmpty()) GTEST_SKIP() << "no test server (VORN_TEST_PG)";
    // The older store is made with plain statements, as the version before made it.
    QFile fixture(QStringLiteral(VORN_STORE_TEST_DATA "/serverstore_unversioned.sql"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString name = u"vorn-older-store"_s;
    {
      QString error;
      QSqlDatabase db = ConnectionString::open(m_store, name, &error);
      ASSERT_TRUE(db.isOpen()) << error.toStdString();
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec(QString::fromUtf8(fixture.readAll()))) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
  }

  QStringList column(const QString& sql) {
    StoreProbe probe(m_store);
    QStringList out;
    for (const QVariant& v : probe.column(sql))
      out << v.toString();
    EXPECT_TRUE(probe.error().isEmpty()) << probe.error().toStdString();
    return out;
  }

  QString m_store;
};

TEST_F(ServerStoreVersionTest, AnOlderStoreIsBroughtUpToDateOnceWhenOpened) {
  {
    StoreConnection store(m_store);
    ASSERT_TRUE(store.open()) << store.error().toStdString();
  }
  EXPECT_EQ(column(u"select version from vorn_store_version"_s), QStringList{u"2"_s});
  // Every sort index ends in the id, none of the old ones is left, and no other is lost.
  EXPECT_EQ(column(kSortIndexes),
            (QStringList{
                u"体育: (type, state, getdate NULLS FIRST, id)"_s, u"体育: (type, state, gettime NULLS FIRST, id)"_s,
                u"体育: (type, state, title NULLS FIRST, id)"_s, u"新闻: (type, state, getdate NULLS FIRST, id)"_s,
                u"新闻: (type, state, gettime NULLS FIRST, id)"_s, u"新闻: (type, state, title NULLS FIRST, id)"_s}));
  EXPECT_EQ(column(u"select count(*) from pg_indexes where schemaname = current_schema()"
                   " and tablename in ('新闻', '体育')"_s),
            QStringList{u"16"_s});

  // The counts the old functions kept stay right, and the new ones keep them so: a row of
  // every kind comes, moves, goes to the trash and goes.
  StoreProbe probe(m_store);
  ASSERT_TRUE(probe.exec(u"insert into \"体育\"(bigtype, type, title, state, folder) values"
                         " ('体育', '足球', '新的', '未入库', null), ('体育', '篮球', '收藏的', '未入库', '收藏')"_s))
      << probe.error().toStdString();
  ASSERT_TRUE(probe.exec(u"update \"体育\" set ifread = 1 where title = '第一场'"_s));
  ASSERT_TRUE(probe.exec(u"update \"体育\" set folder = '收藏', gettime = '2026-12-02 10:00:00',"
                         " getdate = '2026-12-02', title = '收藏的', type = '篮球' where title = '第二场'"_s));
  ASSERT_TRUE(probe.exec(u"update \"体育\" set state = '删除' where title = '没有分类'"_s));
  ASSERT_TRUE(probe.exec(u"delete from \"体育\" where title = '删掉的' and id = (select min(id) from \"体育\""
                         " where title = '删掉的')"_s));
  StoreMigration::CheckReport report;
  QString error;
  ASSERT_TRUE(StoreMigration::check(m_store, &report, &error)) << error.toStdString();
  EXPECT_EQ(report.tables, (QStringList{u"体育"_s, u"新闻"_s}));
  EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(u'\n').toStdString();

  // A second open changes nothing.
  const QStringList made = column(kMadeObjects);
  {
    StoreConnection again(m_store);
    ASSERT_TRUE(again.open()) << again.error().toStdString();
  }
  EXPECT_EQ(column(kMadeObjects), made);
}

TEST_F(ServerStoreVersionTest, ReadersOfAnOlderStoreHearOfChangesOnceItIsOpened) {
  StoreChangeListener listener(m_store, 200);
  QSignalSpy listening(&listener, &StoreChangeListener::listening);
  QSignalSpy changed(&listener, &StoreChangeListener::tableChanged);
  ASSERT_TRUE(listening.wait(10000));
  StoreProbe probe(m_store);
  ASSERT_TRUE(probe.exec(u"update \"体育\" set ifread = 1 where title = '第一场'"_s)) << probe.error().toStdString();
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_EQ(changed.first().first().toString(), u"体育"_s);
}

// Two programs opening an older store at once: one brings it up to date, the other finds it
// done, and both use it.
TEST_F(ServerStoreVersionTest, TwoProgramsOpeningAtOnceBothOpenIt) {
  bool opened[2] = {false, false};
  QString errors[2];
  auto open = [&](int i) {
    StoreConnection store(m_store);
    opened[i] = store.open();
    errors[i] = store.error();
  };
  std::thread first(open, 0);
  std::thread second(open, 1);
  first.join();
  second.join();
  EXPECT_TRUE(opened[0]) << errors[0].toStdString();
  EXPECT_TRUE(opened[1]) << errors[1].toStdString();
  EXPECT_EQ(column(u"select version from vorn_store_version"_s), QStringList{u"2"_s});
  EXPECT_EQ(column(u"select count(*) from pg_indexes where schemaname = current_schema()"
                   " and indexdef like '%(type, state, %'"_s),
            QStringList{u"6"_s});
}

} // namespace
