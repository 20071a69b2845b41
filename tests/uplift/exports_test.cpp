#include "tests/common/testsupport.h"
#include "uplift/updatenotice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The library as the reader loads it: by file, its entry found by its plain name.
TEST(UpliftLibraryTest, ShowUpdateIsFoundByNameAndShowsTheNoticeModally) {
  // The test program's folder holds no Configuration/Uplift.ini: no update source.
  ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/Configuration/Uplift.ini"));
  void* library = dlopen(VORN_UPLIFT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Entry = void (*)();
  auto showUpdate = reinterpret_cast<Entry>(dlsym(library, "ShowUpdate"));
  ASSERT_NE(showUpdate, nullptr) << dlerror();
  // What the library links in stays inside it.
  EXPECT_EQ(dlsym(library, "_ZN12UpdateNotice4textERK7QStringS2_"), nullptr);

  QString caption;
  QString text;
  int boxes = 0;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    ++boxes;
    caption = box->windowTitle();
    text = box->text();
    QDir().mkpath(VORN_SCREENSHOT_DIR);
    box->grab().save(VORN_SCREENSHOT_DIR "/uplift-notice.png");
    box->accept();
  });
  watch.start();
  showUpdate();
  watch.stop();

  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(caption, QString::fromUtf8("在线升级"));
  EXPECT_EQ(text, UpdateNotice::text("2.01", {}));
  // The texts may point into the library's own data, so it stays loaded until they are read.
  caption.clear();
  text.clear();
  dlclose(library);
}

TEST(UpliftNoticeTest, ShowsTheSourceConfiguredInTheInstallFolder) {
  QTemporaryDir dir;
  writeFileBytes(dir.path() + "/Configuration/Uplift.ini",
                 "[Update]\r\nUpdateServer=https://updates.example.cn/vorn\r\n");
  QString text;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    QDir().mkpath(VORN_SCREENSHOT_DIR);
    box->grab().save(VORN_SCREENSHOT_DIR "/uplift-notice-configured.png");
    box->accept();
  });
  watch.start();
  UpdateNotice::show(dir.path());
  EXPECT_EQ(text, UpdateNotice::text("2.01", "https://updates.example.cn/vorn"));
}

} // namespace
