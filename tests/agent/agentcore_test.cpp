// The agent's core on its own, with no window: commands given as data, the channel, the
// automatic-run switch and a stop.

#include "agent/shell/agentcore.h"
#include "agent/collection/collectionrunner.h"
#include "agent/shell/autoschedule.h"
#include "agent/transfer/transfercommand.h"
#include "tests/agent/agentfixture.h"

#include <QSignalSpy>

namespace {

// Builds the core on the first call only, so a test chooses once whether it runs the channel;
// later calls ignore the argument and return the same core.
class AgentCoreTest : public AgentFixture {
protected:
  AgentCore& core(bool channel = false) {
    if (!m_core) {
      // The atom folder is made before the core is built, since the core is given its path.
      QDir().mkpath(atomFolder());
      m_core = std::make_unique<AgentCore>(paths(), AgentCore::Options{atomFolder(), channel, true});
    }
    return *m_core;
  }
  // The core is destroyed before the fixture's own teardown runs, while what the fixture set up
  // still exists.
  void TearDown() override {
    m_core.reset();
    AgentFixture::TearDown();
  }
  std::unique_ptr<AgentCore> m_core;
};

// Each window command makes execute return false and emits windowAsked with that very command; a
// stray catalog command asks for no window. No case leaves the core busy.
TEST_F(AgentCoreTest, WindowCommandsAreAskedForAndNotRun) {
  using Kind = AgentCommand::Kind;
  struct Case {
    AgentCommand command;
    bool windowAsked;
  };
  const Case cases[] = {
      {{Kind::Config, {}, "Config"}, true},
      {{Kind::ViewErrLog, {}, "ViewErrLog"}, true},
      {{Kind::ViewHistory, {}, "ViewHistory"}, true},
      {{Kind::StrayCatalog, "旧目录", "旧目录Get"}, false},
  };
  for (const Case& c : cases) {
    // A new spy for each case, so the count starts at zero every time.
    QSignalSpy asked(&core(), &AgentCore::windowAsked);
    EXPECT_FALSE(core().execute(c.command)) << c.command.atom.toStdString();
    ASSERT_EQ(asked.size(), c.windowAsked ? 1 : 0) << c.command.atom.toStdString();
    if (c.windowAsked) EXPECT_EQ(asked.first().first().value<AgentCommand>(), c.command);
    EXPECT_FALSE(core().busy());
  }
}

// Two toggles: the first writes "1" under Auto/AutoAccept and starts the schedule, the second
// writes "0" and stops it, and each one emits autoAcceptChanged.
TEST_F(AgentCoreTest, ToggleCommandWritesTheSwitchAndTurnsTheSchedule) {
  ASSERT_FALSE(core().autoAccept());
  QSignalSpy changed(&core(), &AgentCore::autoAcceptChanged);
  EXPECT_TRUE(core().execute({AgentCommand::Kind::ToggleAuto, {}, "N18Click"}));
  EXPECT_TRUE(core().autoAccept());
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "AutoAccept"), "1");
  EXPECT_TRUE(core().schedule()->isActive());
  EXPECT_TRUE(core().execute({AgentCommand::Kind::ToggleAuto, {}, "N18Click"}));
  EXPECT_EQ(config("AcceptAndInsert.ini").readString("Auto", "AutoAccept"), "0");
  EXPECT_FALSE(core().schedule()->isActive());
  ASSERT_EQ(changed.size(), 2);
  EXPECT_FALSE(changed.last().first().toBool());
}

// post puts the name in the atom folder; within 5 s the channel takes it and the core runs it, and
// the atom is no longer waiting.
TEST_F(AgentCoreTest, ChannelCommandsReachTheCoreWithoutAnyWindow) {
  AgentCore& agent = core(/*channel=*/true);
  QSignalSpy ran(&agent, &AgentCore::commandRun);
  post("N18Click");
  ASSERT_TRUE(ran.wait(5000));
  EXPECT_EQ(ran.first().first().value<AgentCommand>().kind, AgentCommand::Kind::ToggleAuto);
  EXPECT_TRUE(agent.autoAccept());
  EXPECT_TRUE(waitingAtoms().isEmpty());
}

// With automatic insert on, a CollectAll chain would go on to a transfer. Stopping right after the
// chain starts means the runner goes idle and no transfer starts.
TEST_F(AgentCoreTest, StoppedChainEndsWithoutItsTransfer) {
  // The transfer would follow the chain; a stop ends the chain before it.
  core().setAutoInsert(true);
  QSignalSpy transferStarted(core().transfer(), &TransferCommand::commandStarted);
  QSignalSpy idle(core().runner(), &CollectionRunner::idle);
  core().execute({AgentCommand::Kind::CollectAll, {}, {}});
  core().stop();
  ASSERT_TRUE(idle.wait(30000));
  EXPECT_TRUE(transferStarted.isEmpty());
  EXPECT_FALSE(core().busy());
  // The next command runs every catalog again.
  QSignalSpy started(core().runner(), &CollectionRunner::runStarted);
  core().execute({AgentCommand::Kind::CollectAll, {}, {}});
  ASSERT_TRUE(idle.wait(30000));
  // One runStarted for each catalog shows that the earlier stop does not carry over to the next
  // command.
  EXPECT_EQ(started.size(), core().catalogNames().size());
}

} // namespace
