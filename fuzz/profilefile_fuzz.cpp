// INI files: every reading, then one change, after which the changed key reads back as it was
// written and every other section reads as before.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzfile.h"
#include "shared/profilefile.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

// The changed section, key and value hold non-ASCII text, a blank, and in the value an '=', so
// reading it back checks that these survive the write.
const QString kSection = QStringLiteral("Fuzz 栏目");
const QString kKey = QStringLiteral("Changed");
const QString kValue = QStringLiteral("written 值 = 1");

// Every section except the one changed, with its keys and values.
QString otherSections(const ProfileFile& ini) {
  QString text;
  for (const QString& section : ini.readSections()) {
    // The skip ignores case, so an input section that differs from kSection only in case is left
    // out of both snapshots.
    if (section.compare(kSection, Qt::CaseInsensitive) == 0) continue;
    text += u'[' + section + QStringLiteral("]\n");
    for (const auto& [key, value] : ini.readSectionValues(section))
      text += key + u'=' + value + u'\n';
  }
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const QString path =
      fuzzFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), QStringLiteral("f.ini"));
  ProfileFile ini(path);
  // The readings only have to not crash; their results are dropped, except that valueExists must
  // agree with readSection.
  for (const QString& section : ini.readSections()) {
    (void)ini.sectionExists(section);
    for (const QString& key : ini.readSection(section)) {
      (void)ini.readInteger(section, key, -1);
      (void)ini.readBool(section, key, false);
      fuzzCheck(ini.valueExists(section, key), "a listed key does not exist", section + u'/' + key);
    }
  }
  // The snapshot is taken after every reading and before the one write.
  const QString before = otherSections(ini);
  fuzzCheck(ini.writeString(kSection, kKey, kValue), "the change could not be written", ini.lastError());
  fuzzCheck(ini.readString(kSection, kKey) == kValue, "the changed key does not read back",
            ini.readString(kSection, kKey));
  const QString after = otherSections(ini);
  // On a difference the file is read again by path and dumped as hex, so the find shows the bytes
  // the write left; fuzzCheck(false) always aborts.
  if (after != before) {
    QFile written(path);
    (void)written.open(QIODevice::ReadOnly);
    fuzzCheck(false, "the change altered another section",
              before + QStringLiteral("\n--- became\n") + after + QStringLiteral("\n--- file\n") +
                  QString::fromLatin1(written.readAll().toHex(' ')));
  }
  return 0;
}
