/*
 * Tests four settings classes over their ini files through one table of Key rows. Each row records
 * where a key lives, how its class reads and writes it, its default, its value in a fresh install
 * and another value to write. allKeys builds the table from getter and setter pointers, and adds
 * DownloadUrl, whose reading needs the agent's folder, and one row per catalog download switch.
 * The tests check that missing or misplaced keys read as defaults, that an install reads as
 * shipped, that names ignore case, and that writes read back without disturbing other keys.
 * Further tests cover out-of-range values, the store location and download roots kept relative to
 * the agent's folder.
 */
#include "shared/acceptinsertsettings.h"
#include "shared/generalsettings.h"
#include "shared/readsettings.h"
#include "shared/storesettings.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

namespace {

// The agent's folder that downloadUrl and setDownloadUrl resolve relative download roots against.
const QString kAgentDir = QStringLiteral("/opt/Vorn/bin");
// Stands for the install folder in the values of a fresh install.
const QString kInstallMark = QStringLiteral("<install>");

// One key of a settings file: where the file keeps it, how the program reads and writes
// it, what it reads as when missing and in a fresh install, and a value other than the
// default to write.
struct Key {
  // A "section/key" label used only in failure messages.
  QString name;
  QString file;
  QString section;
  QString key;
  // Builds a new settings object from the path on every call, so each read sees the file as it is
  // on disk.
  std::function<QVariant(const QString& path)> read;
  QVariant def;
  // What the key reads as in a fresh install; shippedValue replaces kInstallMark in a string with
  // the install folder.
  QVariant installed;
  QVariant other;
  std::function<bool(const QString& path)> write; // writes other; empty when nothing writes the key

  // other as the file holds it: yes/no as 1 and 0.
  [[nodiscard]] QString otherText() const {
    // Other types are written as their text, so 250 becomes "250".
    if (other.typeId() == QMetaType::Bool) return other.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return other.toString();
  }
};

// Value is the getter's return type without reference or const, and write converts other to it
// with QVariant::value. Set defaults to nullptr, so for a row given no setter the if constexpr
// below leaves write empty and later tests skip that row.
template <class Settings, class Get, class Set = std::nullptr_t>
Key key(const char* section, const char* name, Get get, QVariant def, QVariant installed, QVariant other,
        Set set = nullptr) {
  using Value = std::decay_t<std::invoke_result_t<Get, const Settings&>>;
  // name joins section and key, for example "Auto/Hour".
  Key k{QString::fromUtf8(section) + u'/' + QString::fromUtf8(name),
        Settings::kFileName,
        QString::fromUtf8(section),
        QString::fromUtf8(name),
        [get](const QString& path) { return QVariant::fromValue(std::invoke(get, Settings(path))); },
        def,
        installed,
        other,
        {}};
  if constexpr (!std::is_null_pointer_v<Set>) {
    k.write = [set, other](const QString& path) {
      Settings s(path);
      return std::invoke(set, s, other.value<Value>());
    };
  }
  return k;
}

// The rows without a setter, such as SettleMs, Parallel, PageTimeout and SavedFrom, are only read.
// readMarkBox is the one row whose default and installed value differ.
std::vector<Key> allKeys() {
  using A = AcceptInsertSettings;
  using G = GeneralSettings;
  using R = ReadSettings;
  using S = StoreSettings;
  // 新闻 is added to the listed download switches so that a catalog the class does not list is read
  // and written as well.
  const QString news = QStringLiteral("新闻");
  std::vector<Key> keys = {
      key<A>("AcceptInsert", "Sound", &A::sound, true, true, false, &A::setSound),
      key<A>("AcceptInsert", "WhenCreate", &A::whenCreate, true, true, false, &A::setWhenCreate),
      key<A>("AcceptInsert", "WhenClose", &A::whenClose, false, false, true, &A::setWhenClose),
      key<A>("AcceptInsert", "SettleMs", &A::settleMs, 0, 0, 250),
      key<A>("AcceptInsert", "PageTimeout", &A::pageTimeoutSeconds, 30, 30, 5),
      key<A>("AcceptInsert", "BatchRows", &A::batchRows, 1, 1, 100, &A::setBatchRows),
      key<A>("AcceptInsert", "Parallel", &A::parallel, 4, 4, 1),
      key<A>("Auto", "AutoAccept", &A::autoAccept, false, false, true, &A::setAutoAccept),
      key<A>("Auto", "AutoMode", &A::dailyMode, false, false, true, &A::setDailyMode),
      key<A>("Auto", "Minute", &A::minute, 20, 20, 45, &A::setMinute),
      key<A>("Auto", "Hour", &A::hour, 5, 5, 23, &A::setHour),
      key<A>("Auto", "AutoInsert", &A::autoInsert, false, false, true, &A::setAutoInsert),

      key<G>("General", "Inform", &G::inform, false, false, true, &G::setInform),
      key<G>("General", "AutoShow", &G::autoShow, false, false, true, &G::setAutoShow),
      key<G>("AsciiDownload", "Download", &G::download, false, false, true, &G::setDownload),
      key<G>("AsciiDownload", "UploadUrl", &G::uploadUrl, QStringLiteral("http://www.halvaring.com"),
             QStringLiteral("http://www.halvaring.com"), QStringLiteral("http://me.example/up"), &G::setUploadUrl),

      key<R>("NumberShow", "IfShow", &R::limitFetch, false, false, true, &R::setLimitFetch),
      key<R>("NumberShow", "GetNumber", &R::fetchNumber, 300, 300, 50, &R::setFetchNumber),
      key<R>("ShowMode", "Show", &R::showMode, 0, 0, 1, &R::setShowMode),
      key<R>("ShowMode", "ShowNumber", &R::showNumber, 100, 100, 7, &R::setShowNumber),
      // One key, two defaults: the reader marks shown records read unless told not to,
      // the settings window shows the box unchecked.
      key<R>("ShowTime", "Show", &R::readMark, true, true, false, &R::setReadMark),
      key<R>("ShowTime", "Show", &R::readMarkBox, false, true, true, &R::setReadMark),
      key<R>("ShowTime", "ShowTime", &R::readMarkSeconds, 3, 3, 10, &R::setReadMarkSeconds),
      key<R>("Page", "SavedFrom", &R::savedFrom, QStringLiteral("http://www.halvaring.com/"),
             QStringLiteral("http://www.halvaring.com/"), QStringLiteral("http://saved.example/")),

      key<S>("Store", "Connection", &S::connection, QString(), QString(),
             QStringLiteral("Provider=PostgreSQL;Server=db.example;Database=news;User ID=team"), &S::setConnection),
  };

  // Keys whose reading takes an argument.
  Key root{QStringLiteral("AsciiDownload/DownloadUrl"),
           G::kFileName,
           QStringLiteral("AsciiDownload"),
           QStringLiteral("DownloadUrl"),
           [](const QString& path) { return QVariant(G(path).downloadUrl(kAgentDir)); },
           kAgentDir + QStringLiteral("/DownloadFiles"),
           kAgentDir + QStringLiteral("/DownloadFiles"),
           QStringLiteral("/srv/pictures"),
           [](const QString& path) { return G(path).setDownloadUrl(QStringLiteral("/srv/pictures")); }};
  // The DownloadUrl row is built by hand, because its getter and setter take the agent's folder or
  // a fixed path and do not fit key's signature.
  keys.push_back(root);
  // Every switch row reads catalogDownload, defaults to false in both columns and is written as
  // true.
  QStringList switches = G::listedDownloadSwitches();
  switches << news;
  for (const QString& catalog : switches) {
    Key k{QStringLiteral("AsciiDownload/") + catalog,
          G::kFileName,
          QStringLiteral("AsciiDownload"),
          catalog,
          [catalog](const QString& path) { return QVariant(G(path).catalogDownload(catalog)); },
          false,
          false,
          true,
          [catalog](const QString& path) { return G(path).setCatalogDownload(catalog, true); }};
    keys.push_back(k);
  }
  return keys;
}

// What a key reads as in a fresh install in installDir.
QVariant shippedValue(const Key& k, const QString& installDir) {
  // Anything but a string is returned unchanged; a string has every kInstallMark replaced with the
  // install folder.
  if (k.installed.typeId() != QMetaType::QString) return k.installed;
  return k.installed.toString().replace(kInstallMark, installDir);
}

class SettingsFilesTest : public ::testing::Test {
protected:
  QString path(const QString& file) const { return m_dir.filePath(file); }
  // Writes text(file) in gbk to each of the four settings files, so a fixture can build each file
  // from the rows that belong to it.
  void writeAll(const std::function<QString(const QString& file)>& text) {
    for (const QString& file : {AcceptInsertSettings::kFileName, GeneralSettings::kFileName, ReadSettings::kFileName,
                                StoreSettings::kFileName})
      writeFileBytes(path(file), gbk(text(file)));
  }
  QTemporaryDir m_dir;
};

// Each key must read as its default whether its file is missing or empty, whether the key sits in
// another section, or whether its section holds only an unrelated key.
TEST_F(SettingsFilesTest, MissingFileSectionOrKeyReadsAsTheDefault) {
  const std::vector<Key> keys = allKeys();
  // Files that hold every key with a value other than its default, but where it is not read.
  auto elsewhere = [&](const QString& file) {
    QString text = QStringLiteral("[Elsewhere]\r\n");
    for (const Key& k : keys)
      if (k.file == file) text += k.key + u'=' + k.otherText() + QStringLiteral("\r\n");
    return text;
  };
  auto sectionsWithoutKeys = [&](const QString& file) {
    QString text;
    for (const Key& k : keys)
      if (k.file == file && !text.contains(u'[' + k.section + u']'))
        text += u'[' + k.section + QStringLiteral("]\r\nUnrelated=7\r\n");
    return text;
  };
  struct Fixture {
    const char* name;
    std::function<QString(const QString&)> text; // empty: no file at all
  };
  const std::vector<Fixture> fixtures = {
      {"missing file", {}},
      {"empty file", [](const QString&) { return QString(); }},
      {"keys in another section", elsewhere},
      {"sections without the keys", sectionsWithoutKeys},
  };
  for (const Fixture& f : fixtures) {
    // Every file in the temporary folder is removed, so one fixture's files cannot leak into the
    // next; "missing file" then writes nothing.
    for (const QString& file : QDir(m_dir.path()).entryList(QDir::Files))
      QFile::remove(path(file));
    if (f.text) writeAll(f.text);
    for (const Key& k : keys)
      EXPECT_EQ(k.read(path(k.file)), k.def) << f.name << ": " << k.name.toStdString();
  }
}

// Each row reads its file under the install's Configuration folder, compared with shippedValue.
TEST_F(SettingsFilesTest, FreshInstallReadsAsShipped) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  for (const Key& k : allKeys())
    EXPECT_EQ(k.read(install.path(QStringLiteral("Configuration/") + k.file)), shippedValue(k, install.dir()))
        << k.name.toStdString();
}

// Section in lower case and key in upper case, each alone in a fresh file, must still read as
// other.
TEST_F(SettingsFilesTest, NamesMatchWithoutRegardToCase) {
  const std::vector<Key> keys = allKeys();
  for (const Key& k : keys) {
    // Each key alone in its file, section and key in another case than the program's.
    QFile::remove(path(k.file));
    writeFileBytes(path(k.file), gbk(u'[' + k.section.toLower() + QStringLiteral("]\r\n") + k.key.toUpper() + u'=' +
                                     k.otherText() + QStringLiteral("\r\n")));
    EXPECT_EQ(k.read(path(k.file)), k.other) << k.name.toStdString();
  }
}

// Two phases per writable key: a fresh file must hold exactly one section and one key and read
// back as other. The shipped file must read back as other while every other row of that file keeps
// its shipped value.
TEST_F(SettingsFilesTest, WrittenValueReadsBackAndLeavesTheOtherKeys) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  const std::vector<Key> keys = allKeys();
  for (const Key& k : keys) {
    if (!k.write) continue;
    // Into a file the write creates: one section, one key, code page 936 with CR LF.
    QFile::remove(path(k.file));
    ASSERT_TRUE(k.write(path(k.file))) << k.name.toStdString();
    EXPECT_EQ(readFileBytes(path(k.file)),
              gbk(u'[' + k.section + QStringLiteral("]\r\n") + k.key + u'=' + k.otherText() + QStringLiteral("\r\n")))
        << k.name.toStdString();
    EXPECT_EQ(k.read(path(k.file)), k.other) << k.name.toStdString();

    // Into the shipped file: every other key of the file keeps its value (ShowMode and
    // ShowTime both hold a key Show).
    const QString shipped = install.path(QStringLiteral("Configuration/") + k.file);
    const QByteArray before = readFileBytes(shipped);
    ASSERT_TRUE(k.write(shipped)) << k.name.toStdString();
    EXPECT_EQ(k.read(shipped), k.other) << k.name.toStdString();
    for (const Key& o : keys) {
      // Rows of other files and rows sharing the same section and key are skipped. readMark and
      // readMarkBox share ShowTime/Show, so writing one changes the other on purpose.
      if (o.file != k.file || (o.section == k.section && o.key == k.key)) continue;
      EXPECT_EQ(o.read(shipped), shippedValue(o, install.dir()))
          << "writing " << k.name.toStdString() << " changed " << o.name.toStdString();
    }
    // The shipped file is restored so the next key starts from shipped values.
    writeFileBytes(shipped, before);
  }
}

// Trace: PageTimeout of 0, -3 or a word reads 30, and 1 stays. Parallel of 1 or 32 stays, while 0
// or 500 reads 4. BatchRows at or below 0, or a word, reads 1, and 999999 reads 1000. A relative
// root is joined to kAgentDir and cleaned, so "../Pictures" goes one folder above it; an absolute
// root stands.
TEST_F(SettingsFilesTest, OutOfRangeValuesReadAsTheProgramUsesThem) {
  struct Case {
    const char* name;
    QString file;
    QString text;
    std::function<QVariant(const QString&)> read;
    QVariant expected;
  };
  auto timeout = [](const QString& p) { return QVariant(AcceptInsertSettings(p).pageTimeoutSeconds()); };
  auto settle = [](const QString& p) { return QVariant(AcceptInsertSettings(p).settleMs()); };
  auto daily = [](const QString& p) { return QVariant(AcceptInsertSettings(p).dailyMode()); };
  auto batch = [](const QString& p) { return QVariant(AcceptInsertSettings(p).batchRows()); };
  auto parallel = [](const QString& p) { return QVariant(AcceptInsertSettings(p).parallel()); };
  auto root = [](const QString& p) { return QVariant(GeneralSettings(p).downloadUrl(kAgentDir)); };
  const QString accept = AcceptInsertSettings::kFileName;
  const std::vector<Case> cases = {
      {"no time-out", accept, "[AcceptInsert]\r\nPageTimeout=0\r\n", timeout, 30},
      {"negative time-out", accept, "[AcceptInsert]\r\nPageTimeout=-3\r\n", timeout, 30},
      {"unreadable time-out", accept, "[AcceptInsert]\r\nPageTimeout=soon\r\n", timeout, 30},
      {"one second", accept, "[AcceptInsert]\r\nPageTimeout=1\r\n", timeout, 1},
      {"negative settle time", accept, "[AcceptInsert]\r\nSettleMs=-5\r\n", settle, 0},
      {"no pages at a time", accept, "[AcceptInsert]\r\nParallel=0\r\n", parallel, 4},
      {"too many pages at a time", accept, "[AcceptInsert]\r\nParallel=500\r\n", parallel, 4},
      {"one page at a time", accept, "[AcceptInsert]\r\nParallel=1\r\n", parallel, 1},
      {"the most pages at a time", accept, "[AcceptInsert]\r\nParallel=32\r\n", parallel, 32},
      {"any non-zero mode is daily", accept, "[Auto]\r\nAutoMode=2\r\n", daily, true},
      {"mode 0 is every N", accept, "[Auto]\r\nAutoMode=0\r\n", daily, false},
      {"no batch is one row", accept, "[AcceptInsert]\r\nBatchRows=0\r\n", batch, 1},
      {"negative batch is one row", accept, "[AcceptInsert]\r\nBatchRows=-20\r\n", batch, 1},
      {"unreadable batch is one row", accept, "[AcceptInsert]\r\nBatchRows=many\r\n", batch, 1},
      {"huge batch is the largest", accept, "[AcceptInsert]\r\nBatchRows=999999\r\n", batch, 1000},
      {"an empty download root stays empty", GeneralSettings::kFileName, "[AsciiDownload]\r\nDownloadUrl=\r\n", root,
       QString()},
      {"a relative download root is under the agent's folder", GeneralSettings::kFileName,
       "[AsciiDownload]\r\nDownloadUrl=图片/今天\r\n", root, kAgentDir + QStringLiteral("/图片/今天")},
      {"a relative download root may leave the agent's folder", GeneralSettings::kFileName,
       "[AsciiDownload]\r\nDownloadUrl=../Pictures\r\n", root, QStringLiteral("/opt/Vorn/Pictures")},
      {"an absolute download root stands", GeneralSettings::kFileName, "[AsciiDownload]\r\nDownloadUrl=/srv/pics\r\n",
       root, QStringLiteral("/srv/pics")},
  };
  for (const Case& c : cases) {
    // Only the case's own file is rewritten; the read looks at that file alone.
    writeFileBytes(path(c.file), gbk(c.text));
    EXPECT_EQ(c.read(path(c.file)), c.expected) << c.name;
  }
}

} // namespace

namespace {

// The settings window writes the folder it shows: one inside the install folder is kept
// relative to the agent's folder, so the tree can move; one elsewhere stays absolute.
TEST(StoreSettingsLocation, EmptyConnectionMeansTheInstallFoldersStoreFile) {
  // An empty connection makes storeLocation the install's store file. The spaces around a written
  // connection do not appear in storeLocation, and writing an empty one brings back the store
  // file.
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  const InstallPaths paths(install.dir());
  StoreSettings settings(paths);
  EXPECT_EQ(settings.storeLocation(), paths.store());
  const QString server = QStringLiteral("Provider=PostgreSQL;Server=127.0.0.1;Database=news;User ID=team");
  ASSERT_TRUE(settings.setConnection(QStringLiteral("  ") + server + QStringLiteral(" ")));
  EXPECT_EQ(StoreSettings(paths).storeLocation(), server);
  ASSERT_TRUE(settings.setConnection(QString()));
  EXPECT_EQ(StoreSettings(paths).storeLocation(), paths.store());
}

// A path inside kAgentDir's parent tree is stored relative to kAgentDir, as "." or ".." at the
// edges. "/opt/Vornx/pics" only shares a prefix with that tree and stays absolute. A relative path
// is stored as typed.
TEST(GeneralSettingsDownloadRoot, FoldersInsideTheInstallFolderAreWrittenRelative) {
  QTemporaryDir dir;
  const QString file = dir.filePath(GeneralSettings::kFileName);
  struct Case {
    const char* shown;
    const char* stored;
  };
  const Case cases[] = {
      {"/opt/Vorn/bin/DownloadFiles", "DownloadFiles"},
      {"/opt/Vorn/bin/", "."},
      {"/opt/Vorn/图片/", "../图片"},
      {"/opt/Vorn", ".."},
      {"/opt/Vornx/pics", "/opt/Vornx/pics"},
      {"/srv/pics", "/srv/pics"},
      {"relative/as/typed", "relative/as/typed"},
  };
  for (const Case& c : cases) {
    // A new GeneralSettings on the same file for each case; each write replaces the DownloadUrl
    // value left by the one before.
    GeneralSettings settings(file);
    ASSERT_TRUE(settings.setDownloadUrl(QString::fromUtf8(c.shown), kAgentDir));
    EXPECT_EQ(ProfileFile(file).readString(QStringLiteral("AsciiDownload"), QStringLiteral("DownloadUrl")),
              QString::fromUtf8(c.stored))
        << c.shown;
    // The round trip is checked only for absolute paths, which downloadUrl returns cleaned, for
    // example without a trailing slash.
    if (QDir::isAbsolutePath(QString::fromUtf8(c.shown)))
      EXPECT_EQ(settings.downloadUrl(kAgentDir), QDir::cleanPath(QString::fromUtf8(c.shown))) << c.shown;
  }
}

} // namespace
