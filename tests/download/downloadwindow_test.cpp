/*
 * Checks DownloadWindow against a loopback HTTP server. Five addresses cover a good download, an
 * HTTP 404, a refused connection, an ftp address and an address with a query string, and each must
 * give one line in the order of the list. After the run the bar must be full, the summary must
 * give the counts and a screenshot is saved. An empty list must give one line and create no
 * download folder.
 */
#include "download/downloadwindow.h"
#include "tests/common/testsupport.h"
#include "tests/download/downloadfixture.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The expected texts are UTF-8 in the source; decoding them here lets them compare equal with the
// window's QStrings.
QString t(const char* text) {
  return QString::fromUtf8(text);
}

TEST(DownloadWindowTest, ShowsOneLinePerAddressAndAFullBarAtTheEnd) {
  LoopbackServer server;
  server.set("/pictures/a.jpg", answer(200, binaryBytes(200000, 5), "image/jpeg"));
  server.set("/docs/guide.pdf", answer(200, "pdf", "application/pdf"));
  server.set("/docs/missing.pdf", answer(404, "no"));
  QTemporaryDir dir;
  const QString refused = QStringLiteral("http://127.0.0.1:%1/x.zip").arg(refusedPort());
  const QStringList addresses = {server.url("/pictures/a.jpg"), server.url("/docs/missing.pdf"), refused,
                                 "ftp://127.0.0.1/file.zip", server.url("/docs/guide.pdf?lang=zh")};
  // The assertions below expect the lines in the order of this list, whatever order the downloads
  // end in.
  DownloadWindow window(dir.path() + "/DownloadFiles", addresses);
  window.show();
  QSignalSpy finished(&window, &DownloadWindow::finished);
  window.start();
  // The spy's wait runs the event loop, which is what lets the loopback server answer.
  ASSERT_TRUE(finished.wait(20000));

  const QStringList lines = window.lines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines.at(0), t("完成：%1 → a.jpg（200000 字节）").arg(addresses.at(0)));
  EXPECT_EQ(lines.at(1), t("失败：%1 服务器回答 HTTP 404").arg(addresses.at(1)));
  EXPECT_TRUE(lines.at(2).startsWith(t("失败：%1 无法取得（").arg(refused))) << lines.at(2).toStdString();
  EXPECT_EQ(lines.at(3), t("失败：ftp://127.0.0.1/file.zip 不是 http 或 https 地址，没有下载"));
  // The query "?lang=zh" does not reach the saved name, and the body "pdf" counts as 3 bytes.
  EXPECT_EQ(lines.at(4), t("完成：%1 → guide.pdf（3 字节）").arg(addresses.at(4)));
  auto* bar = window.findChild<QProgressBar*>("progressBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Two done (a.jpg, guide.pdf) and three failed (404, refused, ftp), matching the five lines
  // above.
  EXPECT_EQ(window.findChild<QLabel*>("summaryLabel")->text(), t("下载结束：2 个完成，3 个失败"));
  EXPECT_EQ(window.findChild<QPushButton*>("closeButton")->text(), t("关闭"));

  // The folder is made first, since saving the grab fails if it is missing.
  QDir().mkpath(VORN_SCREENSHOT_DIR);
  EXPECT_TRUE(window.grab().save(VORN_SCREENSHOT_DIR "/download-window.png"));
}

TEST(DownloadWindowTest, AnEmptyListSaysSoAndFinishes) {
  QTemporaryDir dir;
  DownloadWindow window(dir.path() + "/DownloadFiles", {});
  QSignalSpy finished(&window, &DownloadWindow::finished);
  window.start();
  ASSERT_TRUE(finished.wait(2000));
  EXPECT_EQ(window.lines(), QStringList({t("下载列表为空，没有需要下载的文件。")}));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/DownloadFiles"));
}

} // namespace
