/*
 * Checks the progress window and the error log window: object names, sizes, flags and child
 * widgets, plus the log's saving of its lines in code page 936 with CRLF line ends. With the
 * fixture, a TransferCommand runs with TransferWindows attached. The tests check that the progress
 * window shows while a table is copied, the log appears on failures, a modal message box holds
 * back later events and commands, and the no-connection question requests Mapdesk only on Yes.
 * grabTo saves screenshots when VORN_SCREENSHOTS is set.
 */
#include "agent/transfer/transferwindows.h"
#include "agent/transfer/uerrlog.h"
#include "agent/transfer/uprocess.h"
#include "shared/profilefile.h"
#include "tests/transfer/transferfixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// Where the tests leave pictures of the windows to look at.
void grabTo(QWidget* w, const QString& name) {
  // Without VORN_SCREENSHOTS nothing is saved, so the tests behave the same with or without a
  // place for pictures.
  const QString dir = qEnvironmentVariable("VORN_SCREENSHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  w->grab().save(dir + u'/' + name);
}

// The window has a fixed size, since its minimum equals its maximum; it stays on top and has
// neither a system menu nor a close button.
TEST(TransferWindowsTest, ProgressWindowAsDesigned) {
  TFrmprocess w;
  EXPECT_EQ(w.objectName(), QStringLiteral("Frmprocess"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Frmprocess"));
  EXPECT_EQ(w.size(), QSize(314, 117));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  auto* image = w.findChild<QLabel*>("Image1");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(33, 33));
  EXPECT_EQ(image->pos(), QPoint(8, 8));
  ASSERT_TRUE(w.findChild<QLabel*>("Label1"));
  ASSERT_TRUE(w.findChild<QLabel*>("Label2"));
  auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->maximum(), 100);
  // Text, a maximum of 120 that replaces the designed 100, and a position are set so the
  // screenshot shows a window in the middle of a transfer.
  w.setLines(QStringLiteral("正在更新  新闻  内容"), QStringLiteral("共有120条纪录,正在更新第45条"));
  w.setMaximum(120);
  w.setPosition(44);
  w.show();
  grabTo(&w, "Frmprocess.png");
}

// Besides layout, this checks that the popup menu's N1 action saves with Ctrl+S and that the save
// dialog opens on the .txt filter with no default suffix.
TEST(TransferWindowsTest, ErrorLogSavesEveryLineInCodePage936) {
  TFrmErrLog w;
  EXPECT_EQ(w.objectName(), QStringLiteral("FrmErrLog"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("接收记录入库错误日志"));
  EXPECT_EQ(w.size(), QSize(651, 430));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  auto* list = w.findChild<QListWidget*>("ListBox1");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  auto* n1 = w.findChild<QAction*>("N1");
  ASSERT_TRUE(n1);
  EXPECT_EQ(n1->text(), QStringLiteral("存成日志文件"));
  EXPECT_EQ(n1->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  auto* menu = w.findChild<QMenu*>("PopupMenu1");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->actions().contains(n1));
  auto* dialog = w.findChild<QFileDialog*>("SaveDialog1");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("日志文件(*.log)"), QStringLiteral("文本文件(*.txt)"),
                                                QStringLiteral("所有文件(*.*)")}));
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("文本文件(*.txt)"));
  EXPECT_EQ(dialog->defaultSuffix(), QString());

  QTemporaryDir dir;
  // An empty list gives an empty file; a name without extension is used as typed.
  const QString path = dir.filePath("errors");
  ASSERT_TRUE(w.saveToFile(path));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(readFileBytes(path), QByteArray());

  const QString a = QStringLiteral("插入  \"标题一\"  错误：   duplicate key           2026/12/16 9:30:05");
  w.addLine(a);
  w.addLine("second");
  // Only the second line is selected, yet both are written: saving ignores the selection.
  list->item(1)->setSelected(true);
  ASSERT_TRUE(w.saveToFile(path)); // replaces the file
  // Expected bytes: each line in code page 936 followed by CRLF, the last line included.
  EXPECT_EQ(readFileBytes(path), gbk(a) + "\r\nsecond\r\n");

  // Closing only hides the window: the lines stay.
  w.show();
  grabTo(&w, "FrmErrLog.png");
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.lines(), (QStringList{a, "second"}));
}

// N1Click runs the dialog modally, so the answer is queued before the call and runs inside the
// dialog's own event loop.
TEST(TransferWindowsTest, SaveDialogWritesTheChosenFile) {
  TFrmErrLog w;
  w.addLine(QStringLiteral("行"));
  QTemporaryDir dir;
  auto* dialog = w.findChild<QFileDialog*>("SaveDialog1");
  ASSERT_TRUE(dialog);
  const QString path = dir.filePath("log.txt");
  // The old contents are longer than the new ones, so the check also proves the file is truncated,
  // not overwritten in place.
  writeFileBytes(path, "old contents that are longer");
  QMetaObject::invokeMethod(
      &w,
      [&] {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
      },
      Qt::QueuedConnection);
  w.N1Click();
  EXPECT_EQ(readFileBytes(path), gbk(QStringLiteral("行")) + "\r\n");

  // A rejected dialog writes nothing: the file keeps only the first line although "more" was
  // added.
  QMetaObject::invokeMethod(
      &w, [&] { dialog->reject(); }, Qt::QueuedConnection);
  w.addLine("more");
  w.N1Click();
  EXPECT_EQ(readFileBytes(path), gbk(QStringLiteral("行")) + "\r\n");
}

// Records 2 and 3 both take record 1's title t1, so the unique column refuses two rows and the log
// gets two lines.
TEST_F(TransferFixture, WindowsFollowTheTransferAndShowTheLogOnFailures) {
  addConnection("site", sqliteTarget("site.db", {"create table T (t text unique)"}));
  category("site", "T", "t", QStringLiteral("新闻"), QStringLiteral("标题"));
  addRecords(QStringLiteral("新闻"), 1, 3);
  setField(QStringLiteral("新闻"), 2, "title", "t1"); // refused by the unique column
  setField(QStringLiteral("新闻"), 3, "title", "t1");
  pending(QStringLiteral("新闻"), 1, 3);

  TransferCommand command(paths());
  TransferWindows windows(&command, paths());
  bool progressShownDuringTable = false;
  // Records whether the progress window is visible when a table's rows are selected; after the
  // command it must be hidden and the log shown.
  onEvent(&command, TransferEvent::Kind::RowsSelected,
          [&](const TransferEvent&) { progressShownDuringTable = windows.progressWindow()->isVisible(); });
  command.transferAll();
  ASSERT_TRUE(waitUntilDone(command));
  EXPECT_TRUE(progressShownDuringTable);
  EXPECT_FALSE(windows.progressWindow()->isVisible());
  EXPECT_TRUE(windows.errorLog()->isVisible());
  EXPECT_EQ(windows.errorLog()->lines().size(), 2);
}

// While a message box is up, what the transfer reports after it waits: the next command
// starts only once the box is closed, as when the transfer ran on the GUI thread.
TEST_F(TransferFixture, MessageBoxHoldsBackWhatFollowsIt) {
  const QString news = QStringLiteral("新闻");
  addConnection("a", sqliteTarget("site.db", {"create table News (t text)"}));
  category("a", "News", "t", news, QStringLiteral("标题"));
  addRecords(news, 1, 2);
  pending(news, 1, 2);
  // An extra key 3-x is written to the range file for 新闻, and the message box that follows must
  // name it.
  ProfileFile(paths().datacon("_InsertRecords.qdt")).writeString(news, "3-x", "");

  TransferCommand command(paths());
  TransferWindows windows(&command, paths());
  TransferRecord record;
  record.attach(command);
  QString boxText;
  QStringList eventsWhileBoxUp;
  bool progressShownWhileBoxUp = true;
  QTimer answer;
  // Every 20 ms the timer looks for a modal message box. Once one is up, it waits 300 ms, takes
  // the events and the progress window's visibility, then clicks Ok.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Time for anything queued behind the box to come in if it could.
    QTest::qWait(300);
    boxText = box->text();
    eventsWhileBoxUp = record.events;
    progressShownWhileBoxUp = windows.progressWindow()->isVisible();
    box->button(QMessageBox::Ok)->click();
  });
  answer.start(20);
  command.transferAll();
  // The second command is asked for while the first may still run; its events must all come after
  // the first one's finish.
  command.transferAll();
  ASSERT_TRUE(waitUntilDone(command));
  answer.stop();

  EXPECT_TRUE(boxText.contains("3-x")) << boxText.toStdString();
  // While the box was up, only the first command's start and table events had arrived and the
  // progress window was hidden.
  EXPECT_EQ(eventsWhileBoxUp, (QStringList{"start all", QStringLiteral("table a/News<-新闻")}));
  EXPECT_FALSE(progressShownWhileBoxUp);
  EXPECT_EQ(record.events, (QStringList{"start all", QStringLiteral("table a/News<-新闻"), "finish all", "start all",
                                        QStringLiteral("table a/News<-新闻"), "finish all"}));
}

// The question is asked in a box on the GUI thread; Yes starts Mapdesk, No starts nothing.
TEST_F(TransferFixture, YesToTheConnectionQuestionStartsMapdesk) {
  // The shell script at the Mapdesk path touches a file named started beside itself, so its launch
  // can be seen.
  const QString program = paths().file("Mapdesk");
  writeFileBytes(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // Runs once answering No, then Yes, with a fresh command and windows each time; the question
  // appears because no connection is configured.
  for (const bool yes : {false, true}) {
    TransferCommand command(paths());
    TransferWindows windows(&command, paths());
    int mapdeskRequests = 0;
    QObject::connect(&command, &TransferCommand::mapdeskRequested, [&] { ++mapdeskRequests; });
    QString asked;
    // Answers the question box once it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = box->text();
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    answer.start(20);
    command.transferAll();
    ASSERT_TRUE(waitUntilDone(command));
    answer.stop();
    EXPECT_EQ(asked, QStringLiteral("您还没有建立数据库联系，是否现在建立？")) << yes;
    EXPECT_EQ(mapdeskRequests, yes ? 1 : 0);
    if (!yes) continue;
    // Polls for the started file up to 100 times at 50 ms, five seconds in all.
    for (int i = 0; i < 100 && !QFile::exists(paths().file("started")); ++i)
      QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(paths().file("started")));
  }
}

// With no program in the folder, startMapdesk returns false and names the full path it looked for
// in its error.
TEST(TransferWindowsTest, MissingMapdeskIsReportedClearly) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(TransferWindows::startMapdesk(InstallPaths(dir.path()), &error));
  EXPECT_TRUE(error.contains(dir.path() + QStringLiteral("/Mapdesk"))) << error.toStdString();

  // A program that can be started is started.
  const QString program = dir.filePath("Mapdesk");
  writeFileBytes(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(TransferWindows::startMapdesk(InstallPaths(dir.path()), &error)) << error.toStdString();
  for (int i = 0; i < 100 && !QFile::exists(dir.filePath("started")); ++i)
    QThread::msleep(50);
  EXPECT_TRUE(QFile::exists(dir.filePath("started")));
}

} // namespace
