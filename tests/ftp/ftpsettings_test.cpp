#include "ftp/ftpsettings.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0777;
  return st.st_mode & 0777;
}

// Sets the process's umask for one scope.
class Umask {
public:
  explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
  ~Umask() { ::umask(m_old); }

private:
  mode_t m_old;
};

TEST(FtpSettingsTest, SavedValuesReadBackAndThePasswordIsNotInPlainSight) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Configuration/Ftp.ini"));
  FtpSettings settings(path);
  settings.setServer(QStringLiteral("  sftp://example.org:2222/站点/files "));
  settings.setUser(QStringLiteral("上传者"));
  settings.setPassword(QStringLiteral("p@ss=word;中文 "));
  ASSERT_TRUE(settings.save()) << settings.error().toStdString();

  FtpSettings again(path);
  ASSERT_TRUE(again.load());
  EXPECT_EQ(again.server(), QStringLiteral("sftp://example.org:2222/站点/files"));
  EXPECT_EQ(again.user(), QStringLiteral("上传者"));
  EXPECT_EQ(again.password(), QStringLiteral("p@ss=word;中文 "));
  const QByteArray bytes = readFileBytes(path);
  EXPECT_FALSE(bytes.contains("p@ss=word")) << bytes.toStdString();
  EXPECT_TRUE(bytes.startsWith("[Ftp]\r\n")) << bytes.toStdString();
}

TEST(FtpSettingsTest, FileIsOwnerOnlyWhateverTheUmaskAndWhateverTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Ftp.ini"));
  FtpSettings settings(path);
  settings.setPassword(QStringLiteral("x"));
  {
    // A umask that lets everyone read new files must not reach this one.
    Umask open(0);
    ASSERT_TRUE(settings.save());
  }
  EXPECT_EQ(modeOf(path), mode_t(0600));
  EXPECT_FALSE(settings.readableByOthers());

  // A file someone made readable to all is detected, and saving puts a private file in its place.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
  EXPECT_TRUE(settings.readableByOthers());
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  EXPECT_TRUE(settings.readableByOthers());
  ASSERT_TRUE(settings.save());
  EXPECT_EQ(modeOf(path), mode_t(0600));
  EXPECT_FALSE(settings.readableByOthers());
  // No temporary file stays behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Ftp.ini")});
}

TEST(FtpSettingsTest, MissingFileReadsEmptyAndAnUnwritableFolderIsReported) {
  QTemporaryDir dir;
  FtpSettings missing(dir.filePath(QStringLiteral("none/Ftp.ini")));
  EXPECT_TRUE(missing.load());
  EXPECT_TRUE(missing.server().isEmpty());
  EXPECT_FALSE(missing.hasPassword());
  EXPECT_FALSE(missing.readableByOthers());

  // A plain file where the folder should be: nothing can be created below it.
  writeFileBytes(dir.filePath(QStringLiteral("blocked")), "file");
  FtpSettings blocked(dir.filePath(QStringLiteral("blocked/Ftp.ini")));
  blocked.setPassword(QStringLiteral("hunter2-secret"));
  EXPECT_FALSE(blocked.save());
  EXPECT_FALSE(blocked.error().isEmpty());
  EXPECT_FALSE(blocked.error().contains(QStringLiteral("hunter2-secret")));
}

} // namespace
