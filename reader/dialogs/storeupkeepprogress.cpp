/*
 * Counts how much upkeep the store still owes for the catalog tables, then builds it on a worker
 * thread. Meanwhile a nested event loop keeps the progress window responsive. Progress returns to
 * the GUI thread as queued calls, and the function returns only after the worker has finished and
 * been deleted.
 */
#include "reader/dialogs/storeupkeepprogress.h"

#include "reader/core/readerlog.h"
#include "shared/catalogfile.h"
#include "shared/installpaths.h"
#include "store/recordstore.h"
#include "store/storeconnection.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

namespace {
constexpr int kShowAfterMs = 500;
}

void buildStoreUpkeep(const InstallPaths& paths) {
  const QString storeFile = paths.storeLocation();
  // Returns early when the location neither names a server nor is an existing file.
  if (!StoreConnection::namesServer(storeFile) && !QFileInfo::exists(storeFile)) return;
  const CatalogFile ini(paths);
  QStringList tables;
  for (const QString& name : ini.catalogs())
    tables << ini.catalogTable(name);
  int pending = 0;
  {
    RecordStore store(storeFile);
    pending = store.pendingUpkeep(tables);
  }
  if (pending == 0) return;

  QProgressDialog progress(QStringLiteral("正在整理记录库，请稍候……"), QString(), 0, pending);
  progress.setWindowTitle(QStringLiteral("Vorn"));
  progress.setMinimumDuration(kShowAfterMs);
  progress.setAutoClose(false);
  progress.setValue(0);
  QEventLoop loop;
  QPointer<QProgressDialog> dialog(&progress);
  QString error;
  QThread* worker = QThread::create([&] {
    // The connection belongs to this thread.
    RecordStore store(storeFile);
    if (!store.buildUpkeep(tables, [dialog](int done, int total, const QString&) {
          QMetaObject::invokeMethod(
              dialog,
              [dialog, done, total] {
                // The dialog may be gone by the time a queued update runs, so the guarded pointer
                // is checked inside the call.
                if (!dialog) return;
                dialog->setMaximum(total);
                dialog->setValue(done);
              },
              Qt::QueuedConnection);
        }))
      error = store.lastError();
  });
  QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  worker->wait();
  delete worker;
  if (!error.isEmpty()) qCWarning(lcReader) << "store upkeep not built:" << error;
}
