#pragma once

#include "store/storeconnection.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// A test's own connection to a store file, as a second program would have one: it puts
// rows in and reads them back with plain statements, so that tests of other rooms check
// the store without statements of their own.
class StoreProbe {
public:
  explicit StoreProbe(const QString& storeFile);

  [[nodiscard]] bool ok() { return m_store.open(); }
  [[nodiscard]] QString error() const { return m_error; }

  // Runs one statement with values bound in order. False on failure; error() says why.
  bool exec(const QString& sql, const QVariantList& values = {});
  // Every row of a statement, each as column name -> value.
  [[nodiscard]] QList<QVariantMap> rows(const QString& sql, const QVariantList& values = {});
  // The first column of every row of a statement.
  [[nodiscard]] QVariantList column(const QString& sql, const QVariantList& values = {});
  // Every row of a table, in id order.
  [[nodiscard]] QList<QVariantMap> tableRows(const QString& table);

private:
  bool select(const QString& sql, const QVariantList& values, const std::function<void(const QSqlQuery&)>& readRow);

  StoreConnection m_store;
  QString m_error;
};
