// The chain of all catalogs: one run after the other, Stop, the transfer that follows,
// and the schedule hand-over.
#include "agent/collection/collectiontexts.h"
#include "tests/collection/runfixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace {

// Three catalogs 甲, 乙 and 丙 each get one site whose list page (/a.htm, /b.htm, /c.htm) links one
// article under /news/; each site stores into a table named after its catalog, with the
// sub-category "<catalog>类".
class CollectionChainTest : public RunFixture {
protected:
  void SetUp() override {
    RunFixture::SetUp();
    writeConfig("Catalog.ini", "[Catalogs]\n甲=甲\n乙=乙\n丙=丙\n");
    QString webs = "[甲]\n甲站=\n[乙]\n乙站=\n[丙]\n丙站=\n";
    // Each pair is a catalog name and the stem of its page paths, so 甲 gets /a.htm and
    // /news/a.htm.
    for (const auto& [c, path] : {std::pair{"甲", "a"}, {"乙", "b"}, {"丙", "c"}}) {
      const QString list = QStringLiteral("/%1.htm").arg(path);
      const QString article = QStringLiteral("/news/%1.htm").arg(path);
      webs += QStringLiteral("[%1站]\nurl=%2\naccordantText=/news/\nInsertTable=%1\natype=%1类\n").arg(c, url(list));
      listPage(list, {{article, c + QStringLiteral("的文章")}});
      articlePage(article, c + QStringLiteral("的正文"));
    }
    writeConfig("ThreadWebs.ini", webs);
  }

  // Catalog names of the finished runs, in the order they were added to m_finished.
  QStringList finishedCatalogs() const {
    QStringList names;
    for (const CatalogRunSummary& s : m_finished)
      names << s.catalog;
    return names;
  }
};

// Stopping one catalog of the chain goes on with the next; the transfer follows the last
// catalog once, then the sound, the tray tip and the schedule.
TEST_F(CollectionChainTest, StopInTheMiddleGoesOnWithTheNextCatalog) {
  // Sound and both automatic steps are on, so the end of the chain calls the transfer and plays
  // notify.wav; with them off, as in the third test, neither happens.
  writeConfig("AcceptAndInsert.ini", "[AcceptInsert]\nSound=1\n[Auto]\nAutoInsert=1\nAutoAccept=1\n");
  // 乙's list page never answers, so its run ends only when FinishRun is called below.
  silentPage("/b.htm");
  auto runner = makeRunner();
  QStringList events;
  // The transfer records itself and reports that it has finished straight away, inside the same
  // call.
  runner->setTransferAll([&](const std::function<void()>& finished) {
    events << "transfer";
    finished();
  });
  runner->setSoundPlayer([&](const QString& file) { events << "sound " + QFileInfo(file).fileName(); });
  QObject::connect(runner.get(), &CollectionRunner::runStarted, [&](const QString& c) {
    events << "start " + c;
    // CatalogGetClick returns false while a run is in progress, so a click on another catalog
    // during a run starts nothing.
    EXPECT_FALSE(runner->CatalogGetClick("丙")) << "a run is in progress";
    // Fifty milliseconds into 乙's run, FinishRun ends it while its list page is still loading; the
    // chain then goes on to 丙.
    if (c == "乙") QTimer::singleShot(50, runner.get(), [&] { runner->FinishRun(); });
  });
  QObject::connect(runner.get(), &CollectionRunner::runFinished,
                   [&](const CatalogRunSummary& s) { events << "end " + s.catalog; });
  CollectionTexts texts(runner.get());
  QObject::connect(&texts, &CollectionTexts::trayTipChanged, [&](const QString& t) { events << t; });
  QList<bool> schedule;
  QObject::connect(runner.get(), &CollectionRunner::scheduleTimerChanged, [&](bool on) { schedule << on; });

  collect({}, runner.get());
  EXPECT_EQ(events,
            QStringList({"正在接收甲信息", "start 甲", "end 甲", "正在接收乙信息", "start 乙", "end 乙",
                         "正在接收丙信息", "start 丙", "end 丙", "transfer", "sound notify.wav", "Vorn Agent"}));
  // Three offs, one for each catalog run of the chain, then one on, and only after the transfer,
  // the sound and the tray tip.
  EXPECT_EQ(schedule, QList<bool>({false, false, false, true}));
  EXPECT_EQ(column(rows("甲"), "title"), QStringList({"甲的文章"}));
  // 乙's stopped run stored no row and wrote no range, while 甲 and 丙 each got the range 1-1 in
  // their own tables.
  EXPECT_EQ(rows("乙").size(), 0);
  EXPECT_EQ(column(rows("丙"), "type"), QStringList({"丙类"}));
  EXPECT_EQ(ranges("甲"), QStringList({"1-1"}));
  EXPECT_EQ(ranges("乙"), QStringList());
  EXPECT_EQ(ranges("丙"), QStringList({"1-1"}));
  // Once the chain is done, the chain's count is back to zero and the transfer flag is cleared.
  EXPECT_EQ(runner->AllRunCount(), 0);
  EXPECT_FALSE(runner->AutoInsertAfterAll());
  EXPECT_FALSE(runner->isRunning());
}

// The transfer after the chain begins 100 ms after the last run, while the GUI thread goes
// on; the sound, the tray tip and the schedule wait until the transfer has finished.
TEST_F(CollectionChainTest, ChainEndWaitsForTheTransferThatFollowsIt) {
  writeConfig("AcceptAndInsert.ini", "[AcceptInsert]\nSound=1\n[Auto]\nAutoInsert=1\nAutoAccept=1\n");
  auto runner = makeRunner();
  QStringList events;
  QElapsedTimer clock;
  clock.start();
  qint64 lastEndAt = -1;
  qint64 transferAt = -1;
  int ticksInThePause = 0;
  QTimer tick;
  tick.setInterval(5);
  // Counts timer ticks between the last run's end and the start of the transfer; one tick or more
  // shows that the event loop went on during the pause, so the pause is not a blocking wait.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (lastEndAt >= 0 && transferAt < 0) ++ticksInThePause;
  });
  tick.start();
  runner->setTransferAll([&](const std::function<void()>& finished) {
    events << "transfer";
    transferAt = clock.elapsed();
    // The transfer reports its end 150 ms later from a single shot; finished is captured by value
    // because the lambda runs after this call has returned.
    QTimer::singleShot(150, [&events, finished] {
      events << "transfer finished";
      finished();
    });
  });
  runner->setSoundPlayer([&](const QString& file) { events << "sound " + QFileInfo(file).fileName(); });
  QObject::connect(runner.get(), &CollectionRunner::runFinished, [&](const CatalogRunSummary& s) {
    events << "end " + s.catalog;
    lastEndAt = clock.elapsed();
  });
  CollectionTexts texts(runner.get());
  QObject::connect(&texts, &CollectionTexts::trayTipChanged, [&](const QString& t) { events << t; });
  QObject::connect(runner.get(), &CollectionRunner::scheduleTimerChanged,
                   [&](bool on) { events << (on ? "schedule on" : "schedule off"); });

  collect({}, runner.get());
  // Only the events from 丙's end onward are compared, because the earlier events are those of the
  // first test.
  const QStringList tail = events.mid(events.indexOf("end 丙"));
  EXPECT_EQ(tail,
            QStringList({"end 丙", "transfer", "transfer finished", "sound notify.wav", "Vorn Agent", "schedule on"}));
  // At least 100 ms between the end of the last run and the start of the transfer.
  EXPECT_GE(transferAt - lastEndAt, 100);
  EXPECT_GE(ticksInThePause, 1) << "the pause held up the GUI thread";
  EXPECT_EQ(runner->AllRunCount(), 0);
  EXPECT_FALSE(runner->AutoInsertAfterAll());
}

// The all-catalog command while one catalog runs: that run goes on, and the chain goes on
// with the catalogs after it.
TEST_F(CollectionChainTest, AllCatalogsWhileOneRunsContinuesAfterIt) {
  writeConfig("AcceptAndInsert.ini", "[AcceptInsert]\nSound=0\n[Auto]\nAutoInsert=0\nAutoAccept=0\n");
  auto runner = makeRunner();
  int transfers = 0;
  int sounds = 0;
  runner->setTransferAll([&](const std::function<void()>& finished) {
    ++transfers;
    finished();
  });
  runner->setSoundPlayer([&](const QString&) { ++sounds; });
  QSignalSpy idle(runner.get(), &CollectionRunner::idle);
  QObject ctx;
  QObject::connect(runner.get(), &CollectionRunner::runFinished, &ctx,
                   [&](const CatalogRunSummary& s) { m_finished << s; });
  // 乙 runs alone first; CollectAll during that run sets the count to 3, and the chain goes on with
  // 丙 only, so 甲's list page is never asked for.
  ASSERT_TRUE(runner->CatalogGetClick("乙"));
  runner->CollectAll();
  EXPECT_EQ(runner->AllRunCount(), 3);
  ASSERT_TRUE(idle.wait(30000));
  EXPECT_EQ(finishedCatalogs(), QStringList({"乙", "丙"}));
  // idle comes once, after 丙, not after 乙's run.
  EXPECT_EQ(idle.size(), 1);
  // With AutoInsert and Sound at 0, the end of the chain neither transfers nor plays a sound.
  EXPECT_EQ(transfers, 0);
  EXPECT_EQ(sounds, 0);
  EXPECT_EQ(m_server.hits("/a.htm"), 0);
}

// A single-catalog collect finishes that one catalog and never calls the transfer.
TEST_F(CollectionChainTest, SingleCatalogRunEndsTheChainThere) {
  auto runner = makeRunner();
  int transfers = 0;
  runner->setTransferAll([&](const std::function<void()>& finished) {
    ++transfers;
    finished();
  });
  collect("甲", runner.get());
  EXPECT_EQ(finishedCatalogs(), QStringList({"甲"}));
  EXPECT_EQ(transfers, 0);
  // "全部资源" names the all-catalog item, never a catalog: clicking it leaves nothing running.
  EXPECT_FALSE(runner->CatalogGetClick("全部资源"));
  EXPECT_FALSE(runner->isRunning());
}

TEST_F(CollectionChainTest, NoCatalogsNoRun) {
  // A catalog file without a Catalogs section leaves CollectAll with nothing to run, so no run
  // starts and the count stays 0.
  writeConfig("Catalog.ini", "[Application]\nName=x\n");
  auto runner = makeRunner();
  runner->CollectAll();
  EXPECT_FALSE(runner->isRunning());
  EXPECT_EQ(runner->AllRunCount(), 0);
}

} // namespace
