/*
 * Tests DownloadNames. suggestedName turns an address into one file name with no path in it. claim
 * returns a full path in the target folder whose name no existing file or earlier claim on the
 * same object uses.
 */
#include "download/downloadnames.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString t(const char* text) {
  return QString::fromUtf8(text);
}

struct NameCase {
  const char* address;
  const char* name;
};

class SuggestedNameTest : public ::testing::TestWithParam<NameCase> {};

// The cases show the last path segment is percent-decoded and then cut after any slash or
// backslash. Query, fragment, leading dots and control characters are removed, and a segment with
// nothing left, such as "..", gives download.
TEST_P(SuggestedNameTest, TakesTheLastPathSegmentMadeSafe) {
  EXPECT_EQ(DownloadNames::suggestedName(QUrl(t(GetParam().address))), t(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SuggestedNameTest,
    ::testing::Values(NameCase{"http://h/files/setup.zip", "setup.zip"},
                      NameCase{"http://h/files/setup.zip?v=2&x=/y/z#part/q", "setup.zip"},
                      NameCase{"http://h/../../x", "x"}, NameCase{"http://h/..%2F..%2Fescape.txt", "escape.txt"},
                      NameCase{"http://h/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", "passwd"},
                      NameCase{"http://h/etc/passwd", "passwd"}, NameCase{"http://h/a%5C..%5Cevil.exe", "evil.exe"},
                      NameCase{"http://h/", "download"}, NameCase{"http://h", "download"},
                      NameCase{"http://h/..", "download"}, NameCase{"http://h/a/%2E%2E", "download"},
                      NameCase{"http://h/a/.bashrc", "bashrc"},
                      NameCase{"http://h/%E6%96%B0%E9%97%BB%20%E5%9B%BE.jpg", "新闻 图.jpg"},
                      NameCase{"http://h/a%00b%0A.txt", "ab.txt"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(DownloadNamesTest, LongNamesAreCutBelowTheFileSystemLimit) {
  // 300 three-byte characters plus .zip is 904 bytes in UTF-8; the name must come out at 200 bytes
  // or less and still be non-empty.
  const QString name = DownloadNames::suggestedName(QUrl("http://h/" + QString(300, u'新') + ".zip"));
  EXPECT_LE(name.toUtf8().size(), 200);
  EXPECT_FALSE(name.isEmpty());
}

TEST(DownloadNamesTest, ClaimedNamesAreUniqueOnDiskAndWithinTheRun) {
  QTemporaryDir dir;
  writeFileBytes(dir.path() + "/report.pdf", "old");
  DownloadNames names(dir.path());
  // report.pdf already exists, so the first claim gets report(2).pdf and the next gets
  // report(3).pdf. REPORT.pdf then gets (4), so names clash in any case. The ..%2Fdownload address
  // reduces to download, which the root address already took. The number goes before the whole
  // .tar.gz.
  const QStringList paths = {
      names.claim(QUrl("http://a/report.pdf")),     names.claim(QUrl("http://b/x/report.pdf?v=1")),
      names.claim(QUrl("http://c/REPORT.pdf")),     names.claim(QUrl("http://d/")),
      names.claim(QUrl("http://e/..%2Fdownload")),  names.claim(QUrl("http://f/archive.tar.gz")),
      names.claim(QUrl("http://g/archive.tar.gz")),
  };
  const QString d = dir.path() + "/";
  EXPECT_EQ(paths, QStringList({d + "report(2).pdf", d + "report(3).pdf", d + "REPORT(4).pdf", d + "download",
                                d + "download(2)", d + "archive.tar.gz", d + "archive(2).tar.gz"}));
  for (const QString& path : paths)
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath()) << path.toStdString();
  // The existing file is only avoided, never overwritten.
  EXPECT_EQ(readFileBytes(d + "report.pdf"), "old");
}

} // namespace
