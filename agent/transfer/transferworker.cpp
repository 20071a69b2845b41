#include "agent/transfer/transferworker.h"

#include "agent/transfer/datacontrol.h"
#include "agent/transfer/transferfailure.h"

#include <memory>
#include <vector>

void TransferWorker::run(const Job& job) {
  // All objects exist before the first transfer starts; each reads its files now.
  std::vector<std::unique_ptr<TDataControl>> controls;
  const auto claimed = std::make_shared<QSet<QString>>();
  for (const auto& [name, file] : job.connections) {
    if (file.isEmpty()) {
      Q_EMIT connectionNameUnusable(name, job.clock());
      continue;
    }
    auto control = std::make_unique<TDataControl>(m_install, name, file);
    control->setClock(job.clock);
    control->setStopRequested([this] { return m_stop.load(); });
    control->setClaimedTables(claimed);
    TDataControl* c = control.get();
    connect(c, &TDataControl::tableStarted, this, &TransferWorker::tableStarted);
    connect(c, &TDataControl::rowsSelected, this, &TransferWorker::rowsSelected);
    connect(c, &TDataControl::rowInserted, this, &TransferWorker::rowInserted);
    connect(c, &TDataControl::rowFailed, this, &TransferWorker::rowFailed);
    connect(c, &TDataControl::tableWithoutFields, this, &TransferWorker::tableWithoutFields);
    connect(c, &TDataControl::rangesKept, this, &TransferWorker::rangesKept);
    connect(c, &TDataControl::readFailed, this, &TransferWorker::readFailed);
    connect(c, &TDataControl::connectionUnusable, this, &TransferWorker::connectionUnusable);
    connect(c, &TDataControl::tableUnusable, this, &TransferWorker::tableUnusable);
    connect(c, &TDataControl::tableLeftPending, this, &TransferWorker::tableLeftPending);
    connect(c, &TDataControl::tableFinished, this, &TransferWorker::tableFinished);
    controls.push_back(std::move(control));
  }

  try {
    for (auto& control : controls) {
      if (m_stop) break;
      if (job.all)
        control->TransferAll();
      else
        control->TransferCatalog(job.catalog);
      control.reset();
    }
  } catch (const TransferFailure& failure) {
    controls.clear();
    Q_EMIT commandFailed(failure.message());
  }
  Q_EMIT jobFinished();
}
