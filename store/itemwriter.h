#pragma once

#include "store/storeditem.h"

#include <QList>
#include <QString>

#include <functional>

class StoreConnection;

// Writes stored items exactly as given: every column (the id too, where it is not 0, and
// the extra columns), into each item's table, many in one transaction. Fills stores for
// benchmarks and tests; the programs store through their own rooms' rules.
class ItemWriter {
public:
  explicit ItemWriter(StoreConnection& store);

  // Stores the items in one transaction. False at the first failure, with none of them
  // stored, and error() says why.
  bool insert(const QList<StoredItem>& items);
  // The same for count items made one after the other by make(index, item), so that no
  // list of them is held.
  bool insert(qsizetype count, const std::function<void(qsizetype, StoredItem&)>& make);

  // Refreshes the statistics the store chooses its indexes by, as after a big fill.
  bool analyze();

  [[nodiscard]] QString error() const { return m_error; }

private:
  StoreConnection& m_store;
  QString m_error;
};
