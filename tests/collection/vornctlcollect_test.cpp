// vornctl collect over a fresh install: the sample site that ships with it is collected
// without a network.
#include "tests/collection/runfixture.h"

#include <QProcess>

namespace {

struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

Result vornctl(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(VORN_VORNCTL), args);
  EXPECT_TRUE(p.waitForFinished(60000));
  Result r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

using VornctlCollectTest = RunFixture;

TEST_F(VornctlCollectTest, CollectsTheSampleSiteOnce) {
  const Result first = vornctl({"--install", m_install.dir(), "collect", "新闻"});
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  EXPECT_EQ(first.out, "新闻: 5 links taken, 5 items stored, range 1-5 written\n") << first.err.toStdString();
  EXPECT_TRUE(first.err.contains("正在接收新闻信息")) << first.err.toStdString();

  const QList<QVariantMap> r = rows();
  EXPECT_EQ(column(r, "type"), QStringList({"国内新闻", "国内新闻", "国内新闻", "科技新闻", "科技新闻"}));
  EXPECT_EQ(r[0].value("title").toString(), "我国首座跨海高铁大桥全线贯通");
  EXPECT_TRUE(r[0].value("content").toString().startsWith("&nbsp;&nbsp;&nbsp;&nbsp;记者从建设单位获悉"))
      << r[0].value("content").toString().toStdString();
  EXPECT_FALSE(r[0].value("content").toString().contains("返回列表"));
  EXPECT_TRUE(r[0].value("Himage1").toString().endsWith("/Sample/news/images/pic1.jpg"));
  EXPECT_EQ(r[0].value("Himage2").toString(), "");
  EXPECT_TRUE(r[3].value("content").toString().startsWith("&nbsp;&nbsp;&nbsp;&nbsp;研究团队"));
  EXPECT_EQ(ranges(), QStringList({"1-5"}));
  const ProfileFile historyFile(paths().configuration("PelmoCollect.qdt"));
  EXPECT_EQ(historyFile.readSections().size(), 2);

  const Result second = vornctl({"--install", m_install.dir(), "collect", "--all"});
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_EQ(second.out, "新闻: 0 links taken, 0 items stored, no range written\n");
  EXPECT_EQ(rows().size(), 5);
  EXPECT_EQ(ranges(), QStringList({"1-5"}));
}

TEST_F(VornctlCollectTest, MissingPiecesGiveAMessageAndFailure) {
  struct Case {
    const char* name;
    QStringList args;
    const char* message;
  };
  const QString dir = m_install.dir();
  QFile::rename(m_install.path("Configuration/Catalog.ini"), m_install.path("Catalog.saved"));
  const Case noCatalogIni{"no Catalog.ini", {"--install", dir, "collect", "新闻"}, "Catalog.ini does not exist"};
  const Result r1 = vornctl(noCatalogIni.args);
  EXPECT_NE(r1.exitCode, 0);
  EXPECT_TRUE(r1.err.contains(noCatalogIni.message)) << r1.err.toStdString();
  QFile::rename(m_install.path("Catalog.saved"), m_install.path("Configuration/Catalog.ini"));

  const Case cases[] = {
      {"unknown catalog", {"--install", dir, "collect", "体育"}, "is not a catalog"},
      {"no catalog named", {"--install", dir, "collect"}, "usage"},
      {"no install folder", {"--install", dir + "/nowhere", "collect", "新闻"}, "does not exist"},
  };
  for (const Case& c : cases) {
    const Result r = vornctl(c.args);
    EXPECT_NE(r.exitCode, 0) << c.name;
    EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
  }
  QFile::remove(m_install.path("tremcollection.dat"));
  const Result r2 = vornctl({"--install", dir, "collect", "新闻"});
  EXPECT_NE(r2.exitCode, 0);
  EXPECT_TRUE(r2.err.contains("tremcollection.dat does not exist")) << r2.err.toStdString();
  EXPECT_FALSE(QFile::exists(m_install.path("tremcollection.dat")));
}

// A list page that cannot be read is a failure of the command.
TEST_F(VornctlCollectTest, UnreadableListPageFailsTheCommand) {
  writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n坏站=\n[坏站]\nurl=http://127.0.0.1:1/list.htm\n"
                                               "accordantText=/news/\nInsertTable=新闻\natype=国内新闻\n"));
  const Result r = vornctl({"--install", m_install.dir(), "collect", "新闻"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("http://127.0.0.1:1/list.htm")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("could not be read")) << r.err.toStdString();
  EXPECT_EQ(r.out, "新闻: 0 links taken, 0 items stored, no range written\n");
}

} // namespace
