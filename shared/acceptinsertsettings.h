#pragma once

#include "shared/installpaths.h"
#include "shared/profilefile.h"

#include <QString>

// Configuration/AcceptAndInsert.ini: collection, transfer and schedule settings, and how
// long the hidden browser waits for a page. A missing file, section or key reads as the
// default given here; nothing is cached, so a switch changed by another program counts at
// the next call. The writers return false when the file could not be written.
class AcceptInsertSettings {
public:
  static inline const QString kFileName = QStringLiteral("AcceptAndInsert.ini");

  explicit AcceptInsertSettings(const InstallPaths& install);
  explicit AcceptInsertSettings(QString path);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }
  [[nodiscard]] QString lastError() const { return m_ini.lastError(); }

  // "接收完信息发出提示音": a sound at the end of a run (default on).
  [[nodiscard]] bool sound() const;
  bool setSound(bool on);
  // "启动主程序时接收信息" (default on) and "关闭主程序时信息入库" (default off).
  [[nodiscard]] bool whenCreate() const;
  bool setWhenCreate(bool on);
  [[nodiscard]] bool whenClose() const;
  bool setWhenClose(bool on);

  // "自动接收/入库": the schedule runs (default off).
  [[nodiscard]] bool autoAccept() const;
  bool setAutoAccept(bool on);
  // Daily runs around hour() instead of one every minute() (default off); any non-zero
  // value means daily, written as 1.
  [[nodiscard]] bool dailyMode() const;
  bool setDailyMode(bool daily);
  [[nodiscard]] int minute() const; // default 20
  bool setMinute(int minute);
  [[nodiscard]] int hour() const; // default 5
  bool setHour(int hour);
  // "自动接收完立即入库": the transfer of everything follows the all-catalog chain (default off).
  [[nodiscard]] bool autoInsert() const;
  bool setAutoInsert(bool on);

  // How long the hidden browser waits after a page has loaded before it reports it
  // complete: milliseconds, never negative (default 0).
  [[nodiscard]] int settleMs() const;
  // How long a page or picture may take: seconds, at least 1; 30 when unset or below 1.
  [[nodiscard]] int pageTimeoutSeconds() const;
  // How many article pages (and pictures) of a run load at the same time, at most that many
  // from one host: 1 to 32; 4 when unset or out of range. With 1 the pages load one by one.
  [[nodiscard]] int parallel() const;

  // "BatchRows": how many records the transfer inserts with one statement inside one
  // transaction of the user's database (default 1: one insert per record, each on its own;
  // at most kMaxBatchRows). More rows per statement and commit fill a far-away database
  // much faster. A batch the database refuses is tried again record by record, so a bad
  // record still fails alone. With more than 1, a crash between the database's commit and the
  // marking of the batch in the local store can copy that one batch twice (with 1, at most
  // the one record in flight).
  [[nodiscard]] int batchRows() const;
  bool setBatchRows(int rows);
  static constexpr int kMaxBatchRows = 1000;

private:
  ProfileFile m_ini;
};
