/*
 * Each getter reads one key with its default, and each setter writes that key and returns
 * ProfileFile's write result. The file is named by the install's configuration folder or by a path
 * given directly.
 */
#include "shared/readsettings.h"

namespace {

// The key "Show" is used in two sections; the section alone tells the show mode from the read
// mark.
const QString kNumberSection = QStringLiteral("NumberShow");
const QString kLimitKey = QStringLiteral("IfShow");
const QString kNumberKey = QStringLiteral("GetNumber");

const QString kModeSection = QStringLiteral("ShowMode");
const QString kModeKey = QStringLiteral("Show");
const QString kShowNumberKey = QStringLiteral("ShowNumber");

const QString kReadMarkSection = QStringLiteral("ShowTime");
const QString kReadMarkKey = QStringLiteral("Show");
const QString kReadMarkSecondsKey = QStringLiteral("ShowTime");

const QString kPageSection = QStringLiteral("Page");
const QString kSavedFromKey = QStringLiteral("SavedFrom");

} // namespace

ReadSettings::ReadSettings(const InstallPaths& install) : m_ini(install.configuration(kFileName)) {}

ReadSettings::ReadSettings(QString path) : m_ini(std::move(path)) {}

bool ReadSettings::limitFetch() const {
  return m_ini.readBool(kNumberSection, kLimitKey, false);
}

bool ReadSettings::setLimitFetch(bool on) {
  return m_ini.writeBool(kNumberSection, kLimitKey, on);
}

int ReadSettings::fetchNumber() const {
  // With no key, 300 is returned.
  return m_ini.readInteger(kNumberSection, kNumberKey, 300);
}

bool ReadSettings::setFetchNumber(int count) {
  // No range check happens here: 0 or a negative count is written as given.
  return m_ini.writeInteger(kNumberSection, kNumberKey, count);
}

int ReadSettings::showMode() const {
  return m_ini.readInteger(kModeSection, kModeKey, 0);
}

bool ReadSettings::setShowMode(int mode) {
  return m_ini.writeInteger(kModeSection, kModeKey, mode);
}

int ReadSettings::showNumber() const {
  return m_ini.readInteger(kModeSection, kShowNumberKey, 100);
}

bool ReadSettings::setShowNumber(int count) {
  return m_ini.writeInteger(kModeSection, kShowNumberKey, count);
}

bool ReadSettings::readMark() const {
  // With no key this gives true while readMarkBox gives false; once setReadMark has written the
  // key, both read the same value.
  return m_ini.readBool(kReadMarkSection, kReadMarkKey, true);
}

bool ReadSettings::readMarkBox() const {
  return m_ini.readBool(kReadMarkSection, kReadMarkKey, false);
}

bool ReadSettings::setReadMark(bool on) {
  return m_ini.writeBool(kReadMarkSection, kReadMarkKey, on);
}

int ReadSettings::readMarkSeconds() const {
  // With no key, 3 seconds is returned.
  return m_ini.readInteger(kReadMarkSection, kReadMarkSecondsKey, 3);
}

bool ReadSettings::setReadMarkSeconds(int seconds) {
  return m_ini.writeInteger(kReadMarkSection, kReadMarkSecondsKey, seconds);
}

QString ReadSettings::savedFrom() const {
  // kDefaultSavedFrom is returned when the key is missing.
  return m_ini.readString(kPageSection, kSavedFromKey, kDefaultSavedFrom);
}
