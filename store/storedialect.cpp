#include "store/storedialect.h"

const StoreDialect& StoreDialect::of(const QSqlDatabase& db) {
  return db.driverName() == u"QPSQL" ? postgres() : sqlite();
}
