#pragma once

// The generated stores of the benchmarks: news records written as a run of the agent writes
// them, ten a second from 1 January 2020, in one transaction, with the planner's figures.
#include "store/itemwriter.h"
#include "store/storeconnection.h"

#include <QDateTime>

#include <cstdio>
#include <functional>

namespace BenchFill {

// Fills rows records into "新闻". Each starts as a collected news record of its second,
// without pictures, every third one read; shape sets the rest (sub-category, title, body)
// and may change any of these.
inline bool news(const QString& store, int rows, const std::function<void(qsizetype, StoredItem&)>& shape) {
  StoreConnection connection(store);
  ItemWriter writer(connection);
  const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
  const bool ok = writer.insert(rows, [&](qsizetype i, StoredItem& item) {
    item.table = QStringLiteral("新闻");
    item.bigtype = QStringLiteral("新闻");
    item.image = item.himage = item.limage = {QStringLiteral(""), QStringLiteral(""), QStringLiteral("")};
    const QDateTime at = start.addSecs(i / 10);
    item.getdate = at.date().toString(Qt::ISODate);
    item.gettime = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    item.state = RecordState::Collected;
    item.ifread = i % 3 == 0;
    shape(i, item);
  });
  if (!ok || !writer.analyze()) {
    std::fprintf(stderr, "fill failed: %s\n", qPrintable(writer.error()));
    return false;
  }
  return true;
}

} // namespace BenchFill
