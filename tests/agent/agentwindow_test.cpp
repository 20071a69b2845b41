// The agent's main window: its tray menu, the commands of the atoms, the settings pages,
// the history commands and closing.
#include "agent/collection/ufrmget.h"
#include "agent/shell/autoschedule.h"
#include "agent/shell/commandchannel.h"
#include "agent/shell/readernotices.h"
#include "agent/shell/traymenu.h"
#include "agent/transfer/transfercommand.h"
#include "agent/transfer/transferwindows.h"
#include "agent/transfer/uerrlog.h"
#include "platform/closechannel.h"
#include "shared/runnotice.h"
#include "tests/agent/agentfixture.h"
#include "tests/store/storeprobe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>

#include <future>
#include <thread>

namespace {

using namespace Qt::Literals::StringLiterals;

// Adds two lookups on top of AgentFixture: a widget by object name and the captions of a tray
// submenu. Both go through window(), so calling either one builds the main window first if no
// earlier step did.
class AgentWindowTest : public AgentFixture {
protected:
  // Searches the whole child tree of the main window by object name. When no child matches, the
  // current test is marked failed with the name, but the function still returns null to its
  // caller.
  template <typename T> T* control(const char* name) {
    T* w = window().findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Reads a submenu's actions in order and writes "-" for each separator. A comparison such as
  // {"全部资源", "-", "新闻"} then checks where the separators sit as well as the item texts.
  QStringList captions(const char* submenu) {
    QStringList texts;
    for (QAction* a : window().trayMenu()->submenu(QString::fromLatin1(submenu))->actions())
      texts << (a->isSeparator() ? u"-"_s : a->text());
    return texts;
  }
};

// Nothing but window() runs before these checks, so they describe the state right after
// construction. The window is hidden, always on top and 416x403, and the command channel is
// already polling every 1000 ms. The two catalog names come from the install tree that TestInstall
// lays out.
TEST_F(AgentWindowTest, StartsHiddenWithTheTrayTipAndTheCommandChannelRunning) {
  TFrmVornCfg& w = window();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.windowTitle(), "Vorn设置");
  EXPECT_EQ(w.size(), QSize(416, 403));
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(w.collectionWindow()->isVisible());
  EXPECT_EQ(w.trayIcon()->toolTip(), "Vorn Agent");
  EXPECT_EQ(w.trayIcon()->contextMenu(), w.PopupMenu1());
  EXPECT_TRUE(w.commandChannel()->isActive());
  EXPECT_EQ(w.commandChannel()->intervalMs(), 1000);
  EXPECT_EQ(w.CatalogNames(), (QStringList{"新闻", "示例"}));
}

TEST_F(AgentWindowTest, TrayMenuHoldsEveryItemInOrderWithShortcutsAndPictures) {
  // Replaces the catalog list with three entries. The last one holds an ampersand, which a Qt menu
  // would otherwise read as a mnemonic marker.
  writeConfig("Catalog.ini", "[Catalogs]\n新闻=新闻\n体育=体育\nA&B=A&B\n");
  struct Item {
    QString name;
    QString caption;
    QString shortcut;
    bool picture;
  };
  // Holds the expected top-level items in order. An empty caption stands for a separator, and an
  // empty shortcut string builds an empty QKeySequence, which matches an action with no shortcut.
  const QList<Item> top = {
      {"N1", "搜索资源", "", true},
      {"N2", "资源入库", "", true},
      {"N24", "隐藏接收", "Ctrl+H", false},
      {"N25", "显示接收", "Ctrl+S", false},
      {"N17", "", "", false},
      {"Agent1", "Agent设置", "", true},
      {"Sitedesk1", "站点规则...", "", false},
      {"N19", "日志/历史纪录", "", false},
      {"N18", "自动搜索入库", "", false},
      {"N15", "", "", false},
      {"Agent2", "关闭VornAgent", "", false},
  };
  // The count is asserted first so that the indexed loop below never reads past the end of either
  // list.
  const QList<QAction*> actions = window().PopupMenu1()->actions();
  ASSERT_EQ(actions.size(), top.size());
  for (int i = 0; i < top.size(); ++i) {
    // SCOPED_TRACE labels every failure in this pass with the item's object name, which tells the
    // eleven items apart in the output.
    SCOPED_TRACE(top[i].name.toStdString());
    EXPECT_EQ(actions[i]->objectName(), top[i].name);
    EXPECT_EQ(actions[i]->isSeparator(), top[i].caption.isEmpty());
    if (!top[i].caption.isEmpty()) {
      EXPECT_EQ(actions[i]->text(), top[i].caption);
    }
    EXPECT_EQ(actions[i]->shortcut(), QKeySequence(top[i].shortcut));
    // A picture means the action carries a non-null icon. Items marked false must have no icon at
    // all.
    EXPECT_EQ(!actions[i]->icon().isNull(), top[i].picture);
  }
  // N18 is the automatic-run switch. It must be checkable because other tests read its check mark.
  EXPECT_TRUE(window().menuItem("N18")->isCheckable());

  // The catalogs' own items follow the fixed ones, their captions exactly the names.
  EXPECT_EQ(captions("N1"), (QStringList{"全部资源", "-", "新闻", "体育", "A&&B"}));
  // Resource transfer lists the same catalogs after its fixed items. For example, catalog A&B is
  // shown as "A&&B", so the menu displays a literal ampersand.
  EXPECT_EQ(captions("N2"), (QStringList{"全部资源", "-", "新闻", "体育", "A&&B"}));
  // The history submenu has no catalog items. Its fixed items are a heading, a separator and three
  // commands.
  EXPECT_EQ(captions("N19"), (QStringList{"历史纪录操作↓", "-", "查看错误日志", "察看历史纪录", "清除历史纪录"}));
  // N21 lists the catalogs after "全部记录". Triggering one of these items later clears that catalog's
  // history.
  EXPECT_EQ(captions("N21"), (QStringList{"全部记录", "-", "新闻", "体育", "A&&B"}));
  // N22 only has to exist and be disabled; this test does not trigger it.
  EXPECT_FALSE(window().menuItem("N22")->isEnabled());
  for (const char* name : {"N3", "N4", "N8", "N9", "N13", "N20", "N5", "N6", "N23"})
    EXPECT_NE(window().menuItem(QString::fromLatin1(name)), nullptr) << name;
  // The shown "A&&B" is the catalog A&B.
  const QAction* ab = window().trayMenu()->catalogItem("N1", "A&B");
  // catalogItem finds the item by the catalog's real name, "A&B", and not by the escaped caption
  // that the menu shows.
  ASSERT_NE(ab, nullptr);
  // catalogOf maps the action back to its stored catalog name, so the escaping never reaches the
  // code that runs catalogs.
  EXPECT_EQ(TrayMenu::catalogOf(ab), "A&B");
}

TEST_F(AgentWindowTest, SiteRulesItemStartsSitedeskInTheInstallFolder) {
  // A stand-in program that notes the folder it was started in.
  const QString program = m_install.path("Sitedesk");
  // The script writes pwd into a relative started.txt. The note therefore appears under the
  // install folder only when the program was started there.
  writeFileBytes(program, "#!/bin/sh\npwd > started.txt\n");
  // Gives the owner execute permission so the menu item can launch the script as a program.
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  window().menuItem("Sitedesk1")->trigger();
  const QString note = m_install.path("started.txt");
  // The program runs apart from the test, so this polls for up to 10 s. It also waits for content,
  // because the file can exist before pwd has written to it.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(note) && !readFileBytes(note).isEmpty(), 10000);
  // Both paths are canonicalized so that a symbolic link in the temporary path cannot make the
  // same folder compare unequal.
  EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(readFileBytes(note).trimmed())).canonicalFilePath(),
            QFileInfo(m_install.dir()).canonicalFilePath());
}

TEST_F(AgentWindowTest, WithoutCatalogsTheSubmenusHoldTheirFixedItemsAndCollectingAllDoesNothing) {
  // Leaves Catalog.ini with no [Catalogs] section at all, so the agent knows no catalogs.
  writeConfig("Catalog.ini", "[Application]\nName=x\n");
  EXPECT_EQ(captions("N1"), (QStringList{"全部资源", "-"}));
  EXPECT_EQ(captions("N2"), (QStringList{"全部资源", "-"}));
  EXPECT_EQ(captions("N21"), (QStringList{"全部记录", "-"}));
  // "全部资源Get" asks for a collection of all catalogs, and here there are none.
  post("全部资源Get");
  // Calls the tick handler directly. The atom is handled at once instead of after the channel's
  // 1000 ms timer.
  window().commandChannel()->Timer2Timer();
  // The atom is still taken off the table even though the command found nothing to do.
  EXPECT_TRUE(waitingAtoms().isEmpty());
  EXPECT_FALSE(window().runner()->isRunning());
  // AllRunCount stays 0, so no run over all catalogs was even counted.
  EXPECT_EQ(window().runner()->AllRunCount(), 0);
}

TEST_F(AgentWindowTest, AtomsRunTheirCommandsOnePerTickTransferOfEverythingFirst) {
  // The queued No answers the single question asked when the transfer finds no connection, and the
  // test then goes on.
  MessageBoxes boxes({QMessageBox::No});
  // Records the "all" flag of each transfer start, to show which kind of transfer the first tick
  // ran.
  QList<bool> transfers;
  QObject::connect(window().transferCommand(), &TransferCommand::commandStarted,
                   [&](bool all, const QString&) { transfers << all; });
  QSignalSpy started(window().runner(), &CollectionRunner::runStarted);
  // The Get is posted before the Into. The first tick still runs the transfer of everything, so
  // posting order does not decide which command runs first.
  post("示例Get");
  post("全部资源Into");

  // One tick handles one atom. The Get is left on the table for the next tick.
  window().commandChannel()->Timer2Timer();
  EXPECT_EQ(transfers, QList<bool>{true});
  // The streamed text explains the single box: it is the question about starting Mapdesk when
  // there is no connection.
  EXPECT_EQ(boxes.texts().size(), 1) << "no connection: the question whether to start Mapdesk";
  EXPECT_EQ(started.count(), 0);
  EXPECT_EQ(waitingAtoms(), QStringList{"示例Get"});

  // The second tick takes the remaining Get. runStarted may arrive through the event loop, so the
  // test waits for it.
  window().commandChannel()->Timer2Timer();
  ASSERT_TRUE(started.wait(5000));
  // The first argument of the first emission is the catalog name that the atom's prefix named.
  EXPECT_EQ(started.first().first().toString(), "示例");
  EXPECT_TRUE(window().collectionWindow()->isVisible());
  EXPECT_TRUE(waitingAtoms().isEmpty());
  // waitIdle waits up to 30 s by default for CollectionRunner::idle. The progress window must be
  // hidden by then.
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(window().collectionWindow()->isVisible());
  // Collecting the sample site adds one section, named after the catalog, to _InsertRecords.qdt.
  const QStringList ranges = ProfileFile(paths().datacon("_InsertRecords.qdt")).readSection("示例");
  EXPECT_EQ(ranges.size(), 1) << "the sample site was collected";
}

// What the reader asked for through the channel is told to it when it ends; a run started
// from the tray is not.
TEST_F(AgentWindowTest, TheEndOfWhatTheChannelAskedForIsToldToTheReader) {
  QList<RunNotice> told;
  // Replaces the real sending with a recorder, so each notice meant for the reader lands in the
  // list.
  window().readerNotices()->setSender([&](const RunNotice& n) { told << n; });
  // The queued No again answers the Mapdesk question for the transfer that has no connection.
  MessageBoxes boxes({QMessageBox::No});

  post("全部资源Into");
  window().commandChannel()->Timer2Timer();
  // A transfer that cannot connect still sends exactly one notice, with noConnection set and a
  // count of 0.
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0].kind, RunNotice::Kind::Transfer);
  EXPECT_TRUE(told[0].noConnection) << "no connection to copy into";
  EXPECT_EQ(told[0].count, 0);

  post("示例Get");
  window().commandChannel()->Timer2Timer();
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(told.size(), 2);
  EXPECT_EQ(told[1].kind, RunNotice::Kind::Collection);
  EXPECT_EQ(told[1].catalog, "示例");
  // The notice's count is checked against the rows actually stored in the 示例 table and not against
  // a fixed number.
  const int stored = int(StoreProbe(paths().store()).column("select count(*) from 示例").value(0).toInt());
  EXPECT_GT(stored, 0);
  EXPECT_EQ(told[1].count, stored);
  EXPECT_EQ(told[1].failed, 0);

  // From the tray menu: nobody asked through the channel.
  window().menuItem("N3")->trigger();
  // This run was started from the tray item N3. After it ends, the notice list must not have grown
  // past the two notices asked for through the channel.
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(told.size(), 2);
}

TEST_F(AgentWindowTest, WindowCommandsComeThroughTheChannel) {
  // Writes a history file with one section. ViewHistory then opens the history text instead of
  // showing the empty-history message.
  writeConfig("PelmoCollect.qdt", "[http://x/list.htm]\nLast=甲\n");
  // Unchecks N18 first, so that the N18Click atom visibly turns it on.
  window().menuItem("N18")->setChecked(false);
  post("config");
  post("ViewErrLog");
  post("ViewHistory");
  post("N18Click");
  // Four atoms were posted, so four ticks handle them all, one per tick.
  for (int tick = 0; tick < 4; ++tick)
    window().commandChannel()->Timer2Timer();
  EXPECT_TRUE(window().isVisible()) << "Config shows the settings window";
  EXPECT_TRUE(window().transferWindows()->errorLog()->isVisible());
  // The fixture's file opener records the path instead of launching an application, so the opened
  // file can be compared.
  EXPECT_EQ(m_opened, QStringList{paths().configuration("历史纪录.txt")});
  EXPECT_TRUE(window().menuItem("N18")->isChecked());
  // Turning N18 on through the channel also saves AutoAccept, checks CheckBox7 and starts the
  // schedule.
  EXPECT_TRUE(config("AcceptAndInsert.ini").readBool("Auto", "AutoAccept", false));
  EXPECT_TRUE(control<QCheckBox>("CheckBox7")->isChecked());
  EXPECT_TRUE(window().schedule()->isActive());
  EXPECT_TRUE(waitingAtoms().isEmpty());
}

TEST_F(AgentWindowTest, ACommandForAnUnknownCatalogIsTakenAndIgnored) {
  // No answers are queued, and the test expects that no box is shown at all.
  MessageBoxes boxes;
  // Any transfer start fails the test, so an unknown catalog must not fall back to a transfer.
  QObject::connect(window().transferCommand(), &TransferCommand::commandStarted, [] { ADD_FAILURE() << "transfer"; });
  post("火星Get");
  post("火星Into");
  // Two ticks for two atoms. Both must be consumed even though neither names a known catalog.
  window().commandChannel()->Timer2Timer();
  window().commandChannel()->Timer2Timer();
  EXPECT_TRUE(waitingAtoms().isEmpty());
  EXPECT_FALSE(window().runner()->isRunning());
  EXPECT_FALSE(window().collectionWindow()->isVisible());
  EXPECT_TRUE(boxes.texts().isEmpty());
}

// A catalog whose article page never answers, so its run goes on until it is stopped.
class SlowSiteTest : public AgentWindowTest {
protected:
  void SetUp() override {
    AgentWindowTest::SetUp();
    // Every page below is served by this loopback server, so it must be listening before the site
    // configuration points at it.
    ASSERT_TRUE(m_server.isListening());
    writeConfig("Catalog.ini", "[Catalogs]\n慢=慢\n");
    // Sets up one site under the catalog 慢. Its list address is the server's /list.htm.
    writeConfig("ThreadWebs.ini", QStringLiteral("[慢]\n慢站=\n[慢站]\nurl=%1\naccordantText=/a/\n"
                                                 "InsertTable=新闻\natype=慢类\n")
                                      .arg(m_server.url("/list.htm")));
    // The list page links one article under /a/.
    m_server.setPage("/list.htm", gbk("<html><body><a href=\"/a/1.htm\">第一篇</a></body></html>"));
    // noAnswer keeps the article request open without a reply. The run therefore stays busy until
    // something stops it.
    LoopbackServer::Response silent;
    silent.noAnswer = true;
    m_server.set("/a/1.htm", silent);
  }
  void startRun() {
    // The spy is created before the trigger, so a runStarted emitted during the trigger itself is
    // not missed.
    QSignalSpy started(window().runner(), &CollectionRunner::runStarted);
    window().trayMenu()->catalogItem("N1", "慢")->trigger();
    ASSERT_TRUE(started.wait(5000));
    ASSERT_TRUE(window().collectionWindow()->isVisible());
  }
  // Asks the agent to close from another thread, as the reader does from its process.
  CloseChannel::Answer requestClose() {
    // requestClose blocks for up to 20 s. It therefore runs on another thread while this thread
    // keeps processing events, so the window can receive the request and show its question.
    auto answer = std::async(std::launch::async, [] { return CloseChannel::requestClose("Vorn设置", 20000); });
    // Polls the future every 5 ms and processes events for up to 5 ms between polls.
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return answer.get();
  }

  LoopbackServer m_server;
};

TEST_F(SlowSiteTest, CloseRequestDuringARunAsksAndNoLetsTheRunGoOn) {
  startRun();
  // agentClosed counts real closes. It must stay at 0 after the No answer.
  QSignalSpy closed(&window(), &TFrmVornCfg::agentClosed);
  {
    // This block limits the No answer to the first request. The later Yes is set up separately.
    MessageBoxes boxes({QMessageBox::No});
    EXPECT_EQ(requestClose(), CloseChannel::Answer::Kept);
    EXPECT_EQ(boxes.texts(), QStringList{"您还有接收或者入库的操作没有完成，确定退出此程序么？"});
  }
  // After No, nothing is closed and the run goes on with its progress window still shown.
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(window().runner()->isRunning());
  EXPECT_TRUE(window().collectionWindow()->isVisible());

  // Hidden, the run still counts as work in progress; shown again once it has a line to show.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window().collectionWindow()->firstLine().isEmpty(); }, 5000));
  // N24 hides the progress window, but the run keeps running.
  window().menuItem("N24")->trigger();
  EXPECT_FALSE(window().collectionWindow()->isVisible());
  EXPECT_TRUE(window().runner()->isRunning());
  // N25 shows the progress window again. This works because a run is still in progress.
  window().menuItem("N25")->trigger();
  EXPECT_TRUE(window().collectionWindow()->isVisible());

  // Yes to the same question closes the agent, and the requester receives Closed.
  MessageBoxes boxes({QMessageBox::Yes});
  EXPECT_EQ(requestClose(), CloseChannel::Answer::Closed);
  EXPECT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(closed.count(), 1);
  // Closing during a run also hides the progress window.
  EXPECT_FALSE(window().collectionWindow()->isVisible());
}

TEST_F(SlowSiteTest, ClosingWhileIdleAsksNothing) {
  MessageBoxes boxes;
  QSignalSpy closed(&window(), &TFrmVornCfg::agentClosed);
  // Agent2 is the close item. With no run in progress it closes at once and asks nothing.
  window().menuItem("Agent2")->trigger();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(SlowSiteTest, ChainFollowedByTheTransferWhenTheUnsavedBoxIsChecked) {
  // The queued No answers the Mapdesk question that the following transfer asks when there is no
  // connection.
  MessageBoxes boxes({QMessageBox::No});
  // Checks CheckBox10 on the page without saving, so only the run itself can carry the flag.
  control<QCheckBox>("CheckBox10")->setChecked(true);
  QStringList events;
  QObject::connect(window().runner(), &CollectionRunner::runFinished,
                   [&](const CatalogRunSummary& s) { events << "end " + s.catalog; });
  QObject::connect(window().transferCommand(), &TransferCommand::commandStarted,
                   [&](bool all) { events << (all ? "transfer all" : "transfer one"); });
  // N3 starts the run over all catalogs, and here that is only 慢.
  window().menuItem("N3")->trigger();
  QSignalSpy started(window().runner(), &CollectionRunner::runStarted);
  ASSERT_TRUE(started.wait(5000));
  EXPECT_TRUE(window().runner()->AutoInsertAfterAll());
  // The article never answers, so this click on the progress window is what brings the run to its
  // end.
  window().collectionWindow()->Button2Click();
  ASSERT_TRUE(waitIdle());
  // The order matters: the catalog's end is reported first, then a transfer of everything follows.
  EXPECT_EQ(events, (QStringList{"end 慢", "transfer all"}));
  // The flag is cleared once the chain is done, and the unsaved box never reached the file.
  EXPECT_FALSE(window().runner()->AutoInsertAfterAll());
  EXPECT_FALSE(config("AcceptAndInsert.ini").readBool("Auto", "AutoInsert", false)) << "nothing was saved";
}

TEST_F(AgentWindowTest, ShowingTheProgressWithoutARunSaysSo) {
  MessageBoxes boxes;
  // With no run in progress, N25 shows the message and leaves the progress window hidden.
  window().menuItem("N25")->trigger();
  EXPECT_EQ(boxes.texts(), QStringList{"当前没有接收资源"});
  EXPECT_FALSE(window().collectionWindow()->isVisible());
}

TEST_F(AgentWindowTest, ViewingAnEmptyHistorySaysSo) {
  MessageBoxes boxes;
  // Without the history file, N20 finds nothing to show.
  removeConfig("PelmoCollect.qdt");
  window().menuItem("N20")->trigger();
  EXPECT_EQ(boxes.texts(), QStringList{"历史纪录为空"});
  EXPECT_TRUE(m_opened.isEmpty());
  // A one-line message still leaves its title whole: beside the title there is room for the
  // frame's icon and three buttons.
  EXPECT_EQ(boxes.titles(), QStringList{"Vorn Agent"});
  // Exactly one box was shown. The space beside its title is measured in pixels and must be at
  // least 120.
  ASSERT_EQ(boxes.roomBesideTitles().size(), 1);
  EXPECT_GE(boxes.roomBesideTitles()[0], 120);
}

TEST_F(AgentWindowTest, ClearingAsksFirstAndNoKeepsTheHistory) {
  // Holds two history sections. The file: section is the one that clearing the 示例 catalog removes.
  writeConfig("PelmoCollect.qdt", "[file:Sample/news/guonei.htm]\nLast=甲\n[http://z/]\nLast=乙\n");
  // The answers are used in order: No to clearing everything, No to clearing 示例, then Yes to both.
  MessageBoxes boxes({QMessageBox::No, QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes});
  window().menuItem("N5")->trigger();
  window().trayMenu()->catalogItem("N21", "示例")->trigger();
  // After two No answers both sections are still present.
  EXPECT_EQ(config("PelmoCollect.qdt").readSections().size(), 2);
  EXPECT_EQ(boxes.texts(), (QStringList{"执行此操作，将可能重新搜索今天已经搜索的内容，确定清除历史纪录么？",
                                        "执行此操作，将可能重新搜索示例内容，确定清除历史纪录么？"}));

  window().trayMenu()->catalogItem("N21", "示例")->trigger();
  EXPECT_EQ(config("PelmoCollect.qdt").readSections(), QStringList{"http://z/"});
  window().menuItem("N5")->trigger();
  EXPECT_TRUE(config("PelmoCollect.qdt").readSection("http://z/").isEmpty());
}

// The settings window on a fresh install: every box, spin box and text as the defaults say.
TEST_F(AgentWindowTest, FreshInstallShowsTheDefaults) {
  // Removing these three files means every value shown comes from the window's own defaults.
  for (const char* file : {"AcceptAndInsert.ini", "GeneralIni.ini", "Read.ini"})
    removeConfig(QString::fromLatin1(file));
  window().menuItem("Agent1")->trigger();
  EXPECT_TRUE(window().isVisible());
  EXPECT_FALSE(window().menuItem("N18")->isChecked());
  EXPECT_FALSE(window().schedule()->isActive());

  struct Box {
    const char* name;
    bool checked;
  };
  // Radio buttons are read through QAbstractButton, so one table covers both check boxes and radio
  // buttons.
  for (const Box& b :
       {Box{"CheckBox1", false}, Box{"CheckBox2", false}, Box{"CheckBox8", false}, Box{"CheckBox6", false},
        Box{"CheckBox9", false}, Box{"CheckBox3", true}, Box{"CheckBox4", true}, Box{"CheckBox5", false},
        Box{"CheckBox7", false}, Box{"CheckBox10", false}, Box{"RadioButton3", true}, Box{"RadioButton4", false},
        Box{"RadioButton1", true}, Box{"RadioButton2", false}})
    EXPECT_EQ(control<QAbstractButton>(b.name)->isChecked(), b.checked) << b.name;
  struct Spin {
    const char* name;
    int value;
  };
  for (const Spin& s : {Spin{"SpinEdit1", 20}, Spin{"SpinEdit2", 5}, Spin{"SpinEdit3", 300}, Spin{"SpinEdit4", 100},
                        Spin{"SpinEdit5", 3}})
    EXPECT_EQ(control<QSpinBox>(s.name)->value(), s.value) << s.name;
  // The download root defaults to DownloadFiles under the install's bin folder.
  EXPECT_EQ(control<QLineEdit>("Edit1")->text(), paths().binDir() + "/DownloadFiles");
  EXPECT_EQ(control<QLineEdit>("Edit2")->text(), "http://www.halvaring.com");
  auto* list = control<QListWidget>("CheckListBox1");
  // The list box has four entries, all unchecked; the last one is the Flash download.
  ASSERT_EQ(list->count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list->item(3)->text(), "下载Flash");

  // Saving writes the defaults; the reader then reads the read-mark key as the box shows it.
  control<QPushButton>("Button1")->click();
  EXPECT_FALSE(window().isVisible());
  // Saving writes the page's values as text. For example, SpinEdit1's default of 20 is stored as
  // Minute "20".
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "Minute"), "20");
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "AutoMode"), "0");
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("AcceptInsert", "Sound"), "1");
  EXPECT_EQ(config("Read.ini").readString("ShowTime", "Show"), "0");
  EXPECT_EQ(config("GeneralIni.ini").readString("AsciiDownload", "Flashsites"), "0");
}

TEST_F(AgentWindowTest, MinutesBeyondTheBoundsAreClampedAndMakeThePeriod) {
  // Both stored values are out of range: 500 minutes against a maximum of 200, and hour 30 against
  // a maximum of 23.
  writeConfig("AcceptAndInsert.ini", "[Auto]\nAutoAccept=1\nMinute=500\nHour=30\n");
  window();
  EXPECT_EQ(control<QSpinBox>("SpinEdit1")->value(), 200);
  EXPECT_EQ(control<QSpinBox>("SpinEdit2")->value(), 23);
  EXPECT_TRUE(window().menuItem("N18")->isChecked());
  EXPECT_TRUE(window().schedule()->isActive());
  // The schedule's period comes from the clamped minutes: 200 × 60 × 1000 = 12,000,000 ms.
  EXPECT_EQ(window().schedule()->intervalMs(), 200 * 60 * 1000);
}

TEST_F(AgentWindowTest, DailyModeLooksOnceAnHour) {
  // AutoMode 7 is read as daily mode, as the checks on RadioButton2 and DailyMode show.
  writeConfig("AcceptAndInsert.ini", "[Auto]\nAutoAccept=1\nAutoMode=7\nHour=5\n");
  window();
  EXPECT_TRUE(control<QRadioButton>("RadioButton2")->isChecked());
  EXPECT_TRUE(window().schedule()->DailyMode());
  EXPECT_EQ(window().schedule()->DailyHour(), 5);
  // In daily mode the timer fires once an hour to compare the time with DailyHour.
  EXPECT_EQ(window().schedule()->intervalMs(), 60 * 60 * 1000);
  window().menuItem("Agent1")->trigger();
  control<QPushButton>("Button3")->click();
  // Applying rewrites the mode, so the stored 7 becomes "1".
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "AutoMode"), "1");
}

TEST_F(AgentWindowTest, ApplyingWithoutAutomaticRunsStopsTheScheduleAndClearsTheMark) {
  writeConfig("AcceptAndInsert.ini", "[Auto]\nAutoAccept=1\n");
  window().menuItem("Agent1")->trigger();
  ASSERT_TRUE(window().schedule()->isActive());
  // Unchecking CheckBox7 and applying turns automatic runs off.
  control<QCheckBox>("CheckBox7")->setChecked(false);
  control<QPushButton>("Button3")->click();
  EXPECT_TRUE(window().isVisible()) << "应  用 leaves the window open";
  EXPECT_FALSE(window().schedule()->isActive());
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "AutoAccept"), "0");
  // The tray item N18 follows the saved setting.
  EXPECT_FALSE(window().menuItem("N18")->isChecked());
}

TEST_F(AgentWindowTest, AnEmptyDownloadRootSavesNoPage) {
  MessageBoxes boxes;
  window().menuItem("Agent1")->trigger();
  // Checks CheckBox1 and clears the download root, which makes saving fail.
  control<QCheckBox>("CheckBox1")->setChecked(true);
  control<QCheckBox>("CheckBox3")->setChecked(false);
  control<QLineEdit>("Edit1")->clear();
  control<QPushButton>("Button1")->click();
  // The message text ends with a space, and the comparison keeps it.
  EXPECT_EQ(boxes.texts(), QStringList{"请输入下载文件根路径和上传文件网址 "});
  EXPECT_TRUE(window().isVisible());
  // Inform is still "0" and Sound is still "1" even though CheckBox3 was unchecked, so no part of
  // the page was saved.
  EXPECT_EQ(config("GeneralIni.ini").readString("General", "Inform"), "0");
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("AcceptInsert", "Sound"), "1");

  // Cancel hides and saves nothing; the next "Agent设置" shows the files again.
  control<QPushButton>("Button2")->click();
  // Cancel hides the window. Reopening it reloads the controls from the files.
  EXPECT_FALSE(window().isVisible());
  window().menuItem("Agent1")->trigger();
  EXPECT_FALSE(control<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_FALSE(control<QLineEdit>("Edit1")->text().isEmpty());
}

TEST_F(AgentWindowTest, ControlsFollowTheBoxesTheyDependOn) {
  struct Rule {
    const char* box;
    QList<const char*> dependents;
  };
  // Each rule names a controlling box and the widgets that its checked state enables.
  const QList<Rule> rules = {
      {"CheckBox8", {"CheckListBox1", "Edit1", "Edit2", "Button4", "Button5"}},
      {"CheckBox7", {"RadioButton1", "RadioButton2", "SpinEdit1", "SpinEdit2", "LabelMinute", "LabelHour"}},
      {"CheckBox6", {"SpinEdit3"}},
      {"CheckBox9", {"SpinEdit5"}},
      {"RadioButton4", {"SpinEdit4"}},
  };
  window().menuItem("Agent1")->trigger();
  for (const Rule& rule : rules) {
    auto* box = control<QAbstractButton>(rule.box);
    // Goes on, off, on, so that both directions are seen and the last state is on.
    for (bool on : {true, false, true}) {
      // Calling setChecked(false) on an exclusive radio button does not uncheck it. Checking its
      // partner RadioButton3 turns RadioButton4 off instead.
      if (on || !qobject_cast<QRadioButton*>(box))
        box->setChecked(on);
      else
        control<QRadioButton>("RadioButton3")->setChecked(true);
      for (const char* name : rule.dependents)
        EXPECT_EQ(control<QWidget>(name)->isEnabled(), on) << rule.box << " " << on << " " << name;
    }
  }
}

TEST_F(AgentWindowTest, TrayItemTogglesTheAutomaticRunSwitch) {
  QAction* n18 = window().menuItem("N18");
  // On a fresh install the switch starts off.
  ASSERT_FALSE(n18->isChecked());
  n18->trigger();
  EXPECT_TRUE(n18->isChecked());
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "AutoAccept"), "1");
  EXPECT_TRUE(control<QCheckBox>("CheckBox7")->isChecked());
  EXPECT_TRUE(window().schedule()->isActive());
  // A second trigger turns the switch off again, saves "0" and stops the schedule.
  n18->trigger();
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "AutoAccept"), "0");
  EXPECT_FALSE(window().schedule()->isActive());
}

TEST_F(AgentWindowTest, SettingsPagesCarryTheirTexts) {
  auto* pages = control<QTabWidget>("PCChanggui");
  // There are exactly three pages, and the third one's object name is checked as well.
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "常规");
  EXPECT_EQ(pages->tabText(1), "阅读");
  EXPECT_EQ(pages->tabText(2), "接收/入库");
  EXPECT_EQ(pages->widget(2)->objectName(), "TabAcceptAndInsert");
  struct Text {
    const char* name;
    const char* text;
  };
  // "[&G]" and the like are part of the expected captions exactly as written.
  for (const Text& t :
       {Text{"Button1", "确  定"}, Text{"Button2", "取  消"}, Text{"Button3", "应  用"}, Text{"Button4", "修改路径"},
        Text{"Button5", "修改网址"}, Text{"CheckBox6", "每次获取[&G]"}, Text{"RadioButton1", "每隔[&C]"},
        Text{"RadioButton2", "每天[&D]"}, Text{"CheckBox10", "自动接收完立即入库"}})
    EXPECT_EQ(control<QAbstractButton>(t.name)->text(), QString::fromUtf8(t.text)) << t.name;
  // SpinEdit1's range is 1..200, the range that the clamping test relies on.
  EXPECT_EQ(control<QSpinBox>("SpinEdit1")->minimum(), 1);
  EXPECT_EQ(control<QSpinBox>("SpinEdit1")->maximum(), 200);
  EXPECT_EQ(control<QSpinBox>("SpinEdit2")->maximum(), 23);
  EXPECT_EQ(control<QSpinBox>("SpinEdit3")->maximum(), 999);
  EXPECT_EQ(control<QSpinBox>("SpinEdit5")->maximum(), 999);
}

} // namespace

namespace {

// The read page's counts take 0..999 as typed; a file holding more (or less) shows its value
// and saving the page writes it back unchanged.
TEST_F(AgentWindowTest, StoredCountsBeyondTheBoxesAreShownAndKept) {
  // The cases go above and below the boxes' 0..999 range and include the edge value 999.
  const struct {
    int fetch;
    int seconds;
  } cases[] = {{5000, 1200}, {1000, 999}, {-1, 0}, {300, 3}};
  for (const auto& c : cases) {
    writeConfig("Read.ini", QStringLiteral("[NumberShow]\nIfShow=1\nGetNumber=%1\n[ShowTime]\nShow=1\nShowTime=%2\n")
                                .arg(c.fetch)
                                .arg(c.seconds));
    window().menuItem("Agent1")->trigger();
    // A stored 5000 is shown as it is, even though the box's maximum is 999.
    EXPECT_EQ(control<QSpinBox>("SpinEdit3")->value(), c.fetch);
    EXPECT_EQ(control<QSpinBox>("SpinEdit5")->value(), c.seconds);
    // Apply leaves the window open and writes the values back unchanged. Cancel then hides the
    // window for the next case.
    control<QPushButton>("Button3")->click();
    EXPECT_EQ(config("Read.ini").readString("NumberShow", "GetNumber"), QString::number(c.fetch));
    EXPECT_EQ(config("Read.ini").readString("ShowTime", "ShowTime"), QString::number(c.seconds));
    control<QPushButton>("Button2")->click();
  }
  // What is typed stays within the boxes' own bounds.
  window().menuItem("Agent1")->trigger();
  // After the cases, the bounds for typed values are still 0..999.
  EXPECT_EQ(control<QSpinBox>("SpinEdit3")->maximum(), 999);
  EXPECT_EQ(control<QSpinBox>("SpinEdit3")->minimum(), 0);
}

} // namespace

namespace {

// A click or a double click on the tray icon opens the reader: D-Bus trays send Trigger
// alone, the older X trays Trigger and then DoubleClick, which opens it once.
TEST_F(AgentWindowTest, TrayClickOrDoubleClickOpensTheReaderOnce) {
  // A stand-in reader that notes each start.
  const QString program = m_install.path("Vorn");
  // Appends one line per start, so repeated starts can be counted.
  writeFileBytes(program, "#!/bin/sh\necho started >> started.txt\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString note = m_install.path("started.txt");
  // Counts occurrences of "started" in the note; a missing note counts as none.
  auto starts = [&] { return readFileBytes(note).count("started"); };
  QSystemTrayIcon* tray = window().trayIcon();
  using R = QSystemTrayIcon::ActivationReason;
  const struct {
    const char* name;
    QList<R> reasons;
    qsizetype starts;
  } cases[] = {
      {"a D-Bus tray's activation", {R::Trigger}, 1},
      {"a double click", {R::DoubleClick}, 1},
      {"an X tray's double click", {R::Trigger, R::DoubleClick}, 1},
      {"the menu or the middle button", {R::Context, R::MiddleClick}, 0},
  };
  for (const auto& c : cases) {
    QFile::remove(note);
    // Waits longer than the double-click interval, so no earlier case's Trigger pairs with this
    // case's reasons.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    for (const R reason : c.reasons)
      Q_EMIT tray->activated(reason);
    // Waits only in cases that expect a start. Case four expects none.
    if (c.starts > 0) QTRY_VERIFY_WITH_TIMEOUT(starts() >= c.starts, 10000);
    // The extra 500 ms gives a second, unwanted start time to appear before the count is checked.
    QTest::qWait(500);
    EXPECT_EQ(starts(), c.starts) << c.name;
  }
}

} // namespace

namespace {

// "登录时启动 Agent" writes the desktop's autostart entry for this install's agent, under
// XDG_CONFIG_HOME; unchecking it removes the entry. The box shows whether an entry exists.
TEST_F(AgentWindowTest, LoginStartBoxWritesAndRemovesTheAutostartEntry) {
  // XDG_CONFIG_HOME was pointed by the fixture at the runtime folder's config subfolder.
  const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/vorn-agent.desktop";
  window().menuItem("Agent1")->trigger();
  auto* box = control<QCheckBox>("CheckBoxAutostart");
  EXPECT_EQ(box->text(), "登录时启动 Agent");
  // No entry exists yet, so the box starts unchecked.
  EXPECT_FALSE(box->isChecked());
  control<QPushButton>("Button3")->click();
  // Applying with the box unchecked writes no entry.
  EXPECT_FALSE(QFileInfo::exists(entry));

  box->setChecked(true);
  control<QPushButton>("Button3")->click();
  ASSERT_TRUE(QFileInfo::exists(entry));
  const QString text = QString::fromUtf8(readFileBytes(entry));
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
  // Exec holds the quoted path of the Agent in this install's bin folder.
  EXPECT_TRUE(text.contains("\nExec=\"" + paths().binDir() + "/Agent\"\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nType=Application\n")) << text.toStdString();
  // The entry is validated only when desktop-file-validate is installed.
  if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
  }

  control<QPushButton>("Button2")->click();
  window().menuItem("Agent1")->trigger();
  // After Cancel and reopening, the box reflects the entry that now exists.
  EXPECT_TRUE(box->isChecked());
  box->setChecked(false);
  control<QPushButton>("Button1")->click();
  // OK with the box unchecked removes the entry.
  EXPECT_FALSE(QFileInfo::exists(entry));
}

} // namespace
