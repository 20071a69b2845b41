#pragma once

#include "tests/common/testsupport.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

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

// A fresh install tree whose Catalog.ini has two catalogs, "新闻" (the shipped table) and
// "体育" (a second table made like it), the user folders "收藏" and "存档", and a store the
// test fills itself.
class ReaderFixture {
public:
  ReaderFixture();
  ~ReaderFixture();

  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] QString dir() const { return m_install.dir(); }
  [[nodiscard]] QString path(const QString& relative) const { return m_install.path(relative); }
  [[nodiscard]] QString store() const { return m_install.path(QStringLiteral("tremcollection.dat")); }

  void add(const FixtureRow& row);
  // The values of one column for the records of a table with this title, in id order.
  [[nodiscard]] QVariantList column(const QString& table, const QString& title, const QString& column);
  [[nodiscard]] int count(const QString& table, const QString& where = QStringLiteral("1"));
  void setReadIni(bool show, int seconds);
  // The test's own connection to the store, like the agent's.
  [[nodiscard]] QSqlDatabase db() const { return m_db; }

  static const QString kCatalogIni;

private:
  TestInstall m_install;
  QString m_connectionName;
  QSqlDatabase m_db;
  bool m_ok = false;
  QString m_error;
};
