/*
 * Chooses a dialect from a connection's driver name, and folds the ASCII capitals of names to
 * small letters.
 */
#include "store/storedialect.h"

const StoreDialect& StoreDialect::of(const QSqlDatabase& db) {
  return db.driverName() == u"QPSQL" ? postgres() : sqlite();
}

QString StoreDialect::foldedName(const QString& name) {
  QString folded = name;
  for (QChar& c : folded)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  return folded;
}
