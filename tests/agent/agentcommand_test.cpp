// The command channel: which command a look at the atom table takes, one per tick, in the
// agent's order of precedence.
#include "agent/shell/commandchannel.h"
#include "platform/atomtable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = AgentCommand::Kind;

// What one commandTaken signal carried, cut down to its kind and catalog so that a whole run of
// ticks can be compared with the case's list by operator==; the atom text is left out of the
// comparison.
struct Taken {
  Kind kind;
  QString catalog;
  friend bool operator==(const Taken&, const Taken&) = default;
};

// Prints a Taken as the kind's number and its catalog, so that a failed EXPECT_EQ shows which
// command differed.
std::ostream& operator<<(std::ostream& os, const Taken& t) {
  return os << int(t.kind) << ":" << t.catalog.toStdString();
}

// One case: the catalogs the channel is built with, the names posted to the atom table before the
// first tick, and the commands the ticks must take, in that order.
struct ChannelCase {
  const char* name;
  QStringList catalogs;
  QStringList posted;
  QList<Taken> ticks; // what each tick takes, until a tick takes nothing
};

class CommandOrderTest : public ::testing::TestWithParam<ChannelCase> {};

// Runs one tick more than the case expects commands, so the last tick must take nothing. The table
// must be empty at the end, so every posted name, a stray one too, is taken and removed.
TEST_P(CommandOrderTest, EachTickTakesTheFirstCommandInOrder) {
  const ChannelCase& c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  AtomTable table(folder.path());
  ASSERT_TRUE(table.isOpen()) << table.lastError().toStdString();
  for (const QString& name : c.posted)
    ASSERT_TRUE(table.add(name));

  CommandChannel channel(c.catalogs, folder.path());
  QList<Taken> taken;
  QObject::connect(&channel, &CommandChannel::commandTaken, [&](const AgentCommand& command) {
    taken << Taken{command.kind, command.catalog};
  });
  // With two expected commands the loop makes three ticks (0, 1, 2); a third command taken on tick
  // 2 would make taken longer than c.ticks and fail the EXPECT_EQ.
  for (int tick = 0; tick <= c.ticks.size(); ++tick) {
    const qsizetype before = taken.size();
    // Each call to Timer2Timer is one tick, driven by hand, so the channel's timer is never
    // started here.
    channel.Timer2Timer();
    ASSERT_LE(taken.size(), before + 1) << "one command per tick";
  }
  EXPECT_EQ(taken, c.ticks);
  EXPECT_TRUE(table.names().isEmpty()) << "every command is taken: " << table.names().join(u',').toStdString();
}

const QString news = QStringLiteral("新闻");

// The case's name becomes the test's name, so each name must be unique and a valid identifier. In
// the first case the Get for the catalog is posted first, yet TransferAll is taken first: the
// order is the channel's precedence, not the order of posting.
INSTANTIATE_TEST_SUITE_P(
    Channel, CommandOrderTest,
    ::testing::Values(
        ChannelCase{"AllIntoBeforeACatalogsGet",
                    {news},
                    {"新闻Get", "全部资源Into"},
                    {{Kind::TransferAll, {}}, {Kind::CollectCatalog, news}}},
        ChannelCase{"AllGetBeforeAllInto",
                    {news},
                    {"全部资源into", "全部资源GET"},
                    {{Kind::CollectAll, {}}, {Kind::TransferAll, {}}}},
        ChannelCase{"SmallLettersNameTheSameCommand", {news}, {"config"}, {{Kind::Config, {}}}},
        ChannelCase{"WindowCommandsInTheirOrder",
                    {news},
                    {"N18Click", "ViewHistory", "ViewErrLog", "Config"},
                    {{Kind::Config, {}}, {Kind::ViewErrLog, {}}, {Kind::ViewHistory, {}}, {Kind::ToggleAuto, {}}}},
        ChannelCase{"CatalogsCollectBeforeTheyTransferInCatalogOrder",
                    {"甲", "乙"},
                    {"乙Into", "Config", "甲Into", "乙Get"},
                    {{Kind::CollectCatalog, "乙"},
                     {Kind::TransferCatalog, "甲"},
                     {Kind::TransferCatalog, "乙"},
                     {Kind::Config, {}}}},
        ChannelCase{"ACommandPostedTwiceRunsTwice",
                    {news},
                    {"全部资源Get", "全部资源Get"},
                    {{Kind::CollectAll, {}}, {Kind::CollectAll, {}}}},
        ChannelCase{"AnUnknownCatalogsCommandIsTakenAfterTheOthers",
                    {news},
                    {"火星Get", "N18Click", "火星Into"},
                    {{Kind::ToggleAuto, {}}, {Kind::StrayCatalog, {}}, {Kind::StrayCatalog, {}}}},
        ChannelCase{"WithoutCatalogsEveryCatalogCommandIsStray",
                    {},
                    {"新闻Get", "全部资源Get"},
                    {{Kind::CollectAll, {}}, {Kind::StrayCatalog, {}}}}),
    [](const ::testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// A name the channel does not know as a command is passed over: no signal is sent, and its
// reference count stays 1.
TEST(CommandChannelTest, OtherNamesStayInTheTable) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  AtomTable table(folder.path());
  ASSERT_TRUE(table.add("SomethingElse"));
  CommandChannel channel({"新闻"}, folder.path());
  int taken = 0;
  QObject::connect(&channel, &CommandChannel::commandTaken, [&] { ++taken; });
  channel.Timer2Timer();
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(table.refs("SomethingElse"), std::optional<int>(1));
}

// The interval and the active state are checked without any table, since the folder does not
// exist.
TEST(CommandChannelTest, LooksEverySecondFromTheStart) {
  CommandChannel channel({}, QStringLiteral("/nonexistent-folder"));
  EXPECT_EQ(channel.intervalMs(), 1000);
  channel.start();
  EXPECT_TRUE(channel.isActive());
  // A table that cannot be opened takes nothing and ends nothing.
  channel.Timer2Timer();
  EXPECT_TRUE(channel.isActive());
}

} // namespace
