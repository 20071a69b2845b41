// The main window's commands as the user meets them: what the menus and tool buttons send to
// the agent, which programs and files they start, which commands are live at each step, the
// keys, the status bar's count and the pictures.
#include "platform/atomtable.h"
#include "reader/dialogs/outsidecommands.h"
#include "reader/views/recordstatusbar.h"
#include "shared/profilefile.h"
#include "tests/reader/readerwindowfixture.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <optional>

namespace {

// What the window started or opened instead of starting or opening it.
struct Launched {
  // Program paths are stored with the fixture's root and its trailing slash removed, so a start of
  // "<root>/bin/ftp" is recorded as "bin/ftp".
  QStringList started; // paths relative to the install tree
  QStringList opened;  // local files relative to the install tree, or addresses
  // updates counts calls to showUpdate and bulletins counts calls to showDirectForm; both start at
  // 0 and go back to 0 whenever a case assigns an empty Launched.
  int updates = 0;
  int bulletins = 0;
};

// Every outside program, file, address, update check and form that the window would launch is
// recorded in m_launched instead, once open has replaced the window's launchers.
class ReaderCommandsTest : public ReaderWindowTest {
protected:
  // The launchers are set on the window that the base open creates, so they can only be installed
  // after it; anything triggered before this point is not recorded.
  void open() {
    ReaderWindowTest::open();
    // The slash keeps the recorded paths relative: with a fixture directory "/tmp/x",
    // "/tmp/x/Help/index.html" becomes "Help/index.html". QString::remove strips every occurrence
    // of the root, not only a leading one.
    const QString root = m_fx.dir() + u'/';
    OutsideCommands::Launchers l;
    l.start = [this, root](const QString& program) {
      // remove is applied to a copy because program is const. Returning true tells the window that
      // every start succeeded.
      m_launched.started << QString(program).remove(root);
      return true;
    };
    l.open = [this, root](const QUrl& address) {
      // Local files are kept as stripped paths and other addresses as their full text, so one list
      // can hold both help pages and web pages.
      m_launched.opened << (address.isLocalFile() ? address.toLocalFile().remove(root) : address.toString());
      return true;
    };
    l.showUpdate = [this] { ++m_launched.updates; };
    l.showDirectForm = [this] { ++m_launched.bulletins; };
    m_window->Outside().setLaunchers(l);
  }

  // Reads the count from a fresh AtomTable and gives -1 when refs has no value, so a missing atom
  // is told apart from a count of 0.
  static int refs(const QString& atom) {
    AtomTable atoms;
    return atoms.refs(atom).value_or(-1);
  }
  // findChild returns null for an unknown name, and callers dereference the result directly.
  QToolButton* button(const char* name) const { return m_window->findChild<QToolButton*>(QString::fromLatin1(name)); }
  QMenu* menu(const char* name) const { return m_window->findChild<QMenu*>(QString::fromLatin1(name)); }
  // The text is stored GBK-encoded under the fixture's Configuration folder.
  void writeConfig(const QString& name, const QString& text) {
    writeFileBytes(m_fx.path(QStringLiteral("Configuration/") + name), gbk(text));
  }

  Launched m_launched;
};

// Clears the atoms of one name, so each case counts from 0.
void dropAtom(const QString& name) {
  AtomTable atoms;
  // take stops returning true only when no reference is left, so an atom posted several times is
  // emptied completely.
  while (atoms.take(name)) {
  }
}

TEST_F(ReaderCommandsTest, CatalogEntriesAndCommandsPostTheirAtoms) {
  QString ini = ReaderFixture::kCatalogIni;
  // The sports line is replaced by two catalogs, one of them containing an ampersand, which leaves
  // three entries in order: the news catalog and the two new ones.
  ini.replace(t("体育=体育\r\n"), t("论坛=论坛\r\nR&D=R&D\r\n"));
  writeConfig(QStringLiteral("Catalog.ini"), ini);
  open();

  // One entry per catalog in each drop-down, captioned with the name as it is.
  for (const char* name : {"PopupGet", "PopupInto"}) {
    QStringList shown;
    for (QAction* a : menu(name)->actions())
      shown << a->iconText();
    EXPECT_EQ(shown, (QStringList{kNews, t("论坛"), t("R&D")})) << name;
  }

  struct Case {
    std::function<void()> click;
    QString atom;
  };
  // Each helper returns a deferred click, so the widgets are looked up only when the case runs,
  // after open.
  auto entry = [this](const char* popup, int i) { return [this, popup, i] { menu(popup)->actions()[i]->trigger(); }; };
  auto command = [this](const char* name) { return [this, name] { action(name)->trigger(); }; };
  auto face = [this](const char* name) { return [this, name] { button(name)->click(); }; };
  // A catalog entry posts its name followed by Get or Into. A toolbar face and its matching menu
  // command post the same whole-set atom, so both are counted the same way.
  const Case cases[] = {
      {entry("PopupGet", 0), t("新闻Get")},
      {entry("PopupGet", 1), t("论坛Get")},
      {entry("PopupGet", 2), t("R&DGet")},
      {entry("PopupInto", 1), t("论坛Into")},
      {face("tbnNew"), t("全部资源Get")},
      {command("R3"), t("全部资源Get")},
      {face("tbnport"), t("全部资源Into")},
      {command("S3"), t("全部资源Into")},
      {command("C4"), QStringLiteral("Config")},
      {command("N73"), QStringLiteral("ViewErrLog")},
      {command("N74"), QStringLiteral("ViewHistory")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atom.toStdString());
    // Because the atom is emptied first, exactly one post per click gives 1; a command that posts
    // twice or not at all fails.
    dropAtom(c.atom);
    c.click();
    EXPECT_EQ(refs(c.atom), 1);
  }
  // Posting its atom must be the only effect of each case; none may start a program.
  EXPECT_TRUE(m_launched.started.isEmpty()) << "a command only posts its atom";
}

TEST_F(ReaderCommandsTest, AutoAcceptTogglesItsMarkAndPostsEachClick) {
  // Running both starting values shows that the mark is read from the file rather than taken from
  // a default.
  for (const bool autoAccept : {true, false}) {
    SCOPED_TRACE(autoAccept);
    ProfileFile(m_fx.path(QStringLiteral("Configuration/AcceptAndInsert.ini")))
        .writeBool(QStringLiteral("Auto"), QStringLiteral("AutoAccept"), autoAccept);
    // The atom is cleared before open, so a post made while the window opens would push the count
    // above 2.
    dropAtom(QStringLiteral("N18Click"));
    open();
    QAction* n38 = action("N38");
    EXPECT_EQ(n38->isChecked(), autoAccept);
    n38->trigger();
    EXPECT_EQ(n38->isChecked(), !autoAccept);
    n38->trigger();
    EXPECT_EQ(n38->isChecked(), autoAccept);
    // Two triggers give two posts: the atom counts clicks whichever way the mark moves.
    EXPECT_EQ(refs(QStringLiteral("N18Click")), 2);
    // The switch is the agent's: the reader writes nothing back.
    EXPECT_EQ(ProfileFile(m_fx.path(QStringLiteral("Configuration/AcceptAndInsert.ini")))
                  .readBool(QStringLiteral("Auto"), QStringLiteral("AutoAccept"), !autoAccept),
              autoAccept);
    // Destroying the window lets the next pass open a new one that reads the rewritten file.
    m_window.reset();
  }
}

TEST_F(ReaderCommandsTest, RowCommandsWaitForAMouseClickOnARow) {
  m_fx.add(row(t("一")));
  m_fx.add(row(t("二")));
  FixtureRow kept = row(t("收着"));
  kept.folder = t("收藏");
  // Two rows go to the default folder and one to the 收藏 folder, so both listings clicked below
  // have a first row to click.
  m_fx.add(kept);
  open();
  // These commands need a chosen row. The folder commands belong to the tree menu and come on as
  // soon as any node is listed.
  const QStringList rowCommands = {"K1", "P6", "R2",  "C3", "N61", "V1", "A2",  "M2",  "N19", "D2",  "N23", "N24",
                                   "E2", "P2", "N32", "G2", "N4",  "N5", "N43", "N45", "N56", "N57", "N58", "N60"};
  const QStringList folderCommands = {"N66", "N67", "N69"};
  auto enabled = [this](const QStringList& names) {
    QStringList on;
    for (const QString& n : names)
      if (m_window->Command(n)->isEnabled()) on << n;
    return on;
  };
  auto buttons = [this] { return QList<bool>{button("ToolButton4")->isEnabled(), button("ToolButton2")->isEnabled()}; };

  EXPECT_EQ(enabled(rowCommands), QStringList{}) << "at start";
  EXPECT_EQ(enabled(folderCommands), QStringList{}) << "at start";
  EXPECT_EQ(buttons(), (QList<bool>{false, false})) << "at start";
  // ToolButton3 does not depend on a row and is on from the start.
  EXPECT_TRUE(button("ToolButton3")->isEnabled());

  clickNode(t("新闻/国内新闻"));
  EXPECT_EQ(enabled(rowCommands), QStringList{}) << "after a listing";
  EXPECT_EQ(enabled(folderCommands), folderCommands) << "after a listing";
  EXPECT_EQ(buttons(), (QList<bool>{false, false})) << "a listing leaves the tool buttons";

  // Rows chosen with the keyboard leave the commands off.
  list()->setFocus();
  // Starting at column 2 and pressing Down moves the current row without a mouse click, which must
  // not switch the row commands on.
  list()->setCurrentIndex(list()->model()->index(0, 2));
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_FALSE(action("P6")->isEnabled());

  clickRow(0);
  EXPECT_EQ(enabled(rowCommands), rowCommands) << "after a click on a row";
  EXPECT_EQ(buttons(), (QList<bool>{true, true}));
  // In a sub-category listing, N76 stays hidden; it appears only in the 收藏 listing below.
  EXPECT_FALSE(action("N76")->isVisible()) << "no restore in a sub-category";

  clickNode(t("收藏"));
  // A new listing turns the row commands off again, while the two tool buttons stay on from the
  // earlier click.
  EXPECT_FALSE(action("P6")->isEnabled()) << "every listing turns the row commands off";
  EXPECT_EQ(buttons(), (QList<bool>{true, true}));
  clickRow(0);
  EXPECT_TRUE(action("N76")->isVisible());
  EXPECT_TRUE(action("N76")->isEnabled());

  // The tree menu's rename and delete follow the current node: a user folder or not.
  tree()->setCurrentItem(tree()->topLevelItem(0)->child(0));
  EXPECT_FALSE(action("N66")->isEnabled());
  EXPECT_FALSE(action("N67")->isEnabled());
  // The ASSERT stops the test if the fixture tree does not have 存档 as the fourth child, since the
  // rename and delete checks depend on that node.
  tree()->setCurrentItem(tree()->topLevelItem(0)->child(3));
  ASSERT_EQ(tree()->currentItem()->text(0), t("存档"));
  EXPECT_TRUE(action("N66")->isEnabled());
  EXPECT_TRUE(action("N67")->isEnabled());
}

TEST_F(ReaderCommandsTest, SharedKeysGoToTheFirstEntryInMenuOrder) {
  open();
  // A closed modal box leaves no window active here: the keys go to an active window.
  auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), key, modifiers);
  };

  {
    // Ctrl+O opens the record file, not the online upgrade's question.
    DialogAnswer answer([](QWidget* w, int) {
      // A file dialog is rejected and a message box is answered No. One dialog seen, with no
      // message text, means the file dialog came and the upgrade question did not.
      if (auto* dialog = qobject_cast<QFileDialog*>(w))
        dialog->reject();
      else if (auto* box = qobject_cast<QMessageBox*>(w))
        box->button(QMessageBox::No)->click();
    });
    press(Qt::Key_O, Qt::ControlModifier);
    // The waits give the shortcut and its dialog time to appear before the counts are read.
    QTest::qWait(200);
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_TRUE(answer.text().isEmpty()) << answer.text().toStdString();
  }
  // An update count of 0 confirms that N44, the other holder of Ctrl+O, did not act.
  EXPECT_EQ(m_launched.updates, 0);

  {
    // Ctrl+R downloads by the (empty) list, and does not upload.
    DialogAnswer ok(DialogAnswer::button(QMessageBox::Ok));
    press(Qt::Key_R, Qt::ControlModifier);
    QTest::qWait(200);
    // This message belongs to download by list. No started program then shows that the upload,
    // which would start bin/ftp, did not run.
    EXPECT_EQ(ok.text(), t("当前下载列表为空，没有需要下载的文件！"));
  }
  EXPECT_EQ(m_launched.started, QStringList{});

  // The other holders still show the key.
  EXPECT_TRUE(
      action("N44")->text().endsWith(QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText)));
  EXPECT_TRUE(
      action("N78")->text().endsWith(QKeySequence(QStringLiteral("Ctrl+R")).toString(QKeySequence::NativeText)));

  // F1 opens the help.
  press(Qt::Key_F1, Qt::NoModifier);
  EXPECT_EQ(m_launched.opened, QStringList{QStringLiteral("Help/index.html")});
}

TEST_F(ReaderCommandsTest, DownloadByListStartsOnlyWithLinks) {
  struct Case {
    const char* what;
    std::optional<QString> file; // none: no file
    bool starts;
  };
  // The download program starts only when [DownloadLinks] holds a key. A missing file, an empty
  // section or keys in other sections do not start it.
  const Case cases[] = {
      {"missing file", std::nullopt, false},
      {"section without keys", QStringLiteral("; 说明\r\n[DownloadLinks]\r\n\r\n[Other]\r\na=1\r\n"), false},
      {"one link", QStringLiteral("[DownloadLinks]\r\n1=http://127.0.0.1/a.zip\r\n"), true},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = m_fx.path(QStringLiteral("Configuration/DownloadLinks.ini"));
    // The file is removed first so that each case starts from its own file, including the case
    // with no file.
    QFile::remove(file);
    if (c.file) writeFileBytes(file, gbk(*c.file));
    m_launched.started.clear();
    QString boxTitle;
    // The title is read before OK is pressed, because the box is gone afterwards.
    DialogAnswer ok([&](QWidget* w, int) {
      boxTitle = w->windowTitle();
      DialogAnswer::button(QMessageBox::Ok)(w, 0);
    });
    action("R4")->trigger();
    // When the program starts, no box appears; otherwise exactly one does.
    EXPECT_EQ(ok.seen(), c.starts ? 0 : 1);
    if (!c.starts) {
      EXPECT_EQ(ok.text(), t("当前下载列表为空，没有需要下载的文件！"));
      // The download program's caption, never the reader's internal name.
      EXPECT_EQ(boxTitle, t("按列表下载"));
    }
    EXPECT_EQ(m_launched.started, c.starts ? QStringList{QStringLiteral("Download")} : QStringList{});
  }
}

TEST_F(ReaderCommandsTest, UploadTellsWhereOnlyWhenTheAddressWasChanged) {
  struct Case {
    const char* what;
    QString general; // GeneralIni.ini's [AsciiDownload]
    QString message;
  };
  const Case cases[] = {
      {"unset", QString(), QString()},
      {"the maker's site", QStringLiteral("UploadUrl=http://www.halvaring.com\r\n"), QString()},
      {"another address", QStringLiteral("DownloadUrl=/srv/files\r\nUploadUrl=ftp://127.0.0.1/site\r\n"),
       t("把目录：/srv/files 下的所有目录和文件拷贝到：ftp://127.0.0.1/site下")},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is rewritten on every pass, with only the [AsciiDownload] header in the unset case.
    writeConfig(QStringLiteral("GeneralIni.ini"), QStringLiteral("[AsciiDownload]\r\n") + c.general);
    m_launched.started.clear();
    DialogAnswer ok(DialogAnswer::button(QMessageBox::Ok));
    action("N78")->trigger();
    EXPECT_EQ(ok.text(), c.message);
    // bin/ftp starts in every case, whether or not a message is shown.
    EXPECT_EQ(m_launched.started, QStringList{QStringLiteral("bin/ftp")});
  }

  // The maker's site is a setting: a GeneralIni.ini that names it needs no message.
  writeConfig(QStringLiteral("Reader.ini"), QStringLiteral("[Reader]\r\nDefaultUploadUrl=ftp://127.0.0.1/site\r\n"));
  DialogAnswer ok(DialogAnswer::button(QMessageBox::Ok));
  action("N78")->trigger();
  // seen() of 0, rather than an empty text, shows that no box appeared at all.
  EXPECT_EQ(ok.seen(), 0);
}

TEST_F(ReaderCommandsTest, ClearHistoryDeletesLastEverywhereAndKeepsTheRest) {
  const QString history = m_fx.path(QStringLiteral("Configuration/PelmoCollect.qdt"));
  // Last and LAST are both removed, so key matching ignores case. The comment line, the other
  // keys, the blank lines and the empty section must stay byte for byte.
  const QByteArray before = gbk(t("; 采集历史\r\n[样例国内新闻]\r\nLast=file:///a/gn1.htm\r\nCount=3\r\n\r\n"
                                  "[样例科技新闻]\r\nfirst=1\r\nLAST=file:///a/kj2.htm\r\n\r\n[空]\r\n"));
  writeFileBytes(history, before);
  open();
  {
    DialogAnswer no(DialogAnswer::button(QMessageBox::No));
    action("N75")->trigger();
    EXPECT_EQ(no.text(), t("执行此操作，将可能重新搜索今天已经搜索的内容，确定清除历史纪录么？"));
  }
  // Answering No leaves the file unchanged, compared byte for byte.
  EXPECT_EQ(readFileBytes(history), before);
  {
    DialogAnswer yes(DialogAnswer::button(QMessageBox::Yes));
    action("N75")->trigger();
    EXPECT_EQ(yes.seen(), 1);
  }
  EXPECT_EQ(readFileBytes(history),
            gbk(t("; 采集历史\r\n[样例国内新闻]\r\nCount=3\r\n\r\n[样例科技新闻]\r\nfirst=1\r\n\r\n[空]\r\n")));
}

TEST_F(ReaderCommandsTest, ProgramsFilesAndLibrariesTheCommandsReach) {
  open();
  struct Case {
    const char* command;
    QStringList started;
    QStringList opened;
  };
  // Programs are recorded by their relative names and web pages by their full addresses; C5 and
  // ToolButton1 open the same help page.
  const Case cases[] = {
      {"P3", {QStringLiteral("Mapdesk")}, {}},
      {"N80", {QStringLiteral("Sitedesk")}, {}},
      {"C5", {}, {QStringLiteral("Help/index.html")}},
      {"ToolButton1", {}, {QStringLiteral("Help/index.html")}},
      {"R5", {}, {QStringLiteral("license.txt")}},
      {"W2Page1", {}, {QStringLiteral("http://www.halvaring.com/")}},
      {"W2Page5", {}, {QStringLiteral("http://www.halvaring.com/support.asp")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Resetting before each case means its lists hold only its own launches.
    m_launched = {};
    // The name is tried as a tool button first and then as an action, so one table covers both
    // kinds of command.
    if (QToolButton* b = button(c.command))
      b->click();
    else
      action(c.command)->trigger();
    EXPECT_EQ(m_launched.started, c.started);
    EXPECT_EQ(m_launched.opened, c.opened);
  }
  // The web menu holds five entries; only the first and the fifth are checked above.
  EXPECT_EQ(menu("W2")->actions().size(), 5);

  {
    // N44 asks for confirmation first: No leaves the update count at 0, and Yes raises it to 1.
    DialogAnswer no(DialogAnswer::button(QMessageBox::No));
    action("N44")->trigger();
    EXPECT_EQ(no.text(), t("如果不是沃恩专业版用户请暂时不要执行此操作，否则有可能使您原来定义的类别失效\n"
                           "确认进行此操作么？"));
  }
  EXPECT_EQ(m_launched.updates, 0);
  {
    DialogAnswer yes(DialogAnswer::button(QMessageBox::Yes));
    action("N44")->trigger();
  }
  EXPECT_EQ(m_launched.updates, 1);
  // Q1 shows the direct form, which is counted in bulletins.
  action("Q1")->trigger();
  EXPECT_EQ(m_launched.bulletins, 1);
}

TEST_F(ReaderCommandsTest, SaveWritesAnEmptyFileAndSaveAsWritesNothing) {
  open();
  QTemporaryDir out;
  // Both commands offer the same two filters. Only N10 leaves a file, and that file is empty.
  for (const char* command : {"A1", "N10"}) {
    SCOPED_TRACE(command);
    const QString file = out.filePath(QString::fromLatin1(command) + QStringLiteral(".kvr"));
    QStringList filters;
    DialogAnswer answer([&](QWidget* w, int) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
        filters = dialog->nameFilters();
        // The whole name typed as a user would: choosing it moves the dialog's folder while
        // its file model is still loading, which can lose the name.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(file);
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    action(command)->trigger();
    EXPECT_EQ(filters, (QStringList{t("KV纪录文件(*.KVR)"), t("KV纪录集文件(*.KVS)")}));
    // A1 must write nothing even though a name was accepted.
    EXPECT_EQ(QFileInfo::exists(file), QString::fromLatin1(command) == u"N10");
  }
  EXPECT_EQ(QFileInfo(out.filePath(QStringLiteral("N10.kvr"))).size(), 0);
}

TEST_F(ReaderCommandsTest, CountTextIsNeverCut) {
  open();
  auto* bar = m_window->findChild<RecordStatusBar*>(QStringLiteral("StatusBar1"));
  auto* panel = m_window->findChild<QLabel*>(QStringLiteral("StatusPanel3"));
  // The pairs are zero, six-digit and nine-digit counts, the last being the widest text the panel
  // is checked against.
  for (const auto& [rows, read] : {std::pair{0, 0}, std::pair{754286, 251428}, std::pair{123456789, 123456789}}) {
    bar->setCount(rows, read);
    // The wait lets the layout settle after the text changes, before sizes are measured.
    QTest::qWait(50);
    SCOPED_TRACE(panel->text().toStdString());
    // The text's pixel width must fit inside the label's contents.
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
    EXPECT_GE(panel->width(), 150);
    // The panel's bottom-right corner must lie inside the window, so the panel is not pushed past
    // the window's edge.
    EXPECT_TRUE(m_window->rect().contains(panel->mapTo(m_window.get(), panel->rect().bottomRight())));
  }
  // Idle, the progress bar is no empty box.
  EXPECT_FALSE(m_window->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->isVisible());
}

TEST_F(ReaderCommandsTest, ToolButtonsAndMenuEntriesShowPictures) {
  open();
  // The icon is drawn at 23 by 23 and every pixel with any alpha is counted. More than 40 of the
  // 529 pixels means a real picture rather than a blank or near-blank icon.
  auto drawn = [](const QIcon& icon) {
    const QImage image = icon.pixmap(23, 23).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        opaque += qAlpha(image.pixel(x, y)) > 0;
    return opaque;
  };
  for (const char* name : {"tbnNew", "tbnport", "ToolButton3", "ToolButton4", "ToolButton2", "ToolButton1"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(button(name), nullptr);
    EXPECT_GT(drawn(button(name)->icon()), 40);
    // A button either has no text or shows only its icon, so text never takes the picture's place.
    EXPECT_TRUE(button(name)->text().isEmpty() || button(name)->toolButtonStyle() == Qt::ToolButtonIconOnly);
  }
  for (const char* name : {"N6", "N10", "P6", "X1", "C3", "D2", "N34", "R3", "S3", "P3", "C4", "N44", "C5"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(drawn(action(name)->icon()), 40);
  }
  EXPECT_EQ(button("tbnNew")->toolTip(), t("接收所有信息"));
  EXPECT_EQ(button("ToolButton4")->toolTip(), t("删除"));
}

// The whole window with a menu open, for a person to look at.
TEST_F(ReaderCommandsTest, ScreenshotsWithMenusOpen) {
  // Four rows, dated the first to the fourth day of the month, give the listing something to show.
  for (int i = 0; i < 4; ++i)
    m_fx.add(row(QStringLiteral("样例新闻第%1条").arg(i + 1), QStringLiteral("2026-03-0%1 10:00:00").arg(i + 1)));
  open();
  clickNode(t("新闻/国内新闻"));
  clickRow(0);
  // mkpath also succeeds when the directory already exists, so repeated runs overwrite the
  // pictures.
  QDir().mkpath(QStringLiteral(VORN_SCREENSHOT_DIR));
  for (const auto& [menuName, file] :
       {std::pair{"mnuEdit", "reader_menu_edit.png"}, std::pair{"mnuAdvanced", "reader_menu_advanced.png"},
        std::pair{"mnuManage", "reader_menu_manage.png"}, std::pair{"mnuHelp", "reader_menu_help.png"}}) {
    QMenu* m = menu(menuName);
    ASSERT_NE(m, nullptr);
    auto* bar = m_window->findChild<QMenuBar*>(QStringLiteral("mnuMain"));
    // The menu is placed under its title in the menu bar, where a click would open it.
    const QRect at = bar->actionGeometry(m->menuAction());
    m->popup(bar->mapToGlobal(at.bottomLeft()));
    // After the menu is exposed, the short wait lets it finish painting before it is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    QTest::qWait(100);
    // The menu is a window of its own: it is drawn onto the window's picture where it stands.
    QPixmap shot = m_window->grab();
    QPainter p(&shot);
    // The menu's global position is mapped into window coordinates, so the menu's picture lands
    // where it appears on screen.
    p.drawPixmap(m_window->mapFromGlobal(m->pos()), m->grab());
    p.end();
    EXPECT_TRUE(shot.save(QStringLiteral(VORN_SCREENSHOT_DIR "/") + QLatin1String(file)));
    // The menu is hidden before the next one opens, so each picture shows a single menu.
    m->hide();
  }
}

} // namespace
