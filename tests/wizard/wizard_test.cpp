// The set-up wizard: its steps, pages, timer and check list, the start of Mapdesk, and the
// JPEG loader of its pictures.
#include "tests/common/testsupport.h"
#include "wizard/jpegimage.h"
#include "wizard/usysconfig.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString t(const char* s) {
  return QString::fromUtf8(s);
}

// Pictures come from the source install folder named by VORN_SOURCE_INSTALL_DIR rather than from a
// test install, so these checks also cover the files that ship.
QString sourcePicture(int step) {
  return QStringLiteral(VORN_SOURCE_INSTALL_DIR "/images/%1.jpg").arg(step);
}

TEST(JpegImageTest, DecodesTheStepPictures) {
  // Pictures 0 to 5 match the six wizard steps; each must decode at 164 by 314 pixels.
  for (int step = 0; step <= 5; ++step) {
    QString error;
    const QImage image = JpegImage::load(sourcePicture(step), &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(164, 314));
  }
}

// The pixels equal what an independent encoder wrote, within JPEG's loss.
TEST(JpegImageTest, PixelsMatchWhatWasEncoded) {
  // Left half red and right half blue, so each sample point lies well inside one flat colour and
  // away from the edge at x = 24, where JPEG blurs colours.
  QImage source(48, 32, QImage::Format_RGB32);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      source.setPixel(x, y, x < 24 ? qRgb(220, 30, 30) : qRgb(20, 40, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(source.save(&buffer, "JPG", 95));
  QString error;
  const QImage image = JpegImage::decode(bytes, &error);
  ASSERT_FALSE(image.isNull()) << error.toStdString();
  ASSERT_EQ(image.size(), source.size());
  for (const QPoint p : {QPoint(5, 5), QPoint(40, 20)}) {
    const QRgb a = image.pixel(p), b = source.pixel(p);
    // The summed error over three channels may be at most 24, for example 8 per channel.
    EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 24);
  }
}

// Broken pictures give an error naming the file, never a crash.
TEST(JpegImageTest, BrokenPicturesGiveAnError) {
  QTemporaryDir dir;
  const QByteArray good = readFileBytes(sourcePicture(0));
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // The cases reach decode's empty check, bytes with no JPEG content, a good header cut off at 200
  // bytes, and a file that only its name calls JPEG; each goes through load, which puts the path
  // in front of any decode error.
  const Case cases[] = {{"empty.jpg", QByteArray()},
                        {"text.jpg", QByteArray("not a picture at all")},
                        {"header.jpg", good.left(200)},
                        {"png.jpg", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452")}};
  for (const Case& c : cases) {
    const QString path = dir.filePath(c.name);
    writeFileBytes(path, c.bytes);
    QString error;
    EXPECT_TRUE(JpegImage::load(path, &error).isNull()) << c.name;
    EXPECT_TRUE(error.contains(path)) << c.name << ": " << error.toStdString();
  }
  QString error;
  // A missing file fails at open, and that message names the path as well.
  EXPECT_TRUE(JpegImage::load(dir.filePath("missing.jpg"), &error).isNull());
  EXPECT_TRUE(error.contains("missing.jpg"));
}

class WizardTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString(); }

  // Built on first use so a test can change the install first, such as removing or breaking
  // pictures; the starter records each program path and reports success without running anything,
  // and the error report collects texts instead of showing a box.
  TFrmSysConfig& wizard() {
    if (!m_wizard) {
      QDir().mkpath(m_install.path("bin"));
      m_wizard = std::make_unique<TFrmSysConfig>(m_install.path("bin"));
      m_wizard->setProgramStarter([this](const QString& p) {
        m_started << p;
        return true;
      });
      m_wizard->setErrorReport([this](const QString& e) { m_errors << e; });
    }
    return *m_wizard;
  }
  QPushButton* button(const char* name) { return wizard().findChild<QPushButton*>(name); }
  // Uses isHidden rather than isVisible so the answer holds before the window is shown; two names
  // joined by a comma would mean two pages are up at once.
  QString shownPanel() {
    QStringList shown;
    for (const char* p : {"Panel0", "Panel1", "Panel2", "Panel3", "Panel4"})
      if (!wizard().findChild<QWidget*>(p)->isHidden()) shown << p;
    return shown.join(u',');
  }
  // Gives a null image while the label has no pixmap.
  QImage picture() { return wizard().findChild<QLabel*>("Image1")->pixmap().toImage(); }

  TestInstall m_install;
  std::unique_ptr<TFrmSysConfig> m_wizard;
  QStringList m_started;
  QStringList m_errors;
};

// Steps go 0 to 5, each with its page, texts and buttons; step 1 starts Mapdesk once; step 2
// cannot be left before its bar is full, then step 3 follows without a click.
TEST_F(WizardTest, StepsGoForwardWithTheirPagesAndButtons) {
  wizard().show();
  EXPECT_EQ(wizard().windowTitle(), t("Vorn Professional 系统配置向导"));
  EXPECT_EQ(shownPanel(), "Panel0");
  EXPECT_FALSE(button("Button1")->isEnabled());
  // The label's image format may differ from the decoder's, so the loaded picture is converted to
  // it before comparing.
  EXPECT_EQ(picture(), JpegImage::load(sourcePicture(0)).convertToFormat(picture().format()));
  button("Button2")->click();
  EXPECT_EQ(wizard().WizardStep(), 1);
  EXPECT_EQ(shownPanel(), "Panel1");
  // The program folder is install/bin, so Mapdesk resolves one folder up to the install root;
  // exactly one start is recorded.
  EXPECT_EQ(m_started, QStringList({m_install.path("Mapdesk")}));

  button("Button2")->click();
  EXPECT_EQ(shownPanel(), "Panel2");
  EXPECT_FALSE(button("Button2")->isEnabled());
  EXPECT_TRUE(wizard().Timer1()->isActive());
  // Each 500 ms tick adds 10, so the bar fills in ten ticks, about 5 s.
  EXPECT_EQ(wizard().Timer1()->interval(), 500);
  // Part-way through, "下一步" is disabled and a click on it does nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard().SetupProgress() >= 30; }, 5000));
  button("Button2")->click();
  EXPECT_EQ(wizard().WizardStep(), 2);
  const int progress = wizard().SetupProgress();
  EXPECT_LT(progress, 100);
  EXPECT_EQ(wizard().findChild<QProgressBar*>("ProgressBar1")->value(), progress);
  // The remaining seven ticks take about 3.5 s and end with Timer1Timer clicking Button2 itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return wizard().WizardStep() == 3; }, 5000));
  EXPECT_EQ(wizard().SetupProgress(), 100);
  EXPECT_FALSE(wizard().Timer1()->isActive());
  EXPECT_TRUE(button("Button2")->isEnabled());
  EXPECT_EQ(shownPanel(), "Panel3");
  EXPECT_EQ(wizard().findChild<QLabel*>("Label12")->text(), t("接收网络数据："));

  // Step 4 reuses Panel3; only Label12's text changes.
  button("Button2")->click();
  EXPECT_EQ(shownPanel(), "Panel3");
  EXPECT_EQ(wizard().findChild<QLabel*>("Label12")->text(), t("数据入用户数据库："));

  button("Button2")->click();
  EXPECT_EQ(wizard().WizardStep(), 5);
  EXPECT_EQ(shownPanel(), "Panel4");
  EXPECT_EQ(button("Button2")->text(), t("完  成"));
  EXPECT_FALSE(button("Button1")->isEnabled());
  EXPECT_FALSE(button("Button3")->isEnabled());
  EXPECT_EQ(picture(), JpegImage::load(sourcePicture(5)).convertToFormat(picture().format()));
  EXPECT_EQ(m_started.size(), 1);
  EXPECT_TRUE(m_errors.isEmpty());

  // With the finish caption, Button2 closes the window and leaves the step at 5.
  button("Button2")->click();
  EXPECT_FALSE(wizard().isVisible());
  EXPECT_EQ(wizard().WizardStep(), 5);
}

TEST_F(WizardTest, CheckListStaysChecked) {
  auto* list = wizard().findChild<QListWidget*>("CLBox1");
  ASSERT_EQ(list->count(), 4);
  // Each entry begins with two ideographic spaces.
  EXPECT_EQ(list->item(0)->text(), t("\u3000\u3000第一步，配置数据库关联"));
  wizard().show();
  // A mouse click near row 2's left edge and a direct uncheck of row 1 both fire itemChanged;
  // CLBox1ClickCheck then sets every row back to checked.
  list->setCurrentRow(2);
  const QRect box = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
  list->item(1)->setCheckState(Qt::Unchecked);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(list->item(i)->checkState(), Qt::Checked) << i;
}

// A missing picture is reported; the step's page and actions stand and the earlier picture stays.
TEST_F(WizardTest, MissingPictureIsReportedAndTheEarlierOneStays) {
  // 1.jpg is missing and 2.jpg cannot be decoded, so steps 1 and 2 each raise one report; the
  // wizard is built only after the files change.
  QFile::remove(m_install.path("images/1.jpg"));
  writeFileBytes(m_install.path("images/2.jpg"), "broken");
  wizard();
  const QImage first = picture();
  button("Button2")->click();
  // Reports are queued, so a short wait lets the event loop deliver them.
  QTest::qWait(20);
  EXPECT_EQ(shownPanel(), "Panel1");
  EXPECT_EQ(m_started.size(), 1);
  EXPECT_EQ(picture(), first);
  ASSERT_EQ(m_errors.size(), 1);
  EXPECT_TRUE(m_errors[0].contains("1.jpg")) << m_errors[0].toStdString();
  button("Button2")->click();
  QTest::qWait(20);
  EXPECT_EQ(m_errors.size(), 2);
  EXPECT_TRUE(wizard().Timer1()->isActive());
  // Step 2 started the real timer; stopping it keeps it from ticking after the test ends.
  wizard().Timer1()->stop();
}

// Without any picture the window still opens; the report arrives once it exists.
TEST_F(WizardTest, MissingFirstPictureStillOpensTheWindow) {
  QFile::remove(m_install.path("images/0.jpg"));
  wizard().show();
  // The constructor's picture failure is queued, so nothing is reported until the event loop runs,
  // and the window is already shown by then.
  EXPECT_TRUE(m_errors.isEmpty());
  QTest::qWait(20);
  ASSERT_EQ(m_errors.size(), 1);
  EXPECT_TRUE(picture().isNull());
  EXPECT_TRUE(wizard().isVisible());
}

TEST_F(WizardTest, CancelEndsOnAnyStepBeforeTheLast) {
  wizard().show();
  button("Button2")->click();
  button("Button3")->click();
  EXPECT_FALSE(wizard().isVisible());
}

// The real start: "../Mapdesk" relative to the current folder, with no arguments.
TEST(WizardStartTest, StepOneStartsMapdeskFromTheFolderAbove) {
  TestInstall install;
  ASSERT_TRUE(install.ok());
  QDir().mkpath(install.path("bin"));
  const QString marker = install.path("started.txt");
  // The script writes its argument count, $#, into the marker, so "0" means Mapdesk was started
  // with no arguments.
  writeFileBytes(install.path("Mapdesk"), QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
  QFile::setPermissions(install.path("Mapdesk"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString before = QDir::currentPath();
  // The current folder is bin while the wizard runs and is restored only after the block has
  // destroyed it; the started program is detached and outlives it.
  QDir::setCurrent(install.path("bin"));
  {
    TFrmSysConfig wizard(install.path("bin"));
    wizard.findChild<QPushButton*>("Button2")->click();
  }
  QDir::setCurrent(before);
  // The program runs detached, so the marker appears some time after the click; up to 5 s is
  // allowed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker) && !readFileBytes(marker).isEmpty(); }, 5000));
  EXPECT_EQ(readFileBytes(marker).trimmed(), "0");
}

// Pictures of every page, for a look by eye.
TEST_F(WizardTest, Screenshots) {
  const QString dir = QStringLiteral(VORN_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  wizard().show();
  for (int step = 0; step <= 5; ++step) {
    QTest::qWait(20);
    EXPECT_TRUE(wizard().grab().save(dir + QStringLiteral("/wizard_step%1.png").arg(step)));
    // At step 2 Timer1 advances by itself: a grab after 1.2 s shows the bar part-filled, about two
    // ticks, then the loop waits for step 3 and skips the click.
    if (step == 2) {
      QTest::qWait(1200);
      EXPECT_TRUE(wizard().grab().save(dir + "/wizard_step2_running.png"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return wizard().WizardStep() == 3; }, 6000));
      continue;
    }
    // Step 5 is the last page, so there is no click after its grab.
    if (step < 5) button("Button2")->click();
  }
}

} // namespace

namespace {

// Started from any folder (the install folder, as the user guide says, or the home folder),
// step 1 starts the install tree's Mapdesk, found from the wizard's own folder.
TEST(WizardMapdeskTest, StepOneStartsMapdeskBesideTheWizardWhateverTheCurrentFolder) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  QDir().mkpath(install.path("bin"));
  // A stand-in Mapdesk that notes the folder it runs in.
  const QString program = install.path("Mapdesk");
  // pwd writes into a relative file, so the note lands in the install root only when Mapdesk runs
  // with its own folder as working directory.
  writeFileBytes(program, "#!/bin/sh\npwd > mapdesk-started.txt\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QTemporaryDir elsewhere;
  const QString previous = QDir::currentPath();
  // Once from the install root and once from an unrelated temporary folder, to show that the
  // result does not depend on the current folder.
  for (const QString& current : {install.dir(), elsewhere.path()}) {
    QFile::remove(install.path("mapdesk-started.txt"));
    ASSERT_TRUE(QDir::setCurrent(current));
    TFrmSysConfig wizard(install.path("bin"));
    QStringList errors;
    wizard.setErrorReport([&](const QString& e) { errors << e; });
    wizard.findChild<QPushButton*>("Button2")->click();
    QDir::setCurrent(previous);
    const QString note = install.path("mapdesk-started.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(note) && !readFileBytes(note).isEmpty(), 10000);
    // Canonical paths make the comparison ignore symbolic links, for example a temporary folder
    // reached through a linked path.
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(readFileBytes(note).trimmed())).canonicalFilePath(),
              QFileInfo(install.dir()).canonicalFilePath());
    // A short wait lets any queued failure report arrive before checking that there is none.
    QTest::qWait(20);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    wizard.Timer1()->stop();
  }
}

// A Mapdesk that is missing or cannot run is reported with its path; the step stands.
TEST(WizardMapdeskTest, AStartThatFailsIsReported) {
  TestInstall install;
  ASSERT_TRUE(install.ok()) << install.error().toStdString();
  QDir().mkpath(install.path("bin"));
  for (const bool present : {false, true}) {
    // First no file at all, then a file that is not a program; each run must give exactly one
    // queued report naming install/Mapdesk while the step stays 1.
    if (present) writeFileBytes(install.path("Mapdesk"), "not a program, and not executable");
    TFrmSysConfig wizard(install.path("bin"));
    QStringList errors;
    wizard.setErrorReport([&](const QString& e) { errors << e; });
    wizard.findChild<QPushButton*>("Button2")->click();
    QTest::qWait(20);
    EXPECT_EQ(wizard.WizardStep(), 1);
    ASSERT_EQ(errors.size(), 1) << present;
    EXPECT_TRUE(errors[0].contains("Mapdesk")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(install.path("Mapdesk"))) << errors[0].toStdString();
  }
}

} // namespace
