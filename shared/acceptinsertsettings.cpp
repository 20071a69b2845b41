#include "shared/acceptinsertsettings.h"

#include <algorithm>

namespace {

const QString kAcceptSection = QStringLiteral("AcceptInsert");
const QString kSoundKey = QStringLiteral("Sound");
const QString kWhenCreateKey = QStringLiteral("WhenCreate");
const QString kWhenCloseKey = QStringLiteral("WhenClose");
const QString kSettleMsKey = QStringLiteral("SettleMs");
const QString kPageTimeoutKey = QStringLiteral("PageTimeout");
const QString kBatchRowsKey = QStringLiteral("BatchRows");
const QString kParallelKey = QStringLiteral("Parallel");

const QString kAutoSection = QStringLiteral("Auto");
const QString kAutoAcceptKey = QStringLiteral("AutoAccept");
const QString kAutoModeKey = QStringLiteral("AutoMode");
const QString kMinuteKey = QStringLiteral("Minute");
const QString kHourKey = QStringLiteral("Hour");
const QString kAutoInsertKey = QStringLiteral("AutoInsert");

constexpr int kDefaultPageTimeoutSeconds = 30;
constexpr int kDefaultParallel = 4;
constexpr int kMaxParallel = 32;

} // namespace

AcceptInsertSettings::AcceptInsertSettings(const InstallPaths& install) : m_ini(install.configuration(kFileName)) {}

AcceptInsertSettings::AcceptInsertSettings(QString path) : m_ini(std::move(path)) {}

bool AcceptInsertSettings::sound() const {
  return m_ini.readBool(kAcceptSection, kSoundKey, true);
}

bool AcceptInsertSettings::setSound(bool on) {
  return m_ini.writeBool(kAcceptSection, kSoundKey, on);
}

bool AcceptInsertSettings::whenCreate() const {
  return m_ini.readBool(kAcceptSection, kWhenCreateKey, true);
}

bool AcceptInsertSettings::setWhenCreate(bool on) {
  return m_ini.writeBool(kAcceptSection, kWhenCreateKey, on);
}

bool AcceptInsertSettings::whenClose() const {
  return m_ini.readBool(kAcceptSection, kWhenCloseKey, false);
}

bool AcceptInsertSettings::setWhenClose(bool on) {
  return m_ini.writeBool(kAcceptSection, kWhenCloseKey, on);
}

bool AcceptInsertSettings::autoAccept() const {
  return m_ini.readBool(kAutoSection, kAutoAcceptKey, false);
}

bool AcceptInsertSettings::setAutoAccept(bool on) {
  return m_ini.writeBool(kAutoSection, kAutoAcceptKey, on);
}

bool AcceptInsertSettings::dailyMode() const {
  return m_ini.readInteger(kAutoSection, kAutoModeKey, 0) != 0;
}

bool AcceptInsertSettings::setDailyMode(bool daily) {
  return m_ini.writeInteger(kAutoSection, kAutoModeKey, daily ? 1 : 0);
}

int AcceptInsertSettings::minute() const {
  return m_ini.readInteger(kAutoSection, kMinuteKey, 20);
}

bool AcceptInsertSettings::setMinute(int minute) {
  return m_ini.writeInteger(kAutoSection, kMinuteKey, minute);
}

int AcceptInsertSettings::hour() const {
  return m_ini.readInteger(kAutoSection, kHourKey, 5);
}

bool AcceptInsertSettings::setHour(int hour) {
  return m_ini.writeInteger(kAutoSection, kHourKey, hour);
}

bool AcceptInsertSettings::autoInsert() const {
  return m_ini.readBool(kAutoSection, kAutoInsertKey, false);
}

bool AcceptInsertSettings::setAutoInsert(bool on) {
  return m_ini.writeBool(kAutoSection, kAutoInsertKey, on);
}

int AcceptInsertSettings::settleMs() const {
  return std::max(0, m_ini.readInteger(kAcceptSection, kSettleMsKey, 0));
}

int AcceptInsertSettings::pageTimeoutSeconds() const {
  const int seconds = m_ini.readInteger(kAcceptSection, kPageTimeoutKey, kDefaultPageTimeoutSeconds);
  return seconds > 0 ? seconds : kDefaultPageTimeoutSeconds;
}

int AcceptInsertSettings::batchRows() const {
  return std::clamp(m_ini.readInteger(kAcceptSection, kBatchRowsKey, 1), 1, kMaxBatchRows);
}

bool AcceptInsertSettings::setBatchRows(int rows) {
  return m_ini.writeInteger(kAcceptSection, kBatchRowsKey, rows);
}

int AcceptInsertSettings::parallel() const {
  const int n = m_ini.readInteger(kAcceptSection, kParallelKey, kDefaultParallel);
  return n >= 1 && n <= kMaxParallel ? n : kDefaultParallel;
}
