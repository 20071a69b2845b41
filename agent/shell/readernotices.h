#pragma once

#include "shared/runnotice.h"

#include <QObject>

#include <functional>

class CollectionRunner;
class TransferCommand;

// Tells the reader when a collection or a transfer it asked for through the command channel
// has ended, with what it came to: the records stored or copied, the pages or records that
// failed, and why a transfer could not work at all. Runs nobody asked for through the channel
// (the schedule, the tray menu) are not told.
class ReaderNotices : public QObject {
  Q_OBJECT
public:
  ReaderNotices(CollectionRunner* runner, TransferCommand* transfer, QObject* parent = nullptr);

  // Where a notice goes; the notice channel of the reader unless replaced (tests).
  void setSender(std::function<void(const RunNotice&)> send) { m_send = std::move(send); }

  // The channel asked for a collection: the end of the run in progress, or of the one it
  // starts, is told.
  void collectionAsked();
  // The channel asked for a transfer: the next transfer command to start is told when it ends.
  void transferAsked();

private:
  std::function<void(const RunNotice&)> m_send;
  bool m_collectionAsked = false;
  RunNotice m_collection;
  int m_transfersAsked = 0;
  bool m_transferTold = false; // the transfer command running now was asked for
  RunNotice m_transfer;
};
