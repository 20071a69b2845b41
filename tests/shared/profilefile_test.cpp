/*
 * Tests ProfileFile, which reads and writes ini-style files by the rules the cases spell out.
 * Names ignore case, the first duplicate key or section wins, one pair of quotes is stripped, a
 * value is cut at 2047 bytes, and a key list stops at 16384 bytes. The fixture writes raw bytes to
 * t.ini. Each call reads the file again, so nothing is cached. A write changes only the lines it
 * must, keeps the file's line endings and encoding, turns line breaks in names and values into
 * spaces, and takes a private lock file beside the file, waiting for it only as long as
 * setLockWaitMs allows. A failed write reports why in lastError.
 */
#include "shared/profilefile.h"
#include "tests/common/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class ProfileFileTest : public ::testing::Test {
protected:
  // The bytes are stored unchanged, so a case can hold gbk, UTF-8 with a byte-order mark or a
  // stray byte.
  QString write(const QByteArray& bytes) {
    const QString path = m_dir.path() + QStringLiteral("/t.ini");
    writeFileBytes(path, bytes);
    return path;
  }
  QTemporaryDir m_dir;
};

// expected is compared with readString given "<missing>" as the default, so a key that is not
// found differs from one with an empty value.
struct ReadCase {
  const char* name;
  QByteArray file;
  QString section;
  QString key;
  QString expected;
};

// Notable rows: a header name runs to its last ']' and the text after it is ignored. Only one pair
// of matching quotes is stripped, so ""x"" reads as "x". A second [A] is skipped whole, so its j
// is missing. A key before any header belongs to no section.
TEST_F(ProfileFileTest, ReadsValuesByTheFileRules) {
  const QString missing = QStringLiteral("<missing>");
  const std::vector<ReadCase> cases = {
      {"plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"spaces around key and value", "[A]\r\n   k   =   v w   \r\n", "A", "k", "v w"},
      {"section name up to the last bracket", "[http://h/?id=[3]] ; x\r\nk=v\r\n", "http://h/?id=[3]", "k", "v"},
      {"tab and spaces around header", "  [ A ]  \r\nk=v\r\n", "A", "k", "v"},
      {"double quotes removed", "[A]\r\nk=\"  quoted  \"\r\n", "A", "k", "  quoted  "},
      {"single quotes removed", "[A]\r\nk='x'\r\n", "A", "k", "x"},
      {"only one pair removed", "[A]\r\nk=\"\"x\"\"\r\n", "A", "k", "\"x\""},
      {"unmatched quotes kept", "[A]\r\nk=\"x'\r\n", "A", "k", "\"x'"},
      {"quote inside kept", "[A]\r\nk=a\"b\"\r\n", "A", "k", "a\"b\""},
      {"section case-insensitive", "[Section]\r\nk=v\r\n", "sECTION", "k", "v"},
      {"key case-insensitive", "[A]\r\nKey=v\r\n", "A", "kEY", "v"},
      {"first duplicate key wins", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "1"},
      {"first duplicate section wins", "[A]\r\nk=1\r\n[A]\r\nk=2\r\nj=3\r\n", "A", "j", missing},
      {"keys before any section are in none", "k=v\r\n[A]\r\nj=1\r\n", "A", "k", missing},
      {"blank and comment lines", "\r\n; note\r\n[A]\r\n\r\n; k=no\r\nk=yes\r\n", "A", "k", "yes"},
      {"LF endings", "[A]\nk=v\n[B]\nk=w\n", "B", "k", "w"},
      {"no final line break", "[A]\r\nk=v", "A", "k", "v"},
      {"empty value is not missing", "[A]\r\nk=\r\n", "A", "k", ""},
      {"value with equals sign", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
      {"key of another section", "[A]\r\nk=v\r\n[B]\r\n", "B", "k", missing},
      {"missing section", "[A]\r\nk=v\r\n", "C", "k", missing},
      {"GBK names and value", gbk(QStringLiteral("[新闻]\r\n国内新闻=国内 新闻\r\n")), QStringLiteral("新闻"),
       QStringLiteral("国内新闻"), QStringLiteral("国内 新闻")},
      {"UTF-8 with byte-order mark", QByteArray("\xEF\xBB\xBF") + QStringLiteral("[新闻]\nk=值\n").toUtf8(),
       QStringLiteral("新闻"), "k", QStringLiteral("值")},
  };
  // Every case rewrites t.ini and opens a new ProfileFile on it.
  for (const ReadCase& c : cases) {
    const ProfileFile ini(write(c.file));
    EXPECT_EQ(ini.readString(c.section, c.key, missing), c.expected) << c.name;
  }
}

// The 3000 ASCII bytes are cut to 2047. The 1500 two-byte characters make 3000 bytes, and the cut
// falls before a whole character, never inside one.
TEST_F(ProfileFileTest, LongValuesAreCutAt2047BytesBetweenCharacters) {
  const QString ascii(3000, u'x');
  const QString chinese = QString(1500, QChar(0x4E2D)); // 2 bytes each in code page 936
  const ProfileFile ini(write("[A]\r\na=" + ascii.toLatin1() + "\r\nc=" + gbk(chinese) + "\r\n"));
  EXPECT_EQ(ini.readString("A", "a").size(), 2047);
  // 1023 characters are 2046 bytes; the 1024th would need 2048.
  EXPECT_EQ(ini.readString("A", "c"), QString(1023, QChar(0x4E2D)));
}

// Each key is its index padded on the left with 'k' to 199 bytes, so the first key ends in 0 and
// the 81st ends in 80.
TEST_F(ProfileFileTest, KeyListStopsAt16384Bytes) {
  QByteArray file = "[A]\r\n";
  // 100 keys of 199 bytes: each takes 200 bytes with its terminating zero.
  for (int i = 0; i < 100; ++i)
    file += QByteArray::number(i).rightJustified(199, 'k') + "=1\r\n";
  const ProfileFile ini(write(file));
  const QStringList keys = ini.readSection("A");
  ASSERT_EQ(keys.size(), 81); // 81 * 200 = 16200; one more would pass 16383
  EXPECT_TRUE(keys.first().endsWith(u'0'));
  EXPECT_TRUE(keys.last().endsWith(QStringLiteral("80")));
}

// [B] and [b] are listed as two sections, but readSection("b") reads the first, [B]. That list
// keeps the duplicate z, skips the comment line and includes "bare", which has no '='. k0 comes
// before any header and is not listed. An empty [A] still exists.
TEST_F(ProfileFileTest, ListsKeysAndSectionsInFileOrder) {
  const ProfileFile ini(write("k0=x\r\n[B]\r\nz=1\r\n; c=2\r\na=3\r\nz=4\r\nbare\r\n[A]\r\n[b]\r\nq=1\r\n"));
  EXPECT_EQ(ini.readSections(), (QStringList{"B", "A", "b"}));
  EXPECT_EQ(ini.readSection("b"), (QStringList{"z", "a", "z", "bare"}));
  EXPECT_TRUE(ini.readSection("A").isEmpty());
  EXPECT_TRUE(ini.sectionExists("a"));
  EXPECT_TRUE(ini.valueExists("B", "BARE"));
  EXPECT_FALSE(ini.valueExists("B", "c"));
}

// readInteger takes a sign and a 0x prefix (0x1F reads as 31), and falls back to the default on a
// word, an empty value or a missing key. readBool takes any non-zero number as true, and a missing
// key reads as the given default.
TEST_F(ProfileFileTest, NumbersAndYesNo) {
  const ProfileFile ini(write("[A]\r\none=1\r\nzero=0\r\ntwo=2\r\nneg=-3\r\nhex=0x1F\r\nword=yes\r\nempty=\r\n"));
  EXPECT_EQ(ini.readInteger("A", "neg", 7), -3);
  EXPECT_EQ(ini.readInteger("A", "hex", 7), 31);
  EXPECT_EQ(ini.readInteger("A", "word", 7), 7);
  EXPECT_EQ(ini.readInteger("A", "empty", 7), 7);
  EXPECT_EQ(ini.readInteger("A", "missing", 7), 7);
  EXPECT_TRUE(ini.readBool("A", "one", false));
  EXPECT_TRUE(ini.readBool("A", "two", false));
  EXPECT_FALSE(ini.readBool("A", "zero", true));
  EXPECT_TRUE(ini.readBool("A", "missing", true));
  EXPECT_FALSE(ini.readBool("A", "missing", false));
}

// Trace: the key's line is rewritten whole as Key=新值, keeping the file's spelling of the name and
// dropping the spaces and the "; not a comment" text, which was part of the old value. All other
// bytes stay as they were.
TEST_F(ProfileFileTest, WritesLeaveEveryOtherByteAsItWas) {
  const QByteArray before = gbk(QStringLiteral("; 配置\r\n[甲]\r\n  Key = old value ; not a comment\r\n\r\n"
                                               "other=\"quoted\"\r\n\r\n[乙]\r\nx=1\r\n"));
  const QString path = write(before);
  ProfileFile ini(path);

  ASSERT_TRUE(ini.writeString(QStringLiteral("甲"), QStringLiteral("key"), QStringLiteral("新值")));
  EXPECT_EQ(fromGbk(readFileBytes(path)),
            QStringLiteral("; 配置\r\n[甲]\r\nKey=新值\r\n\r\nother=\"quoted\"\r\n\r\n[乙]\r\nx=1\r\n"));

  // A new key goes after the last key of its section, before the blank line.
  ASSERT_TRUE(ini.writeString(QStringLiteral("甲"), QStringLiteral("添加"), QStringLiteral("1")));
  // A new section goes at the end of the file.
  ASSERT_TRUE(ini.writeBool(QStringLiteral("丙"), QStringLiteral("on"), true));
  // 添加=1 lands after other= and before the blank line. [丙] is appended straight after x=1, with no
  // blank line in between.
  EXPECT_EQ(fromGbk(readFileBytes(path)),
            QStringLiteral("; 配置\r\n[甲]\r\nKey=新值\r\n\r\nother=\"quoted\"\r\n添加=1\r\n\r\n[乙]\r\nx=1\r\n"
                           "[丙]\r\non=1\r\n"));

  // OTHER matches other= regardless of case. Erasing [乙] removes its header and its keys, but the
  // blank line before it stays.
  ASSERT_TRUE(ini.deleteKey(QStringLiteral("甲"), QStringLiteral("OTHER")));
  ASSERT_TRUE(ini.eraseSection(QStringLiteral("乙")));
  EXPECT_EQ(fromGbk(readFileBytes(path)),
            QStringLiteral("; 配置\r\n[甲]\r\nKey=新值\r\n\r\n添加=1\r\n\r\n[丙]\r\non=1\r\n"));
  // Deleting what is not there changes nothing.
  const QByteArray now = readFileBytes(path);
  // Both return true when there is nothing to remove, and the file stays byte for byte the same.
  ASSERT_TRUE(ini.deleteKey("none", "k"));
  ASSERT_TRUE(ini.eraseSection("none"));
  EXPECT_EQ(readFileBytes(path), now);
}

// The LF file has no final line break. The write ends k=v with LF before adding j=w, using the
// file's own line ending. The UTF-8 file with a byte-order mark keeps both the mark and UTF-8 for
// the new key.
TEST_F(ProfileFileTest, WritesKeepLineEndingsAndEncodingOfTheFile) {
  const QString lf = write("[A]\nk=v");
  ProfileFile a(lf);
  ASSERT_TRUE(a.writeString("A", "j", "w"));
  EXPECT_EQ(readFileBytes(lf), QByteArray("[A]\nk=v\nj=w\n"));

  const QString utf8 = m_dir.path() + QStringLiteral("/u.ini");
  writeFileBytes(utf8, QByteArray("\xEF\xBB\xBF[A]\r\n"));
  ProfileFile u(utf8);
  ASSERT_TRUE(u.writeString("A", QStringLiteral("键"), QStringLiteral("值")));
  EXPECT_EQ(readFileBytes(utf8), QByteArray("\xEF\xBB\xBF[A]\r\n") + QStringLiteral("键=值\r\n").toUtf8());
}

// Reading a file that does not exist gives the default. The first write creates the file in code
// page 936 with CR LF and with the permissions set beforehand.
TEST_F(ProfileFileTest, NewFileIsCreatedInCodePage936WithCrLf) {
  const QString path = m_dir.path() + QStringLiteral("/new.ini");
  ProfileFile ini(path);
  EXPECT_EQ(ini.readString("A", "k", "d"), QStringLiteral("d"));
  ini.setNewFilePermissions(QFile::ReadOwner | QFile::WriteOwner);
  ASSERT_TRUE(ini.writeString(QStringLiteral("新闻"), QStringLiteral("标题"), QStringLiteral("值")));
  EXPECT_EQ(readFileBytes(path), gbk(QStringLiteral("[新闻]\r\n标题=值\r\n")));
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  // Only the group and other bits are checked: none of them may be set.
  EXPECT_EQ(QFile::permissions(path) & others, 0);
  // A later write keeps the permissions of the file it replaces.
  ASSERT_TRUE(ini.writeString(QStringLiteral("新闻"), QStringLiteral("标题"), QStringLiteral("二")));
  EXPECT_EQ(QFile::permissions(path) & others, 0);
  EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);
}

// Each line break in the value becomes a single space, so "\r\n[B]\n" turns into " [B] " and no
// section B appears.
TEST_F(ProfileFileTest, LineBreaksInAValueCannotStartAnotherKey) {
  const QString path = write("[A]\r\n");
  ProfileFile ini(path);
  ASSERT_TRUE(ini.writeString("A", "k", "one\r\n[B]\nevil=1"));
  EXPECT_FALSE(ini.sectionExists("B"));
  EXPECT_EQ(ini.readString("A", "k"), QStringLiteral("one [B] evil=1"));
}

// A CR LF or a lone CR or LF in a name becomes one space. "site [B]]" is still read as one header,
// because the name runs to the last bracket.
TEST_F(ProfileFileTest, LineBreaksInSectionAndKeyNamesCannotStartAnotherLine) {
  struct Case {
    const char* name;
    QString section;
    QString key;
    QByteArray expected;
  };
  const Case cases[] = {
      {"section with CR LF", "site\r\n[B]", "k", "[A]\r\n[site [B]]\r\nk=v\r\n"},
      {"section with LF", "site\n[B", "k", "[A]\r\n[site [B]\r\nk=v\r\n"},
      {"key with CR", "A", "k\revil", "[A]\r\nk evil=v\r\n"},
      {"key with LF and a section", "A", "k\n[B]\nevil", "[A]\r\nk [B] evil=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write("[A]\r\n");
    ProfileFile ini(path);
    ASSERT_TRUE(ini.writeString(c.section, c.key, "v"));
    EXPECT_EQ(readFileBytes(path), c.expected);
    EXPECT_FALSE(ini.sectionExists("B"));
    // The same name finds what was written under it, and a second write changes that line.
    EXPECT_EQ(ini.readString(c.section, c.key), "v");
    ASSERT_TRUE(ini.writeString(c.section, c.key, "w"));
    // The second write finds the line the first one made, so no section is added twice: only [A],
    // or [A] and the new one.
    EXPECT_EQ(ini.readSections().size(), c.section == "A" ? 1 : 2);
    EXPECT_EQ(ini.readString(c.section, c.key), "w");
  }
}

// Both the outside change and the other instance's write show up in ini's next read.
TEST_F(ProfileFileTest, NothingIsCachedBetweenCalls) {
  const QString path = write("[A]\r\nk=1\r\n");
  const ProfileFile ini(path);
  EXPECT_EQ(ini.readString("A", "k"), QStringLiteral("1"));
  writeFileBytes(path, "[A]\r\nk=2\r\n");
  EXPECT_EQ(ini.readString("A", "k"), QStringLiteral("2"));
  ProfileFile other(path);
  ASSERT_TRUE(other.writeString("A", "k", "3"));
  EXPECT_EQ(ini.readString("A", "k"), QStringLiteral("3"));
}

// The folder is made read-only after the file is in it, so only writing inside the folder is
// blocked.
TEST_F(ProfileFileTest, UnwritableFolderFailsAndLeavesFileAsItWas) {
  const QString dir = m_dir.path() + QStringLiteral("/ro");
  const QString path = dir + QStringLiteral("/t.ini");
  writeFileBytes(path, "[A]\r\nk=1\r\n");
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
  ProfileFile ini(path);
  const bool written = ini.writeString("A", "k", "2");
  // Permissions are restored before any assertion, so a failure cannot leave a folder the
  // temporary directory cannot remove.
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Some users' rights ignore folder permissions; then the write succeeds and the test has nothing
  // to check.
  if (written) GTEST_SKIP() << "running with rights that ignore folder permissions";
  EXPECT_FALSE(ini.lastError().isEmpty());
  EXPECT_EQ(readFileBytes(path), QByteArray("[A]\r\nk=1\r\n"));
}

} // namespace

namespace {

// The address holds brackets both in the host and in the query. The second write must find the
// section made by the first rather than append a second one.
TEST(ProfileFileBrackets, SectionNamedByAnAddressWithBracketsIsFoundAgain) {
  QTemporaryDir dir;
  ProfileFile ini(dir.filePath(QStringLiteral("h.qdt")));
  const QString page = QStringLiteral("http://[::1]:8080/list.asp?id=[3]");
  ASSERT_TRUE(ini.writeString(page, QStringLiteral("Last"), QStringLiteral("标题")));
  ASSERT_TRUE(ini.writeString(page, QStringLiteral("Last"), QStringLiteral("新标题")));
  EXPECT_EQ(ini.readSections(), QStringList{page});
  EXPECT_EQ(ini.readString(page, QStringLiteral("Last")), QStringLiteral("新标题"));
}

// Another program's change holds the lock file beside t.ini: a change waits for it a while,
// then fails with a message that says so and leaves the file as it was. The lock file is
// its owner's alone, whatever the umask.
TEST_F(ProfileFileTest, ChangeWaitsForAnotherChangeOnlySoLong) {
  // umask is set to 0 around the first write, so the 0600 mode checked below comes from
  // ProfileFile and not from the process mask.
  const QString path = write("[S]\r\nk=old\r\n");
  const QByteArray lockPath = QFile::encodeName(m_dir.path() + QStringLiteral("/.t.ini.lock"));
  const mode_t oldMask = ::umask(0);
  ProfileFile ini(path);
  EXPECT_TRUE(ini.writeString("S", "k", "first"));
  ::umask(oldMask);
  struct stat st {};
  ASSERT_EQ(::stat(lockPath.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second open of the lock file is a second lock, as another process's would be.
  const int other = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  // With a 300 ms wait, the write must fail after at least 250 ms, a margin for timer slack, and
  // well under 3000 ms.
  ini.setLockWaitMs(300);
  QElapsedTimer waited;
  waited.start();
  EXPECT_FALSE(ini.writeString("S", "k", "second"));
  EXPECT_GE(waited.elapsed(), 250);
  EXPECT_LT(waited.elapsed(), 3000);
  EXPECT_TRUE(ini.lastError().contains(QStringLiteral("another program has held its lock file")))
      << ini.lastError().toStdString();
  // Deleting a key and erasing a section go through the same lock and fail the same way, and the
  // file still holds the value from the first write.
  EXPECT_FALSE(ini.deleteKey("S", "k"));
  EXPECT_FALSE(ini.eraseSection("S"));
  EXPECT_EQ(readFileBytes(path), QByteArray("[S]\r\nk=first\r\n"));

  // A lock let go within the wait only delays the change.
  ini.setLockWaitMs(ProfileFile::kLockWaitMs);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(other);
  });
  EXPECT_TRUE(ini.writeString("S", "k", "third")) << ini.lastError().toStdString();
  // The thread is joined before the read so the descriptor is surely closed and the thread
  // finished.
  release.join();
  EXPECT_EQ(ini.readString("S", "k"), QStringLiteral("third"));
}

// A lock file an older version left open to everyone is made private by the next change.
TEST_F(ProfileFileTest, OpenLockFileIsMadePrivate) {
  // The lock file exists beforehand with mode 0666, and the write must change its mode to 0600.
  const QString path = write("[S]\r\nk=v\r\n");
  const QString lockPath = m_dir.path() + QStringLiteral("/.t.ini.lock");
  writeFileBytes(lockPath, {});
  ASSERT_EQ(::chmod(QFile::encodeName(lockPath).constData(), 0666), 0);
  EXPECT_TRUE(ProfileFile(path).writeString("S", "k", "w"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A character cut off at the end of a line (a lead byte of code page 936 and nothing after
// it) reads as a replacement character, at the end of the file too, so the key is not taken
// for another of the same name without it, and a change elsewhere does not alter how it reads.
TEST_F(ProfileFileTest, CharacterCutOffAtALineEndIsNotDropped) {
  // The file ends with a CR and no LF. The key with the cut byte is listed apart from k and is
  // found under its replacement spelling. A write to section T must leave the value that ends in
  // the cut byte reading the same.
  const QString path = write("[S]\r\nk=1\r\nk\xb5=2\r\nv=a\xb5\r");
  ProfileFile ini(path);
  const QString replaced = QStringLiteral("k") + QChar(QChar::ReplacementCharacter);
  EXPECT_EQ(ini.readSection("S"), (QStringList{"k", replaced, "v"}));
  EXPECT_EQ(ini.readString("S", replaced), QStringLiteral("2"));
  EXPECT_EQ(ini.readString("S", "v"), QStringLiteral("a") + QChar(QChar::ReplacementCharacter));
  ASSERT_TRUE(ini.writeString("T", "x", "y"));
  EXPECT_EQ(ini.readString("S", "v"), QStringLiteral("a") + QChar(QChar::ReplacementCharacter));
}

} // namespace
