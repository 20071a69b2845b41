#pragma once

#include "tests/common/testsupport.h"
#include "tests/store/storeprobe.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// One record as a test puts it into the store.
struct FixtureRow {
  QString table = QStringLiteral("新闻");
  QString type = QStringLiteral("国内新闻");
  QString title;
  QString state = QStringLiteral("未入库");
  QString gettime = QStringLiteral("2026-03-01 10:00:00");
  QString getdate = QStringLiteral("2026-03-01");
  QVariant folder; // null: in no folder
  bool ifread = false;
  QString content = QStringLiteral("<p>正文</p>");
  QString himage[3];
};

// A fresh install tree whose store has two catalog tables, "新闻" (the shipped one) and
// "体育" (made like it), and the test's own connection to the store, like the agent's.
class StoreFixture {
public:
  StoreFixture();

  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] QString dir() const { return m_install.dir(); }
  [[nodiscard]] QString path(const QString& relative) const { return m_install.path(relative); }
  // The store as the programs open it: the install's file, or its database on the server.
  [[nodiscard]] QString store() const;

  void add(const FixtureRow& row);
  // Many rows in one transaction.
  void add(const QList<FixtureRow>& rows);
  // The values of one column for the records of a table with this title, in id order.
  [[nodiscard]] QVariantList column(const QString& table, const QString& title, const QString& column);
  [[nodiscard]] int count(const QString& table, const QString& where = QStringLiteral("1"));
  [[nodiscard]] StoreProbe& probe() { return *m_probe; }

protected:
  TestInstall m_install;
  std::unique_ptr<StoreProbe> m_probe;
  bool m_ok = false;
  QString m_error;
};
