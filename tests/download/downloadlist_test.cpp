/*
 * Tests DownloadList, which reads the [downloadlinks] section of Configuration/DownloadLinks.ini
 * under an install folder and returns its addresses in file order. It also tests
 * DownloadList::addressOf, which rebuilds one address from an INI key and value.
 */
#include "download/downloadlist.h"
#include "tests/common/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString t(const char* text) {
  return QString::fromUtf8(text);
}

TEST(DownloadListTest, ShippedExampleHoldsNoAddress) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  // The example file installed by TestInstall exists but lists no address, so a fresh install
  // fetches nothing.
  const DownloadList list{InstallPaths(install.dir())};
  ASSERT_TRUE(QFile::exists(list.fileName()));
  EXPECT_EQ(list.addresses(), QStringList());
}

TEST(DownloadListTest, MissingFileIsAnEmptyList) {
  QTemporaryDir dir;
  // With no INI file the list is empty rather than an error.
  EXPECT_EQ(DownloadList{InstallPaths(dir.path())}.addresses(), QStringList());
}

TEST(DownloadListTest, ReadsEveryLineInFileOrder) {
  QTemporaryDir dir;
  // GBK with CRLF endings. Lines in the other sections are skipped. A key with spaces and a quoted
  // value, a bare address and an address cut at "=" all give addresses. The second value for key 1
  // is dropped, and ftp is passed through here.
  writeFileBytes(dir.path() + "/Configuration/DownloadLinks.ini",
                 gbk(t("; 例子\r\n[Other]\r\n9=http://other.example/no\r\n"
                       "[downloadlinks]\r\n"
                       "1=http://a.example/one.zip\r\n"
                       "说明书 = \"https://b.example/文档/guide.pdf?v=2&lang=zh\"\r\n"
                       "https://c.example/bare.txt\r\n"
                       "http://d.example/get?id=7\r\n"
                       "1=http://a.example/second-with-same-name.zip\r\n"
                       "2=ftp://e.example/file\r\n"
                       "[Later]\r\n3=http://later.example/\r\n")));
  EXPECT_EQ(DownloadList{InstallPaths(dir.path())}.addresses(),
            QStringList({"http://a.example/one.zip", t("https://b.example/文档/guide.pdf?v=2&lang=zh"),
                         "https://c.example/bare.txt", "http://d.example/get?id=7", "ftp://e.example/file"}));
}

struct LineCase {
  const char* key;
  const char* value;
  const char* address;
};

class DownloadLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DownloadLineTest, GivesTheAddressOfALine) {
  // The cases show that when the key is itself an address and the value is non-empty, the INI
  // split at the first "=" is undone by joining key, "=" and value. Otherwise the value is the
  // address, or the key if the value is empty.
  EXPECT_EQ(DownloadList::addressOf(t(GetParam().key), t(GetParam().value)), t(GetParam().address));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DownloadLineTest,
    ::testing::Values(LineCase{"1", "http://h/a.zip", "http://h/a.zip"},
                      LineCase{"http://h/a.zip", "", "http://h/a.zip"},
                      // an address alone, cut at its first "=" by the INI rules
                      LineCase{"http://h/get?id", "7&x=1", "http://h/get?id=7&x=1"},
                      // an address alone whose query holds another address
                      LineCase{"http://h/go?next", "https://h/b.zip", "http://h/go?next=https://h/b.zip"},
                      // no address at all: passed on, for the run to refuse
                      LineCase{"3", "readme.txt", "readme.txt"}, LineCase{"readme.txt", "", "readme.txt"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
