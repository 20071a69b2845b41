#include "agent/transfer/transferevent.h"

using Kind = TransferEvent::Kind;

namespace {

TransferEvent made(Kind kind) {
  TransferEvent e;
  e.kind = kind;
  return e;
}

} // namespace

TransferEvent TransferEvent::tableStarted(const QString& connection, const QString& table, const QString& catalog) {
  TransferEvent e = made(Kind::TableStarted);
  e.connection = connection;
  e.table = table;
  e.catalog = catalog;
  return e;
}

TransferEvent TransferEvent::rowsSelected(int count) {
  TransferEvent e = made(Kind::RowsSelected);
  e.count = count;
  return e;
}

TransferEvent TransferEvent::rowInserted(const QString& catalog, int index, int count) {
  TransferEvent e = made(Kind::RowInserted);
  e.catalog = catalog;
  e.index = index;
  e.count = count;
  return e;
}

TransferEvent TransferEvent::rowFailed(const QString& title, const QString& reason, const QDateTime& when) {
  TransferEvent e = made(Kind::RowFailed);
  e.title = title;
  e.reason = reason;
  e.when = when;
  return e;
}

TransferEvent TransferEvent::tableWithoutFields(const QString& table, const QDateTime& when) {
  TransferEvent e = made(Kind::TableWithoutFields);
  e.table = table;
  e.when = when;
  return e;
}

TransferEvent TransferEvent::rangesKept(const QString& file, const QString& localTable, const QString& reason,
                                        const QDateTime& when) {
  TransferEvent e = made(Kind::RangesKept);
  e.file = file;
  e.localTable = localTable;
  e.reason = reason;
  e.when = when;
  return e;
}

TransferEvent TransferEvent::readFailed(const QString& reason) {
  TransferEvent e = made(Kind::ReadFailed);
  e.reason = reason;
  return e;
}

TransferEvent TransferEvent::connectionUnusable(const QString& connection, const QString& file, const QString& reason,
                                                const QDateTime& when) {
  TransferEvent e = made(Kind::ConnectionUnusable);
  e.connection = connection;
  e.file = file;
  e.reason = reason;
  e.when = when;
  return e;
}

TransferEvent TransferEvent::tableUnusable(const QString& connection, const QString& file, const QString& table,
                                           const QString& reason, const QDateTime& when) {
  TransferEvent e = made(Kind::TableUnusable);
  e.connection = connection;
  e.file = file;
  e.table = table;
  e.reason = reason;
  e.when = when;
  return e;
}

TransferEvent TransferEvent::tableLeftPending(const QString& connection, const QString& table, int pending) {
  TransferEvent e = made(Kind::TableLeftPending);
  e.connection = connection;
  e.table = table;
  e.count = pending;
  return e;
}

TransferEvent TransferEvent::tableFinished(const QString& connection, const QString& table, int inserted, int failed,
                                           bool errorFlag) {
  TransferEvent e = made(Kind::TableFinished);
  e.connection = connection;
  e.table = table;
  e.inserted = inserted;
  e.failed = failed;
  e.errorFlag = errorFlag;
  return e;
}

TransferEvent TransferEvent::connectionNameUnusable(const QString& name, const QDateTime& when) {
  TransferEvent e = made(Kind::ConnectionNameUnusable);
  e.connection = name;
  e.when = when;
  return e;
}

TransferEvent TransferEvent::commandFailed(const QString& message) {
  TransferEvent e = made(Kind::CommandFailed);
  e.reason = message;
  return e;
}

void TransferResult::add(const TransferEvent& event) {
  auto connection = [this](const QString& name) -> Connection& {
    for (Connection& c : connections)
      if (c.name == name) return c;
    connections.append({name});
    return connections.last();
  };
  switch (event.kind) {
  case Kind::TableFinished: {
    Connection& c = connection(event.connection);
    c.inserted += event.inserted;
    c.failed += event.failed;
    if (event.failed > 0) troubled = true;
    break;
  }
  case Kind::TableLeftPending:
    connection(event.connection).pending += event.count;
    break;
  case Kind::ConnectionUnusable:
  case Kind::TableUnusable:
  case Kind::ConnectionNameUnusable:
  case Kind::ReadFailed:
    troubled = true;
    break;
  case Kind::CommandFailed:
    troubled = true;
    failure = event.reason;
    break;
  default:
    break;
  }
}

TransferResult::Connection TransferResult::total() const {
  Connection sum{QStringLiteral("total")};
  for (const Connection& c : connections) {
    sum.inserted += c.inserted;
    sum.failed += c.failed;
    sum.pending += c.pending;
  }
  return sum;
}
