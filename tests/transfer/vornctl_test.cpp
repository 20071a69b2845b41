#include "store/storeschema.h"
#include "tests/transfer/transferfixture.h"

#include <QProcess>

namespace {

struct CtlResult {
  int exitCode = -1;
  QString out;
  QString err;
};

CtlResult vornctl(const QString& installDir, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(VORN_VORNCTL), QStringList{"--install", installDir, "transfer"} + args);
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST_F(TransferFixture, VornctlTransfersAndSummarisesPerTable) {
  const QString db = sqliteTarget("site.db", {"create table T (t text unique)"});
  addConnection(QStringLiteral("主站"), db);
  category(QStringLiteral("主站"), "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  addRecords(QStringLiteral("新闻"), 1, 3);
  setField(QStringLiteral("新闻"), 3, "title", "t1"); // refused by the unique column
  pending(QStringLiteral("新闻"), 1, 3);

  const CtlResult r = vornctl(m_install.dir(), {"--all"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("主站\tT\tinserted 2\tfailed 1\ntotal\tinserted 2\tfailed 1\n"));
  EXPECT_TRUE(r.err.contains(QStringLiteral("插入  \"t1\"  错误：   "))) << r.err.toStdString();
  EXPECT_EQ(rows(db, "select t from T order by t"), (QStringList{"t1", "t2"}));
  EXPECT_EQ(stateOf(QStringLiteral("新闻"), 3), StoreSchema::stateText(RecordState::Transferred));

  const CtlResult again = vornctl(m_install.dir(), {QStringLiteral("新闻")});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(again.out, QStringLiteral("主站\tT\tinserted 0\tfailed 0\ntotal\tinserted 0\tfailed 0\n"));
}

TEST_F(TransferFixture, VornctlFailsClearlyWhenNothingCanBeDone) {
  const CtlResult none = vornctl(m_install.dir(), {"--all"});
  EXPECT_NE(none.exitCode, 0);
  EXPECT_TRUE(none.err.contains("no database connection")) << none.err.toStdString();

  addConnection("site", sqliteTarget("site.db", {"create table T (t text)"}));
  category("site", "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  ASSERT_TRUE(QFile::remove(paths().store()));
  const CtlResult noStore = vornctl(m_install.dir(), {"--all"});
  EXPECT_NE(noStore.exitCode, 0);
  EXPECT_TRUE(noStore.err.contains("tremcollection.dat")) << noStore.err.toStdString();

  const CtlResult unknown = vornctl(m_install.dir(), {QStringLiteral("体育")});
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("体育"))) << unknown.err.toStdString();

  EXPECT_EQ(vornctl(m_install.dir(), {}).exitCode, 2);
}

} // namespace
