/*
 * Tests BulletinUpdate against DirectFixture, whose loopback server answers the type request and
 * the item request with rowset XML. Each test seeds Direct.dat or sets answers, runs one update
 * over what the store holds, and compares the exact request paths and the store rows before and
 * after. The cases cover the thresholds sent, ids that are not numbers, server text that reads
 * like SQL, broken and missing answers, and a server that stays silent. The store's and the
 * settings' own edge cases are tested here too.
 */
#include "direct/bulletinsettings.h"
#include "direct/bulletinstore.h"
#include "direct/bulletinupdate.h"
#include "tests/direct/directfixture.h"

#include <QDir>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

class BulletinUpdateTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_fx.ok()); }

  // Runs one update against what the store holds now.
  int update(int timeoutMs = 5000) {
    BulletinStore store(m_fx.storePath());
    const auto held = store.read();
    EXPECT_TRUE(held) << store.error().toStdString();
    // The server address comes from the install's settings, which DirectFixture set to its
    // loopback server.
    BulletinUpdate run(store, BulletinSettings(InstallPaths(m_fx.dir())).server(), &m_network, timeoutMs);
    const int added = run.run(held.value_or(BulletinContents{}));
    m_error = run.error();
    return added;
  }

  DirectFixture m_fx;
  QNetworkAccessManager m_network;
  QString m_error;
};

TEST_F(BulletinUpdateTest, EmptyStoreAsksForTypesAboveMinusOneAndItemsAboveZero) {
  m_fx.answerTypes(-1, typesAnswer({{"0", t("产品新闻")}, {"1", t("更新说明")}}));
  m_fx.answerItems(
      0, itemsAnswer({{"1", "1", t("2.01 发布"), "2026-03-01T10:00:00"}, {"2", "0", t("新网站"), "2026-04-02"}}));
  // The return counts new items only. Here two types and two items are stored, and 2 comes back.
  EXPECT_EQ(update(), 2) << m_error.toStdString();
  EXPECT_EQ(m_fx.requests(), QStringList({"/update/update.asp?UpdateSql=select+*+from+type+where+id>-1",
                                          "/update/update.asp?UpdateSql=select+*+from+newinfo+where+id>0"}));
  const QString server = m_fx.serverAddress();
  // Item type "1" is stored as 1. "2026-03-01T10:00:00" becomes "2026-03-01 10:00:00", and a
  // date-only "2026-04-02" gains " 00:00:00". Each detail address is the server +
  // "/DetailHeadLine.asp?id=" + the item id.
  EXPECT_EQ(m_fx.storeRows(),
            QStringList({t("type|0|产品新闻"), t("type|1|更新说明"),
                         t("NewInfo|1|2.01 发布|%1/DetailHeadLine.asp?id=1|2026-03-01 10:00:00").arg(server),
                         t("NewInfo|0|新网站|%1/DetailHeadLine.asp?id=2|2026-04-02 00:00:00").arg(server)}));
}

TEST_F(BulletinUpdateTest, NextUpdateAsksAboveTheLastTypeReadAndTheNumberOfItemsHeld) {
  m_fx.execute("insert into type values(0, 'a')");
  m_fx.execute("insert into type values(4, 'b')");
  for (int i = 0; i < 3; ++i)
    m_fx.execute(QStringLiteral("insert into NewInfo values(0, 't%1', 'http://x/%1', '2026-01-0%1')").arg(i + 1));
  // The types threshold is the highest stored type id (4, not 1). The items threshold is the
  // number of items held (3), because the stored items carry no id.
  m_fx.answerTypes(4, typesAnswer({}));
  m_fx.answerItems(3, itemsAnswer({}));
  const QStringList before = m_fx.storeRows();
  EXPECT_EQ(update(), 0) << m_error.toStdString();
  EXPECT_EQ(m_fx.requests(), QStringList({"/update/update.asp?UpdateSql=select+*+from+type+where+id>4",
                                          "/update/update.asp?UpdateSql=select+*+from+newinfo+where+id>3"}));
  EXPECT_EQ(m_fx.storeRows(), before);
}

TEST_F(BulletinUpdateTest, ItemWhoseIdIsNoNumberGetsNoAddress) {
  m_fx.answerTypes(-1, typesAnswer({{"0", "a"}, {"x1", "bad type"}}));
  m_fx.answerItems(0, itemsAnswer({{"1", "0", "good", "2026-01-01"},
                                   {"2 or 1=1", "0", "injected", "2026-01-02"},
                                   {"../../evil", "0", "path", "2026-01-03"},
                                   {QString(), "0", "no id", "2026-01-04"},
                                   {"3", "0", "also good", "2026-01-05"}}));
  // Only "1" and "3" are plain numbers, so 2 items are kept. "2 or 1=1", "../../evil" and the null
  // id are dropped, as is type "x1", which leaves the single row "type|0|a".
  EXPECT_EQ(update(), 2) << m_error.toStdString();
  const QString server = m_fx.serverAddress();
  EXPECT_EQ(
      m_fx.storeRows(),
      QStringList({"type|0|a",
                   QStringLiteral("NewInfo|0|good|%1/DetailHeadLine.asp?id=1|2026-01-01 00:00:00").arg(server),
                   QStringLiteral("NewInfo|0|also good|%1/DetailHeadLine.asp?id=3|2026-01-05 00:00:00").arg(server)}));
}

TEST_F(BulletinUpdateTest, ServerTextIsStoredAsSentNeverRunAsStatement) {
  const QString title = t("x', 'y', 'z', 'w'); drop table type; -- “引号”");
  m_fx.answerTypes(-1, typesAnswer({{"0", "a'); delete from NewInfo; --"}}));
  m_fx.answerItems(0, itemsAnswer({{"1", "0); drop table NewInfo; --", title, "not a date'"}}));
  // The item's type field is not a number and is stored as NULL. The title and the date go in as
  // sent, quotes included, and both tables still exist afterwards, since storeRows reads them
  // both.
  EXPECT_EQ(update(), 1) << m_error.toStdString();
  EXPECT_EQ(
      m_fx.storeRows(),
      QStringList(
          {"type|0|a'); delete from NewInfo; --",
           QStringLiteral("NewInfo|NULL|%1|%2/DetailHeadLine.asp?id=1|not a date'").arg(title, m_fx.serverAddress())}));
}

TEST_F(BulletinUpdateTest, FailedAnswerLeavesTheStoreAsItWas) {
  m_fx.execute("insert into type values(0, 'a')");
  m_fx.execute("insert into NewInfo values(0, 'old', 'http://x/1', '2026-01-01 00:00:00')");
  const QByteArray goodTypes = typesAnswer({{"1", "b"}});
  const QByteArray goodItems = itemsAnswer({{"2", "1", "new", "2026-02-01"}});
  // Each case breaks one of the two answers. Types are asked above 0, the highest stored type id,
  // and items above 1, since one item is held.
  const struct {
    const char* what;
    QByteArray types;
    int typesStatus;
    QByteArray items;
    int itemsStatus;
  } cases[] = {
      {"items answer cut off", goodTypes, 200, goodItems.left(goodItems.size() - 20), 200},
      {"items answer is an error page", goodTypes, 200, "<html><body>500</body></html>", 500},
      {"types answer is not xml", "Microsoft OLE DB error", 200, goodItems, 200},
      {"types page not found", goodTypes, 404, goodItems, 200},
  };
  const QStringList before = m_fx.storeRows();
  for (const auto& c : cases) {
    // Both routes are set again on each pass with this case's answers and statuses.
    m_fx.answerTypes(0, c.types, c.typesStatus);
    m_fx.answerItems(1, c.items, c.itemsStatus);
    EXPECT_EQ(update(), -1) << c.what;
    EXPECT_FALSE(m_error.isEmpty()) << c.what;
    // Even when only the items answer is bad, type 1 from the good types answer is missing from
    // the store. Nothing is kept unless both answers are good.
    EXPECT_EQ(m_fx.storeRows(), before) << c.what;
  }
}

TEST_F(BulletinUpdateTest, ServerThatNeverAnswersEndsAfterTheTimeout) {
  LoopbackServer::Response silent;
  silent.noAnswer = true;
  // Only the first request is silenced, so the update stops there. The 300 ms timeout bounds how
  // long it waits.
  m_fx.server().set(m_fx.route("/update/update.asp?UpdateSql=select+*+from+type+where+id>-1"), silent);
  const QStringList before = m_fx.storeRows();
  EXPECT_EQ(update(300), -1);
  EXPECT_FALSE(m_error.isEmpty());
  EXPECT_EQ(m_fx.storeRows(), before);
}

TEST(BulletinStoreTest, MissingStoreIsNeverCreated) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Direct/Direct.dat");
  BulletinStore store(path);
  // Reading a missing Direct.dat fails with an error, and the file is still absent afterwards.
  EXPECT_FALSE(store.read());
  EXPECT_FALSE(store.error().isEmpty());
  EXPECT_FALSE(QFile::exists(path));
}

TEST(BulletinSettingsTest, ServerIsReadWithoutTrailingSlashAndDefaultsToTheMakersSite) {
  QTemporaryDir dir;
  const InstallPaths install(dir.path());
  // The Configuration folder must exist before setServer can write. Trailing "//" is stripped
  // entirely, and an empty value gives back the default.
  ASSERT_TRUE(QDir().mkpath(install.file("Configuration")));
  BulletinSettings settings(install);
  EXPECT_EQ(settings.server(), BulletinSettings::kDefaultServer);
  ASSERT_TRUE(settings.setServer("http://news.example:8080//"));
  EXPECT_EQ(settings.server(), "http://news.example:8080");
  ASSERT_TRUE(settings.setServer(""));
  EXPECT_EQ(settings.server(), BulletinSettings::kDefaultServer);
}

// The news the bulletin shows comes over https unless the user names another server.
TEST(BulletinSettingsTest, MakersServerIsAskedOverHttps) {
  EXPECT_TRUE(BulletinSettings::kDefaultServer.startsWith(QStringLiteral("https://")));
  // Reads the Direct.ini in the repository's install folder, the same file that installation lays
  // out.
  const ProfileFile shipped(QStringLiteral(VORN_SOURCE_INSTALL_DIR "/Configuration/Direct.ini"));
  EXPECT_TRUE(shipped.readString("Bulletin", "BulletinServer").startsWith(QStringLiteral("https://")))
      << shipped.readString("Bulletin", "BulletinServer").toStdString();
}

} // namespace
