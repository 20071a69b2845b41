#pragma once

#include "agent/collection/sitesettings.h"
#include "shared/installpaths.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CollectionStore;
class HiddenBrowser;
class RunJournal;
class HtmlDocument;
class ProfileFile;
class QNetworkAccessManager;
class QNetworkReply;
class WebFetch;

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

  // Writes the pending range of what the run took, once: the range covers every link the
  // run took when none is left to load; when links are left (the run was stopped), it
  // covers the rows stored so far and the links left begin the next run's range.
  struct Range {
    qint64 first = 0;
    qint64 last = -1;
    bool written = false;
  };
  Range WriteRange();

  // Copies the run's pictures into the download directory, then calls done (always
  // later, from the event loop, never from inside this call). With fetchPictures false
  // they wait in the journal for the next run of the catalog.
  void FinishCatalog(std::function<void()> done, bool fetchPictures = true);
  // Where a fetched picture goes: files, each with the journal's number of the picture.
  struct PictureFiles {
    QStringList files;
    QList<qint64> seqs;
  };
  // Writes the fetched copy of one picture to each file it goes to, unless a picture taken
  // later has been written there. Nothing is written for a picture that could not be fetched.
  bool CopyCachedImage(const QString& address, const QByteArray& bytes, const PictureFiles& files);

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
  // The list pages of the run that could not be loaded.
  [[nodiscard]] const QStringList& failedSites() const { return m_failedSites; }
  // How many pages load at the same time.
  [[nodiscard]] int parallel() const { return m_parallel; }
  // Another agent sharing the store is collecting the catalog: this run did not begin.
  [[nodiscard]] bool heldElsewhere() const { return m_heldElsewhere; }
  // The store went away (a server no longer answers): the run stopped.
  [[nodiscard]] bool storeWasLost() const { return m_storeLost; }

Q_SIGNALS:
  // An article page could not be read (the progress window and the tray tip say so).
  void pageReadFailed(const QString& address);
  // A list page could not be loaded.
  void siteFailed(const QString& address);
  // A site was skipped: its selectors cannot be read (message says which and why).
  void siteSkipped(const QString& site, const QString& message);
  // The download directory of the run's pictures could not be created.
  void downloadDirectoryFailed(const QString& directory);
  // The store (named as a message names it, never with a password) stopped answering; the
  // run takes nothing more and writes no range.
  void storeUnreachable(const QString& store, const QString& error);

private:
  enum class Handler { None, ListPage, ArticlePage };
  // A link taken on a list page, as the journal keeps it until its article is handled.
  struct Article {
    qint64 seq = 0;
    QString site;
    QString url;
    QString title;
  };
  void onDocumentComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url);
  void onPageLoaded(quint64 ticket, const std::shared_ptr<const HtmlDocument>& document);
  void navigate(Handler handler, const QString& url);
  void applyBrowserSettings();
  void useRenderer(const SiteSettings& site);
  void resumeJournal();
  void storeLost();
  void finishClosing(qint64 first, qint64 last);
  void startArticles(QList<Article> articles);
  void requestArticles();
  void handleReadyArticles();
  void articlesDone();
  void handleArticle(const Article& article, const std::shared_ptr<const HtmlDocument>& document);
  const SiteSettings& settingsOf(const QString& site);
  bool earlyPictures();
  void pictureHandled(const QString& file, qint64 seq);
  void flushHandledPictures();
  void queuePicture(const QString& address, const QString& file, qint64 seq);
  void fetchNextPictures();
  void pictureFetched(const QString& address, bool ok, const QByteArray& bytes, const QString& why);
  void finishPictures();

  InstallPaths m_install;
  QPointer<HiddenBrowser> m_browser;
  QMetaObject::Connection m_connection;
  QMetaObject::Connection m_pageConnection;
  Handler m_handler = Handler::None;
  bool m_detached = false;
  bool m_heldElsewhere = false;
  bool m_storeLost = false;

  QString m_catalog;
  std::unique_ptr<ProfileFile> m_siteFile;
  std::unique_ptr<ProfileFile> m_scriptFile;
  std::unique_ptr<ProfileFile> m_historyFile;
  std::unique_ptr<CollectionStore> m_store;
  QStringList m_sites;
  int m_siteIndex = 0;
  SiteSettings m_site;

  std::unique_ptr<RunJournal> m_journal;
  QHash<QString, SiteSettings> m_siteSettings; // sites of links left by an earlier run
  QList<Article> m_articles;
  int m_articleIndex = 0;                                   // the next article to handle, in list order
  int m_nextRequest = 0;                                    // the next article to load
  QHash<quint64, int> m_loading;                            // ticket -> article
  QHash<int, std::shared_ptr<const HtmlDocument>> m_loaded; // article -> its page, waiting for its turn
  bool m_resuming = false;                                  // handling the links an earlier run left
  int m_parallel = 1;
  int m_siteLinkCount = 0;
  qint64 m_firstNewId = 1;
  int m_storedInRange = 0;
  QStringList m_failedSites;

  QString m_pageText;
  QString m_content;
  QStringList m_imageEntries;
  QStringList m_downloadList;
  DownloadTarget m_download;

  int m_total = 0;
  int m_progress = 0;
  bool m_done = false;
  int m_itemsStored = 0;

  // The pictures: each address fetched once, written under every file it is the latest
  // address of; the journal forgets a picture once it is handled.
  std::unique_ptr<QNetworkAccessManager> m_network; // file: and other addresses
  std::unique_ptr<WebFetch> m_web;                  // http: and https: addresses
  QList<quint64> m_pictureFetches;                  // tickets of m_web on their way
  std::optional<bool> m_earlyPictures;              // fetched while pages load: the download directory exists
  QStringList m_toFetch;
  QHash<QString, PictureFiles> m_pictureFiles; // address -> where it goes, waiting or on its way
  QSet<QString> m_fetching;                    // addresses on their way
  QHash<QString, QString> m_fetchedTo;         // address -> a file holding it
  QHash<QString, qint64> m_writtenSeq;         // file -> the picture written there
  QList<QPointer<QNetworkReply>> m_pictureReplies;
  QList<std::pair<QString, qint64>> m_handledPictures; // file ("" when none written) and picture
  bool m_finishingPictures = false;
  bool m_abandoning = false;
  int m_inFlight = 0;
  int m_picturesCopied = 0;
  qint64 m_pictureMaxBytes = 8 * 1024 * 1024;
  int m_pictureTimeoutMs = 30000;
  std::function<void()> m_finished;
};
