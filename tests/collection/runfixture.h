#pragma once

// A fresh install, a fixture site on a loopback server and the hidden browser, for tests
// that collect through the real engine.

#include "agent/collection/collectionrunner.h"
#include "platform/hiddenbrowser.h"
#include "shared/installpaths.h"
#include "shared/profilefile.h"
#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"
#include "tests/store/storeprobe.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

// A small real picture in format ("jpeg", "png", "gif", "webp", "bmp"); pictures of other
// seeds have other bytes.
inline QByteArray pictureBytes(const char* format, int seed = 0) {
  if (QByteArray(format) == "gif") {
    // Qt reads GIF but does not write it: one pixel, its colour from the seed.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    gif += char(seed & 0xff);
    gif += char((seed >> 8) & 0xff);
    gif += QByteArray("\x7f\x00\x00\x00!\xf9\x04\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                      "D\x01\x00;",
                      28);
    return gif;
  }
  QImage image(4 + seed % 7, 3 + seed / 7 % 5, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(QRgb(0x102030u + 0x0b0d07u * unsigned(seed))));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return buffer.data();
}

class RunFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_install.ok()) << m_install.error().toStdString();
    ASSERT_TRUE(m_server.isListening());
  }

  InstallPaths paths() const { return InstallPaths(m_install.dir()); }
  QString url(const QString& path) const { return m_server.url(path); }

  // Writes a configuration file (UTF-8 text here, code page 936 on disk).
  void writeConfig(const QString& name, const QString& text) {
    writeFileBytes(m_install.path(QStringLiteral("Configuration/") + name), gbk(text));
  }
  // A GBK page whose charset the server names.
  void page(const QString& path, const QString& html, int delayMs = 0) {
    LoopbackServer::Response r;
    r.body = gbk(html);
    r.contentType = "text/html; charset=gbk";
    r.delayMs = delayMs;
    m_server.set(path, r);
  }
  void silentPage(const QString& path) {
    LoopbackServer::Response r;
    r.noAnswer = true;
    m_server.set(path, r);
  }
  // A list page: each link is {path, text}, in order.
  void listPage(const QString& path, const QList<std::pair<QString, QString>>& links) {
    QString html = QStringLiteral("<html><body><h1>列表</h1><ul>\n");
    for (const auto& [href, text] : links)
      html += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(href, text);
    page(path, html + QStringLiteral("</ul></body></html>"));
  }
  // An article whose body text is text (one paragraph per line).
  void articlePage(const QString& path, const QString& text, const QString& extra = {}) {
    QString html = QStringLiteral("<html><head><title>t</title></head><body>");
    for (const QString& line : text.split(u'\n'))
      html += QStringLiteral("<div>%1</div>").arg(line);
    page(path, html + extra + QStringLiteral("</body></html>"));
  }

  // Runs one catalog (or the chain when catalog is empty) until the runner is idle.
  CatalogRunSummary collect(const QString& catalog, CollectionRunner* runner = nullptr) {
    std::unique_ptr<CollectionRunner> own;
    if (!runner) {
      own = makeRunner();
      runner = own.get();
    }
    CatalogRunSummary last;
    QObject ctx;
    QObject::connect(runner, &CollectionRunner::runFinished, &ctx, [&](const CatalogRunSummary& s) {
      last = s;
      m_finished << s;
    });
    QSignalSpy idle(runner, &CollectionRunner::idle);
    if (catalog.isEmpty())
      runner->CollectAll();
    else
      EXPECT_TRUE(runner->CatalogGetClick(catalog));
    EXPECT_TRUE(idle.wait(30000)) << "the run did not end";
    return last;
  }

  std::unique_ptr<CollectionRunner> makeRunner() {
    auto runner = std::make_unique<CollectionRunner>(paths(), &m_browser);
    runner->setTickIntervalMs(20);
    runner->setCatalogNames(CollectionRunner::readCatalogNames(paths()));
    return runner;
  }

  // The rows of a store table in id order.
  QList<QVariantMap> rows(const QString& table = QStringLiteral("新闻")) {
    StoreProbe store(paths().store());
    const QList<QVariantMap> result = store.tableRows(table);
    EXPECT_TRUE(store.error().isEmpty()) << store.error().toStdString();
    return result;
  }
  void execSql(const QString& sql) {
    StoreProbe store(paths().store());
    EXPECT_TRUE(store.exec(sql)) << sql.toStdString() << ": " << store.error().toStdString();
  }
  static QStringList column(const QList<QVariantMap>& rows, const QString& name) {
    QStringList values;
    for (const QVariantMap& r : rows)
      values << r.value(name).toString();
    return values;
  }

  QStringList ranges(const QString& catalog = QStringLiteral("新闻")) const {
    return ProfileFile(paths().datacon(QStringLiteral("_InsertRecords.qdt"))).readSection(catalog);
  }
  QString history(const QString& listUrl) const {
    return ProfileFile(paths().configuration(QStringLiteral("PelmoCollect.qdt"))).readString(listUrl, "Last");
  }

  TestInstall m_install;
  LoopbackServer m_server;
  HiddenBrowser m_browser;
  QList<CatalogRunSummary> m_finished;
};
