#include "ftp/uploadaddress.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(UploadAddressTest, AcceptedAddresses) {
  struct Case {
    QString text;
    UploadAddress::Protocol protocol;
    QString file; // the address of "a b/文件.txt"
  };
  using P = UploadAddress::Protocol;
  const QList<Case> cases = {
      {"ftp://127.0.0.1:2121", P::Ftp, "ftp://127.0.0.1:2121/a%20b/%E6%96%87%E4%BB%B6.txt"},
      // Without a scheme the login is protected by TLS: plain FTP must be asked for by name.
      {"  example.org/site/files ", P::FtpExplicitTls, "ftp://example.org/site/files/a%20b/%E6%96%87%E4%BB%B6.txt"},
      {"example.org:2121", P::FtpExplicitTls, "ftp://example.org:2121/a%20b/%E6%96%87%E4%BB%B6.txt"},
      {"FTP://Example.org/dir/", P::Ftp, "ftp://example.org/dir/a%20b/%E6%96%87%E4%BB%B6.txt"},
      {"ftps://example.org:990/up", P::FtpImplicitTls, "ftps://example.org:990/up/a%20b/%E6%96%87%E4%BB%B6.txt"},
      // Explicit TLS is plain FTP on the wire until the session turns to TLS.
      {"ftpes://example.org/up", P::FtpExplicitTls, "ftp://example.org/up/a%20b/%E6%96%87%E4%BB%B6.txt"},
      {"sftp://example.org/~/www", P::Sftp, "sftp://example.org/~/www/a%20b/%E6%96%87%E4%BB%B6.txt"},
      {"ftp://[::1]:21/x", P::Ftp, "ftp://[::1]:21/x/a%20b/%E6%96%87%E4%BB%B6.txt"},
      // A folder whose name needs encoding keeps it.
      {"ftp://example.org/%E7%AB%99", P::Ftp, "ftp://example.org/%E7%AB%99/a%20b/%E6%96%87%E4%BB%B6.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const UploadAddress a = UploadAddress::parse(c.text);
    ASSERT_TRUE(a.isValid()) << a.error().toStdString();
    EXPECT_EQ(a.protocol(), c.protocol);
    EXPECT_EQ(a.urlFor(QString::fromUtf8("a b/文件.txt")), c.file);
  }
  EXPECT_TRUE(UploadAddress::parse("ftp://example.org").isPlainText());
  EXPECT_FALSE(UploadAddress::parse("example.org").isPlainText());
  EXPECT_EQ(UploadAddress::parse("example.org/up").display(), "ftpes://example.org/up");
  for (const char* text : {"ftps://example.org", "ftpes://example.org", "sftp://example.org", "http://example.org"})
    EXPECT_FALSE(UploadAddress::parse(text).isPlainText()) << text;
  // Characters that mean something in an address are not taken as such inside a name.
  EXPECT_EQ(UploadAddress::parse("ftp://h/").urlFor("x/#1?;%.txt"), "ftp://h/x/%231%3F%3B%25.txt");
}

TEST(UploadAddressTest, RefusedAddressesSayWhyAndNeverRepeatAPassword) {
  const QStringList refused = {
      "",
      "   ",
      "http://example.org/",
      "scp://example.org/",
      "ftp://",
      "ftp://user:TopSecret99@example.org/dir",
      "sftp://user@example.org/",
      "ftp://example.org/dir?x=1",
  };
  for (const QString& text : refused) {
    SCOPED_TRACE(text.toStdString());
    const UploadAddress a = UploadAddress::parse(text);
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(a.error().isEmpty());
    EXPECT_FALSE(a.error().contains("TopSecret99"));
    EXPECT_FALSE(a.display().contains("TopSecret99"));
  }
}

} // namespace
