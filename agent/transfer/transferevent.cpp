/*
 * Builds TransferEvent values, each factory filling only the fields its kind carries and leaving
 * the rest at their defaults. add() folds a command's events into a TransferResult: counts per
 * connection of inserted, failed and pending records, a troubled flag, and the reason the command
 * ended early. total() sums the per-connection counts.
 */
#include "agent/transfer/transferevent.h"

using Kind = TransferEvent::Kind;

// Each event names the fields its kind fills, in the order the struct declares them; the
// others keep their defaults, which g++ before 14 warns of on every designated initializer.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TransferEvent TransferEvent::tableStarted(const QString& connection, const QString& table, const QString& catalog) {
  // Designated initializers must name fields in the order the struct declares them, so moving a
  // field of TransferEvent stops these from compiling.
  return {.kind = Kind::TableStarted, .connection = connection, .table = table, .catalog = catalog};
}

TransferEvent TransferEvent::rowsSelected(int count) {
  return {.kind = Kind::RowsSelected, .count = count};
}

TransferEvent TransferEvent::rowInserted(const QString& catalog, int index, int count) {
  // index counts from 0 and count is the total; the progress text shows index + 1, so index 4 with
  // count 10 reads as record 5 of 10.
  return {.kind = Kind::RowInserted, .catalog = catalog, .index = index, .count = count};
}

TransferEvent TransferEvent::rowFailed(const QString& title, const QString& reason, const QDateTime& when) {
  return {.kind = Kind::RowFailed, .title = title, .reason = reason, .when = when};
}

TransferEvent TransferEvent::tableWithoutFields(const QString& table, const QDateTime& when) {
  return {.kind = Kind::TableWithoutFields, .table = table, .when = when};
}

TransferEvent TransferEvent::rangesKept(const QString& file, const QString& localTable, const QString& reason,
                                        const QDateTime& when) {
  return {.kind = Kind::RangesKept, .file = file, .localTable = localTable, .reason = reason, .when = when};
}

TransferEvent TransferEvent::readFailed(const QString& reason) {
  return {.kind = Kind::ReadFailed, .reason = reason};
}

TransferEvent TransferEvent::connectionUnusable(const QString& connection, const QString& file, const QString& reason,
                                                const QDateTime& when) {
  return {.kind = Kind::ConnectionUnusable, .connection = connection, .file = file, .reason = reason, .when = when};
}

TransferEvent TransferEvent::tableUnusable(const QString& connection, const QString& file, const QString& table,
                                           const QString& reason, const QDateTime& when) {
  return {.kind = Kind::TableUnusable,
          .connection = connection,
          .file = file,
          .table = table,
          .reason = reason,
          .when = when};
}

TransferEvent TransferEvent::tableLeftPending(const QString& connection, const QString& table, int pending) {
  // The pending number travels in count, and add() sums it into the connection's pending.
  return {.kind = Kind::TableLeftPending, .connection = connection, .table = table, .count = pending};
}

TransferEvent TransferEvent::tableFinished(const QString& connection, const QString& table, int inserted, int failed,
                                           bool errorFlag) {
  // errorFlag stays in the event only; add() does not read it.
  return {.kind = Kind::TableFinished,
          .connection = connection,
          .table = table,
          .inserted = inserted,
          .failed = failed,
          .errorFlag = errorFlag};
}

TransferEvent TransferEvent::connectionNameUnusable(const QString& name, const QDateTime& when) {
  return {.kind = Kind::ConnectionNameUnusable, .connection = name, .when = when};
}

TransferEvent TransferEvent::commandFailed(const QString& message) {
  return {.kind = Kind::CommandFailed, .reason = message};
}

TransferEvent TransferEvent::storeUnreachable(const QString& store, const QString& reason, const QDateTime& when) {
  return {.kind = Kind::StoreUnreachable, .store = store, .reason = reason, .when = when};
}

void TransferResult::add(const TransferEvent& event) {
  // Finds a connection by exact name or appends it, so connections keep the order of first report.
  // The reference is valid only until the next append, which is why each case uses it at once.
  auto connection = [this](const QString& name) -> Connection& {
    for (Connection& c : connections)
      if (c.name == name) return c;
    connections.append({name});
    return connections.last();
  };
  switch (event.kind) {
  case Kind::TableFinished: {
    // Example: one connection reporting 3 inserted/0 failed, then 5/2, ends at 8 inserted and 2
    // failed, and troubled is set.
    Connection& c = connection(event.connection);
    c.inserted += event.inserted;
    c.failed += event.failed;
    if (event.failed > 0) troubled = true;
    break;
  }
  // Pending records are counted but do not make the result troubled.
  case Kind::TableLeftPending:
    connection(event.connection).pending += event.count;
    break;
  case Kind::ConnectionUnusable:
  case Kind::TableUnusable:
  // These set troubled without touching any counts, so a connection named only here does not
  // appear in connections.
  case Kind::ConnectionNameUnusable:
  case Kind::ReadFailed:
    troubled = true;
    break;
  case Kind::CommandFailed:
  case Kind::StoreUnreachable:
    troubled = true;
    // A later CommandFailed or StoreUnreachable overwrites an earlier failure reason.
    failure = event.reason;
    break;
  // TableStarted, RowsSelected, RowInserted, RowFailed, TableWithoutFields and RangesKept change
  // nothing in the result.
  default:
    break;
  }
}

TransferResult::Connection TransferResult::total() const {
  // Sums every connection; with no connections every count is zero.
  Connection sum{QStringLiteral("total")};
  for (const Connection& c : connections) {
    sum.inserted += c.inserted;
    sum.failed += c.failed;
    sum.pending += c.pending;
  }
  return sum;
}
