/*
 * Runs one transfer job. It first builds a TDataControl for each connection that has an
 * association file; all of them share the job's clock, the stop flag, one set of claimed tables
 * and the batch size. It then runs them in list order and destroys each one when its transfer
 * returns. A TransferFailure ends the whole job with a single event; jobFinished is emitted after
 * the loop or the catch.
 */
#include "agent/transfer/transferworker.h"

#include "agent/transfer/datacontrol.h"
#include "agent/transfer/transferfailure.h"
#include "shared/acceptinsertsettings.h"

#include <memory>
#include <vector>

void TransferWorker::run(const Job& job) {
  // All objects exist before the first transfer starts; each reads its files now.
  std::vector<std::unique_ptr<TDataControl>> controls;
  const auto claimed = std::make_shared<QSet<QString>>();
  const int batchRows = AcceptInsertSettings(m_install).batchRows();
  for (const auto& [name, file] : job.connections) {
    if (file.isEmpty()) {
      Q_EMIT event(TransferEvent::connectionNameUnusable(name, job.clock()));
      continue;
    }
    auto control = std::make_unique<TDataControl>(m_install, name, file);
    control->setClock(job.clock);
    // Reads the atomic flag each time, so a requestStop from another thread is seen while a table
    // is under way.
    control->setStopRequested([this] { return m_stop.load(); });
    control->setClaimedTables(claimed);
    control->setBatchRows(batchRows);
    TDataControl* c = control.get();
    // Signal to signal: each control's events leave as this worker's own.
    connect(c, &TDataControl::event, this, &TransferWorker::event);
    controls.push_back(std::move(control));
  }

  try {
    for (auto& control : controls) {
      if (m_stop) break;
      if (job.all)
        control->TransferAll();
      else
        control->TransferCatalog(job.catalog);
      // Frees the control, and the connections it opened, before the next one starts.
      control.reset();
    }
  } catch (const TransferFailure& failure) {
    // The remaining controls are destroyed here, on this thread, before the event goes out.
    controls.clear();
    // The connections after it would meet the same store: the command ends here, once.
    if (failure.storeLost())
      Q_EMIT event(TransferEvent::storeUnreachable(failure.store(), failure.reason(), job.clock()));
    else
      Q_EMIT event(TransferEvent::commandFailed(failure.message()));
  }
  Q_EMIT jobFinished();
}
