#pragma once

#include "shared/installpaths.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class HiddenBrowser;
class TNewsCollection;

// Where a catalog run stands at a tick of its progress timer.
struct CollectionProgress {
  QString catalog;
  QString subCategory;    // the current site's sub-category (atype)
  int linksFound = 0;     // links taken so far on the list pages of the run
  int articleReached = 0; // articles handled so far
};

// What one catalog run did, for the command line and the logs.
struct CatalogRunSummary {
  QString catalog;
  int firstNewId = 0;
  int linksTaken = 0;      // the run's total: every link taken on the list pages
  int itemsStored = 0;     // rows the store accepted
  int articlesHandled = 0; // the run's progress when it ended
  bool rangeWritten = false;
  int rangeLast = -1; // the last id of the range written; -1: that of every link taken
  int picturesCopied = 0;
  QStringList failedSites;    // list pages that could not be loaded
  bool heldElsewhere = false; // another agent sharing the store was collecting the catalog: not run
  [[nodiscard]] int lastId() const { return rangeLast >= 0 ? rangeLast : firstNewId + linksTaken - 1; }
};

// The agent's collection runs: at most one catalog run at a time, its progress tick, its
// end, and the chain of all catalogs with the transfer that may follow it. It has no
// windows and makes no sentences: it reports what happened as data, and the progress
// window, the tray and the command line turn that into their texts (CollectionTexts). The
// transfer of everything is asked for through a callback.
class CollectionRunner : public QObject {
  Q_OBJECT
public:
  CollectionRunner(InstallPaths install, HiddenBrowser* browser, QObject* parent = nullptr);
  ~CollectionRunner() override;

  // The catalogs in the order of Catalog.ini (the collect items of the tray menu).
  void setCatalogNames(const QStringList& names) { m_catalogNames = names; }
  [[nodiscard]] const QStringList& CatalogNames() const { return m_catalogNames; }
  // Reads the keys of Catalogs in Configuration/Catalog.ini.
  [[nodiscard]] static QStringList readCatalogNames(const InstallPaths& install);

  // The period of TimerGet (1000 ms).
  void setTickIntervalMs(int ms) { m_timerGet.setInterval(ms); }

  // Live switches of the settings window; by default they are read from the settings file.
  void setSoundSwitch(std::function<bool()> f) { m_soundSwitch = std::move(f); } // "接收完信息发出提示音"
  void setAutoInsertSwitch(std::function<bool()> f) { m_autoInsertSwitch = std::move(f); } // "自动接收完立即入库"
  void setAutoAcceptSwitch(std::function<bool()> f) { m_autoAcceptSwitch = std::move(f); } // "自动搜索入库"
  // The transfer of everything ("全部资源" under "资源入库"). It calls finished once the
  // transfer has ended; the end of the chain (sound, tray tip, schedule) waits for it.
  using TransferAll = std::function<void(std::function<void()> finished)>;
  void setTransferAll(TransferAll f) { m_transferAll = std::move(f); }
  // Plays a sound file to its end; by default nothing is played (the agent passes
  // playNotifySound, the command line plays nothing).
  void setSoundPlayer(std::function<void(const QString&)> f) { m_soundPlayer = std::move(f); }
  // The sound played at the end of a run: notify.wav beside the agent.
  [[nodiscard]] QString soundFile() const;

  // A catalog's collect item. False when the request is ignored (a run is in progress).
  bool CatalogGetClick(const QString& catalog);
  // The all-catalog command ("全部资源" under "搜索资源").
  void CollectAll();
  // Ends the current run ("停   止 [&S]", or the tick that finds the run done).
  void FinishRun();
  // Ends the current run at once: as FinishRun, but its pictures wait for the next run of
  // the catalog instead of being fetched now (a termination request).
  void StopNow();

  [[nodiscard]] bool isRunning() const { return m_inProgress; }
  [[nodiscard]] int FirstNewId() const { return m_firstNewId; }
  [[nodiscard]] int AllRunCount() const { return m_allRunCount; }
  [[nodiscard]] bool AutoInsertAfterAll() const { return m_autoInsertAfterAll; }
  [[nodiscard]] QString currentCatalog() const { return m_catalog; }
  [[nodiscard]] TNewsCollection* currentRun() const { return m_run; }

  // Records a pending id range of a catalog for the transfer; nothing when last < first.
  bool WriteInsertRange(int first, int last, const QString& catalog);

Q_SIGNALS:
  // The catalog is being received (emitted just before runStarted).
  void receivingStarted(const QString& catalog);
  // A catalog run began: the progress window is shown and takes the focus.
  void runStarted(const QString& catalog);
  // A tick of the run's progress timer.
  void progressReported(const CollectionProgress& progress);
  // An article page of the run could not be read.
  void pageReadFailed(const QString& catalog, const QString& address);
  // The run takes no more articles (its end, or Stop): linksFound is its total.
  void runStopped(const QString& catalog, int linksFound);
  // The download directory of the run's pictures could not be created.
  void downloadDirectoryFailed(const QString& directory);
  // The schedule timer is to be turned on or off.
  void scheduleTimerChanged(bool on);
  // Another agent sharing the store is collecting the catalog: it is skipped (runFinished
  // follows, without a runStarted before it).
  void catalogSkipped(const QString& catalog);
  // The store stopped answering during the run of catalog: the run stops at once, writes no
  // range (the store's journal keeps it for the next run) and no catalog of the chain follows.
  // store names it as a message may (never with a password).
  void storeUnreachable(const QString& catalog, const QString& store, const QString& error);
  // A catalog run ended: the progress window closes.
  void runFinished(const CatalogRunSummary& summary);
  // Nothing is received any more: the chain, and the transfer after it, are over.
  void receivingEnded();
  // Nothing follows the run that ended (no further catalog of a chain).
  void idle();

private:
  void beginRun(const QString& catalog);
  void StartProgress(const QString& catalog);
  void TimerGetTimer();
  void afterCatalog();
  void transferAfterChain();
  void endChain();

  InstallPaths m_install;
  QPointer<HiddenBrowser> m_browser;
  QStringList m_catalogNames;
  QTimer m_timerGet;

  TNewsCollection* m_run = nullptr;
  bool m_inProgress = false;
  bool m_finishing = false;
  bool m_leavePictures = false;
  QString m_catalog;
  int m_firstNewId = 0;
  int m_nextCatalog = 0;
  int m_allRunCount = 0;
  bool m_autoInsertAfterAll = false;
  CatalogRunSummary m_summary;

  std::function<bool()> m_soundSwitch;
  std::function<bool()> m_autoInsertSwitch;
  std::function<bool()> m_autoAcceptSwitch;
  TransferAll m_transferAll;
  std::function<void(const QString&)> m_soundPlayer;
};
