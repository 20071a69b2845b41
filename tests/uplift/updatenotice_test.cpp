/*
 * Checks the update notice and the settings it reads: the built-in version, that the shipped
 * Uplift.ini names no source, how UpdateSettings reads the UpdateServer key from several kinds of
 * file, and the two message texts for an empty and for a set source. The parameterised cases write
 * raw file bytes into a temporary install folder before reading, so the reader sees exactly those
 * bytes.
 */
#include "tests/common/testsupport.h"
#include "uplift/updatenotice.h"
#include "uplift/updatesettings.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QString utf8(const char* text) {
  return QString::fromUtf8(text);
}

TEST(UpdateNoticeTest, InstalledVersionIsTheSuitesVersion) {
  EXPECT_EQ(UpdateNotice::installedVersion(), "2.01");
}

TEST(UpdateNoticeTest, ShippedSettingsNameNoUpdateSource) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  ASSERT_TRUE(QFile::exists(install.path("Configuration/Uplift.ini")));
  EXPECT_EQ(UpdateSettings(InstallPaths(install.dir())).server(), QString());
}

// One settings file and the address server() must return for it; name becomes the test's suffix
// through the lambda at the end of the instantiation.
struct ServerCase {
  const char* name;
  QByteArray fileBytes; // Configuration/Uplift.ini in code page 936; empty: no file
  const char* server;
};

class UpdateServerSettingTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(UpdateServerSettingTest, ReadsTheConfiguredSource) {
  QTemporaryDir dir;
  // Empty bytes mean no file is written, so the NoFile case leaves the folder without any
  // Configuration/Uplift.ini.
  if (!GetParam().fileBytes.isEmpty()) writeFileBytes(dir.path() + "/Configuration/Uplift.ini", GetParam().fileBytes);
  EXPECT_EQ(UpdateSettings(InstallPaths(dir.path())).server(), utf8(GetParam().server));
}

// OtherCaseQuotedGbk expects section and key to match in another letter case, spaces around the
// equals sign and the quotes to be dropped, and the bytes to be read as code page 936;
// OtherSection expects the key to count only under [Update].
INSTANTIATE_TEST_SUITE_P(
    Files, UpdateServerSettingTest,
    ::testing::Values(ServerCase{"NoFile", {}, ""}, ServerCase{"NoKey", "[Update]\r\n", ""},
                      ServerCase{"EmptyValue", "[Update]\r\nUpdateServer=\r\n", ""},
                      ServerCase{"Set", "[Update]\r\nUpdateServer=https://updates.example.cn/vorn\r\n",
                                 "https://updates.example.cn/vorn"},
                      ServerCase{"OtherCaseQuotedGbk",
                                 gbk(utf8("[update]\r\nupdateserver = \"http://升级.example.cn/\"\r\n")),
                                 "http://升级.example.cn/"},
                      ServerCase{"OtherSection", "[Bulletin]\r\nUpdateServer=http://x.example/\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateNoticeTest, WithoutSourceSaysNoneIsConfiguredAndWhereToSetIt) {
  const QString text = UpdateNotice::text("2.01", {});
  EXPECT_TRUE(text.contains(utf8("当前安装的 Vorn 版本：2.01"))) << text.toStdString();
  EXPECT_TRUE(text.contains(utf8("没有配置升级服务器"))) << text.toStdString();
  EXPECT_TRUE(text.contains("Configuration/Uplift.ini")) << text.toStdString();
  EXPECT_TRUE(text.contains("UpdateServer")) << text.toStdString();
  // With an empty source the text must not carry the sentence about manual updates; the next test
  // checks the reverse.
  EXPECT_FALSE(text.contains(utf8("不能自动升级"))) << text.toStdString();
}

TEST(UpdateNoticeTest, WithSourceNamesItAndSaysUpdatesAreNotAutomatic) {
  const QString text = UpdateNotice::text("2.01", "https://updates.example.cn/vorn");
  EXPECT_TRUE(text.contains(utf8("当前安装的 Vorn 版本：2.01"))) << text.toStdString();
  EXPECT_TRUE(text.contains("https://updates.example.cn/vorn")) << text.toStdString();
  EXPECT_TRUE(text.contains(utf8("此版本不能自动升级"))) << text.toStdString();
  EXPECT_FALSE(text.contains(utf8("没有配置升级服务器"))) << text.toStdString();
}

} // namespace
