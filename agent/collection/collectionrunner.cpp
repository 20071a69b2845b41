#include "agent/collection/collectionrunner.h"
#include "agent/collection/collectionlog.h"

#include "agent/collection/newscollection.h"
#include "platform/hiddenbrowser.h"
#include "shared/acceptinsertsettings.h"
#include "shared/associationformat.h"
#include "shared/catalogfile.h"
#include "shared/pendingranges.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kAllCatalogs = u"全部资源"_s;
}

CollectionRunner::CollectionRunner(InstallPaths install, HiddenBrowser* browser, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_browser(browser) {
  m_timerGet.setInterval(1000);
  connect(&m_timerGet, &QTimer::timeout, this, &CollectionRunner::TimerGetTimer);
  m_soundSwitch = [this] { return AcceptInsertSettings(m_install).sound(); };
  m_autoInsertSwitch = [this] { return AcceptInsertSettings(m_install).autoInsert(); };
  m_autoAcceptSwitch = [this] { return AcceptInsertSettings(m_install).autoAccept(); };
}

CollectionRunner::~CollectionRunner() {
  if (m_run) {
    m_run->detach();
    delete m_run;
  }
}

QStringList CollectionRunner::readCatalogNames(const InstallPaths& install) {
  return CatalogFile(install).catalogs();
}

QString CollectionRunner::soundFile() const {
  return m_install.binDir() + u"/notify.wav"_s;
}

bool CollectionRunner::CatalogGetClick(const QString& catalog) {
  if (m_inProgress) return false;
  // "全部资源" is the all-catalog item, never a catalog: it must not leave a run marked as
  // going on that never ends.
  if (catalog == kAllCatalogs) return false;
  m_inProgress = true;
  // Requests already waiting (a second click, a command) are handled before the run
  // begins, and find it in progress.
  QTimer::singleShot(0, this, [this, catalog] { beginRun(catalog); });
  return true;
}

void CollectionRunner::beginRun(const QString& catalog) {
  m_run = new TNewsCollection(m_install, m_browser, this);
  connect(m_run, &TNewsCollection::pageReadFailed, this,
          [this](const QString& address) { Q_EMIT pageReadFailed(m_catalog, address); });
  connect(m_run, &TNewsCollection::downloadDirectoryFailed, this, &CollectionRunner::downloadDirectoryFailed);
  // Queued: a store lost while the run begins stops it once it has begun.
  connect(
      m_run, &TNewsCollection::storeUnreachable, this,
      [this](const QString& store, const QString& error) {
        // The catalogs after it and the transfer would meet the same store: the chain ends here.
        m_allRunCount = 0;
        m_autoInsertAfterAll = false;
        Q_EMIT storeUnreachable(m_catalog, store, error);
        StopNow();
      },
      Qt::QueuedConnection);
  m_firstNewId = m_run->BeginCatalog(catalog);
  if (m_run->heldElsewhere()) {
    // Another agent is collecting it: the chain goes on with the next catalog.
    m_catalog = catalog;
    m_nextCatalog = int(m_catalogNames.indexOf(catalog)) + 1;
    m_summary = CatalogRunSummary{};
    m_summary.catalog = catalog;
    m_summary.heldElsewhere = true;
    Q_EMIT catalogSkipped(catalog);
    afterCatalog();
    return;
  }
  StartProgress(catalog);
  Q_EMIT runStarted(catalog);
}

void CollectionRunner::StartProgress(const QString& catalog) {
  Q_EMIT scheduleTimerChanged(false);
  m_nextCatalog = int(m_catalogNames.indexOf(catalog)) + 1;
  Q_EMIT receivingStarted(catalog);
  m_catalog = catalog;
  m_timerGet.start();
}

void CollectionRunner::TimerGetTimer() {
  if (!m_run || m_finishing) return;
  // A site without a sub-category ends the run, whatever is still loading.
  if (m_run->site().atype.isEmpty() || m_run->done()) {
    FinishRun();
    return;
  }
  Q_EMIT progressReported({m_catalog, m_run->site().atype, m_run->total(), m_run->progress()});
}

void CollectionRunner::FinishRun() {
  if (!m_run || m_finishing) return;
  m_finishing = true;
  m_timerGet.stop();
  Q_EMIT runStopped(m_catalog, m_run->total());

  m_summary = CatalogRunSummary{};
  m_summary.catalog = m_catalog;
  m_summary.firstNewId = m_firstNewId;
  m_summary.linksTaken = m_run->total();
  m_summary.articlesHandled = m_run->progress();
  m_run->detach();
  if (m_browser) {
    m_browser->Stop();
    // The renderer, when the run started one, ends with the run.
    m_browser->releaseRenderer();
  }
  const TNewsCollection::Range range = m_run->WriteRange();
  m_summary.rangeWritten = range.written;
  m_summary.rangeLast = int(range.last);
  m_summary.failedSites = m_run->failedSites();
  m_run->FinishCatalog([this] { afterCatalog(); }, !std::exchange(m_leavePictures, false));
}

void CollectionRunner::StopNow() {
  if (!m_run || m_finishing) return;
  m_leavePictures = true;
  FinishRun();
}

void CollectionRunner::afterCatalog() {
  TNewsCollection* run = std::exchange(m_run, nullptr);
  m_summary.itemsStored = run->itemsStored();
  m_summary.picturesCopied = run->picturesCopied();
  run->deleteLater();
  m_finishing = false;
  m_inProgress = false;
  const CatalogRunSummary summary = m_summary;
  Q_EMIT runFinished(summary);

  if (m_nextCatalog < m_allRunCount && m_nextCatalog < m_catalogNames.size()) {
    CatalogGetClick(m_catalogNames.at(m_nextCatalog));
    return;
  }
  if (m_autoInsertAfterAll) {
    // The pause before the transfer is a timer: the GUI thread goes on meanwhile.
    QTimer::singleShot(100, this, &CollectionRunner::transferAfterChain);
    return;
  }
  endChain();
}

void CollectionRunner::transferAfterChain() {
  m_autoInsertAfterAll = false;
  if (!m_transferAll) {
    endChain();
    return;
  }
  m_transferAll([runner = QPointer<CollectionRunner>(this)] {
    if (runner) runner->endChain();
  });
}

void CollectionRunner::endChain() {
  m_allRunCount = 0;
  if (m_soundSwitch && m_soundSwitch() && m_soundPlayer) m_soundPlayer(soundFile());
  Q_EMIT receivingEnded();
  Q_EMIT scheduleTimerChanged(m_autoAcceptSwitch && m_autoAcceptSwitch());
  Q_EMIT idle();
}

void CollectionRunner::CollectAll() {
  m_autoInsertAfterAll = m_autoInsertSwitch && m_autoInsertSwitch();
  m_allRunCount = int(m_catalogNames.size());
  if (!m_catalogNames.isEmpty()) CatalogGetClick(m_catalogNames.first());
}

bool CollectionRunner::WriteInsertRange(int first, int last, const QString& catalog) {
  if (last < first) return false;
  PendingRanges ranges(m_install.datacon(Association::kPendingRangesFile));
  if (!ranges.append(catalog, first, last)) {
    qCWarning(lcCollection) << "pending range not written:" << ranges.lastError();
    return false;
  }
  return true;
}
