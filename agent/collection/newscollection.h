#pragma once

#include "agent/collection/sitesettings.h"
#include "shared/installpaths.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CollectionStore;
class HiddenBrowser;
class HtmlDocument;
class ProfileFile;
class QNetworkAccessManager;
class QNetworkReply;

// One collection run of one catalog: visits the catalog's sites one after the other in the
// hidden browser, takes the new links of each list page, cuts each article and stores it.
// Created when the run starts and released when it ends; the browser outlives it.
class TNewsCollection : public QObject {
  Q_OBJECT
public:
  // What ReadPageText found: the text of the chosen element, and whether the page failed
  // in a way the user is told about (no body, a table or cell that does not exist).
  struct PageText {
    QString text;
    bool failed = false;
  };

  TNewsCollection(InstallPaths install, HiddenBrowser* browser, QObject* parent = nullptr);
  ~TNewsCollection() override;

  // Prepares the run of a catalog and requests its first list page; returns the id the
  // first row of the run will get.
  int BeginCatalog(const QString& catalog);
  void LoadSite(const QString& site);
  void NextSite();

  // The document-complete handlers; only one is attached at a time.
  void OnListPageComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url);
  void OnArticlePageComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url);

  // The text of the article: the body, a table, or one cell of one row of a table.
  [[nodiscard]] static PageText ReadPageText(const HtmlDocument* document, const SiteSettings& site);
  // The content of an article: the page text between the begin and end markers, as HTML.
  [[nodiscard]] static QString CutContent(const QString& pageText, const QString& beginText, const QString& endText,
                                          const QString& title);
  // The accepted pictures of a page (src containing accordantImage), in document order.
  [[nodiscard]] static QStringList CollectImages(const HtmlDocument& document, const QString& accordantImage);

  // Whether an address found on a page may be loaded: a local file only from a local page.
  [[nodiscard]] static bool mayLoadFrom(const QString& address, const QString& pageAddress);

  // Copies the run's pictures into the download directory, then calls done (always
  // later, from the event loop, never from inside this call).
  void FinishCatalog(std::function<void()> done);
  // Writes the fetched copy of one picture into directory under the last part of its
  // address. Nothing is written for a picture that could not be fetched.
  bool CopyCachedImage(const QString& address, const QString& directory);

  // Cuts the run off the browser: no document-complete event reaches it any more.
  void detach();

  [[nodiscard]] const QString& catalog() const { return m_catalog; }
  [[nodiscard]] const SiteSettings& site() const { return m_site; }
  [[nodiscard]] bool done() const { return m_done; }
  [[nodiscard]] int total() const { return m_total; }
  [[nodiscard]] int progress() const { return m_progress; }
  [[nodiscard]] int itemsStored() const { return m_itemsStored; }
  [[nodiscard]] int picturesCopied() const { return m_picturesCopied; }
  [[nodiscard]] const QStringList& downloadList() const { return m_downloadList; }
  [[nodiscard]] const DownloadTarget& downloadTarget() const { return m_download; }

Q_SIGNALS:
  // An article page could not be read (the progress window and the tray tip say so).
  void pageReadFailed(const QString& address);
  // The download directory of the run's pictures could not be created.
  void downloadDirectoryFailed(const QString& directory);

private:
  enum class Handler { None, ListPage, ArticlePage };
  void onDocumentComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url);
  void navigate(Handler handler, const QString& url);
  void applyBrowserSettings();
  void fetchNextPictures();
  void pictureFetched(QNetworkReply* reply);
  void finishPictures();

  InstallPaths m_install;
  QPointer<HiddenBrowser> m_browser;
  QMetaObject::Connection m_connection;
  Handler m_handler = Handler::None;
  bool m_detached = false;

  QString m_catalog;
  std::unique_ptr<ProfileFile> m_siteFile;
  std::unique_ptr<ProfileFile> m_scriptFile;
  std::unique_ptr<ProfileFile> m_historyFile;
  std::unique_ptr<CollectionStore> m_store;
  QStringList m_sites;
  int m_siteIndex = 0;
  SiteSettings m_site;

  QStringList m_articleUrls;
  QStringList m_articleTitles;
  int m_articleIndex = 0;
  int m_siteLinkCount = 0;

  QString m_pageText;
  QString m_content;
  QStringList m_imageEntries;
  QStringList m_downloadList;
  DownloadTarget m_download;

  int m_total = 0;
  int m_progress = 0;
  bool m_done = false;
  int m_itemsStored = 0;

  // The end of the run: each picture address fetched once, written under its name.
  std::unique_ptr<QNetworkAccessManager> m_network;
  QStringList m_toFetch;
  int m_inFlight = 0;
  QHash<QString, QByteArray> m_fetched;
  QHash<QString, int> m_lastUse;     // address -> its last position in the download list
  QHash<QString, int> m_writtenRank; // file name -> position of the address written under it
  int m_picturesCopied = 0;
  qint64 m_pictureMaxBytes = 8 * 1024 * 1024;
  int m_pictureTimeoutMs = 30000;
  std::function<void()> m_finished;
};
