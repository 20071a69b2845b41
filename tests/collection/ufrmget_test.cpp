// The progress window follows the runs: shown when one starts, "隐  藏" hides it while the
// run goes on, "停   止" ends the run and closes it.
#include "agent/collection/newscollection.h"
#include "agent/collection/ufrmget.h"
#include "tests/collection/runfixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using FrmGetTest = RunFixture;

TEST_F(FrmGetTest, ShowsTheRunAndStopsIt) {
  writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n站=\n[站]\nurl=%1\naccordantText=/news/\nInsertTable=新闻\n"
                                               "atype=国内新闻\n")
                                    .arg(url("/list.htm")));
  listPage("/list.htm", {{"/news/a1.htm", "第一条"}, {"/news/a2.htm", "第二条"}});
  articlePage("/news/a1.htm", "正文");
  silentPage("/news/a2.htm");

  auto runner = makeRunner();
  TFrmGet form;
  form.bind(runner.get());
  EXPECT_EQ(form.windowTitle(), "搜索网络资源");
  EXPECT_EQ(form.size(), QSize(389, 114));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  auto* button1 = form.findChild<QPushButton*>("Button1");
  auto* button2 = form.findChild<QPushButton*>("Button2");
  auto* label1 = form.findChild<QLabel*>("Label1");
  auto* label2 = form.findChild<QLabel*>("Label2");
  auto* bar = form.findChild<QProgressBar*>("PgbGet");
  ASSERT_TRUE(button1 && button2 && label1 && label2 && bar);
  EXPECT_EQ(button1->text(), "隐  藏 [&H]");
  EXPECT_EQ(button2->text(), "停   止 [&S]");
  EXPECT_FALSE(form.isVisible());

  QSignalSpy started(runner.get(), &CollectionRunner::runStarted);
  QSignalSpy idle(runner.get(), &CollectionRunner::idle);
  ASSERT_TRUE(runner->CatalogGetClick("新闻"));
  ASSERT_TRUE(started.wait(5000));
  EXPECT_TRUE(form.isVisible());
  button1->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(runner->isRunning());

  // The second article never answers: the lines show the run until Stop.
  form.show();
  QSignalSpy lines(runner.get(), &CollectionRunner::progressReported);
  while (label2->text() != "当前更新到 1 条新闻")
    ASSERT_TRUE(lines.wait(5000));
  EXPECT_EQ(form.firstLine(), "搜索到 2 条新闻,当前类别：国内新闻");
  EXPECT_EQ(bar->maximum(), 2);
  EXPECT_EQ(bar->value(), 1);
  form.grab().save(QStringLiteral(VORN_TEST_OUTPUT_DIR "/ufrmget.png"));

  button2->click();
  ASSERT_TRUE(idle.wait(5000));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.firstLine(), "");
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(rows().size(), 1);
  // The range covers the row stored; the link left begins the next run's range.
  EXPECT_EQ(ranges(), QStringList({"1-1"}));

  // The next run loads the link the stopped one left, and only it.
  articlePage("/news/a2.htm", "第二条的正文");
  collect("新闻", runner.get());
  EXPECT_EQ(column(rows(), "title"), QStringList({"第一条", "第二条"}));
  EXPECT_EQ(column(rows(), "id"), QStringList({"1", "2"}));
  EXPECT_EQ(ranges(), QStringList({"1-1", "2-2"}));
  EXPECT_EQ(m_server.hits("/news/a1.htm"), 1);
}

// The close box hides the window as "隐  藏" does: the run goes on, and the program that
// shows the window is not ended by closing its last visible window.
TEST_F(FrmGetTest, CloseBoxHidesTheWindowAndTheRunGoesOn) {
  writeConfig("ThreadWebs.ini", QStringLiteral("[新闻]\n站=\n[站]\nurl=%1\naccordantText=/news/\nInsertTable=新闻\n"
                                               "atype=国内新闻\n")
                                    .arg(url("/list.htm")));
  listPage("/list.htm", {{"/news/a1.htm", "第一条"}});
  silentPage("/news/a1.htm");

  auto runner = makeRunner();
  TFrmGet form;
  form.bind(runner.get());
  QSignalSpy started(runner.get(), &CollectionRunner::runStarted);
  ASSERT_TRUE(runner->CatalogGetClick("新闻"));
  ASSERT_TRUE(started.wait(5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner->currentRun() && runner->currentRun()->total() == 1; }, 5000));
  ASSERT_TRUE(form.isVisible());

  // Closed inside the program's event loop, where closing its last visible window ends it.
  QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
  QTimer::singleShot(0, &form, [&] {
    form.close();
    QMetaObject::invokeMethod(
        qApp, [] { QApplication::exit(7); }, Qt::QueuedConnection);
  });
  EXPECT_EQ(QApplication::exec(), 7) << "closing the progress window ended the program";
  EXPECT_EQ(lastWindowClosed.size(), 0);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(runner->isRunning());

  QSignalSpy idle(runner.get(), &CollectionRunner::idle);
  runner->FinishRun();
  ASSERT_TRUE(idle.wait(5000));
  // Nothing was stored, so no range yet: the link waits for the next run, which writes it.
  EXPECT_EQ(ranges(), QStringList());
  articlePage("/news/a1.htm", "正文");
  collect("新闻", runner.get());
  EXPECT_EQ(column(rows(), "title"), QStringList({"第一条"}));
  EXPECT_EQ(ranges(), QStringList({"1-1"}));
}

} // namespace
