/*
 * Gathers results from the runner's and the transfer's signals into two RunNotices, one for
 * collection and one for transfer, and sends each only when it was asked for. The collection flag
 * set by collectionAsked lets runFinished totals build up until receivingEnded sends and resets
 * them. Transfer asks are counted, and each commandStarted uses up one ask and marks whether the
 * running command is told at commandFinished.
 */
#include "agent/shell/readernotices.h"

#include "agent/collection/collectionrunner.h"
#include "agent/transfer/transfercommand.h"
#include "platform/noticechannel.h"

#include <utility>

ReaderNotices::ReaderNotices(CollectionRunner* runner, TransferCommand* transfer, QObject* parent)
    : QObject(parent), m_send([](const RunNotice& n) { NoticeChannel::send(RunNotice::kChannel, n.toLine()); }) {
  connect(runner, &CollectionRunner::runFinished, this, [this](const CatalogRunSummary& summary) {
    // Runs that end while no collection was asked for add nothing.
    if (!m_collectionAsked) return;
    m_collection.count += summary.itemsStored;
    m_collection.failed += int(summary.failedSites.size());
  });
  // The end of a chain, with the transfer that may follow it, or of a single catalog's run.
  connect(runner, &CollectionRunner::receivingEnded, this, [this] {
    // std::exchange clears the flag and reports whether it was set, so each ask gives at most one
    // notice, and the notice is reset for the next ask.
    if (!std::exchange(m_collectionAsked, false)) return;
    m_send(std::exchange(m_collection, RunNotice{}));
  });
  connect(runner, &CollectionRunner::runStarted, this, [this, runner](const QString& catalog) {
    // A chain covers every catalog; a single run names its own.
    if (m_collectionAsked && runner->AllRunCount() == 0) m_collection.catalog = catalog;
  });

  connect(transfer, &TransferCommand::commandStarted, this, [this](bool all, const QString& catalog) {
    // Every command start decides afresh. A command started without an ask clears the flag, so its
    // end is not told.
    m_transferTold = m_transfersAsked > 0;
    if (!m_transferTold) return;
    --m_transfersAsked;
    m_transfer = RunNotice{};
    m_transfer.kind = RunNotice::Kind::Transfer;
    // An all-catalog transfer leaves the catalog empty.
    m_transfer.catalog = all ? QString() : catalog;
  });
  // Events are not checked against the flag. Those of an unasked command build up in m_transfer
  // until the next asked start resets it.
  connect(transfer, &TransferCommand::event, this, [this](const TransferEvent& e) {
    using Kind = TransferEvent::Kind;
    switch (e.kind) {
    case Kind::TableFinished:
      m_transfer.count += e.inserted;
      m_transfer.failed += e.failed;
      break;
    case Kind::ConnectionUnusable:
    case Kind::TableUnusable:
      ++m_transfer.unusable;
      break;
    case Kind::CommandFailed:
    case Kind::StoreUnreachable:
    case Kind::ReadFailed:
      // Only the latest reason is kept.
      m_transfer.error = e.reason;
      break;
    default:
      break;
    }
  });
  connect(transfer, &TransferCommand::noConnection, this, [this] { m_transfer.noConnection = true; });
  connect(transfer, &TransferCommand::commandFinished, this, [this] {
    if (!std::exchange(m_transferTold, false)) return;
    m_send(std::exchange(m_transfer, RunNotice{}));
  });
}

void ReaderNotices::collectionAsked() {
  // A second ask while one is pending keeps the totals gathered so far.
  if (m_collectionAsked) return;
  m_collectionAsked = true;
  m_collection = RunNotice{};
}

void ReaderNotices::transferAsked() {
  // Asks are counted, so two asks cover the next two commands that start.
  ++m_transfersAsked;
}
