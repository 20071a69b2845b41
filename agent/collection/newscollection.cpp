#include "agent/collection/newscollection.h"
#include "agent/collection/collectionlog.h"

#include "agent/collection/pagerules.h"
#include "agent/collection/picturenames.h"
#include "platform/hiddenbrowser.h"
#include "platform/webfetch.h"
#include "shared/acceptinsertsettings.h"
#include "shared/associationformat.h"
#include "shared/generalsettings.h"
#include "shared/pendingranges.h"
#include "shared/profilefile.h"
#include "store/collectionstore.h"
#include "store/runjournal.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

TNewsCollection::TNewsCollection(InstallPaths install, HiddenBrowser* browser, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_browser(browser) {
  if (m_browser) {
    // Queued: an event that comes while a handler is busy is handled after it, and an
    // event still on its way when the run is released never reaches it.
    m_connection = connect(m_browser, &HiddenBrowser::DocumentComplete, this, &TNewsCollection::onDocumentComplete,
                           Qt::QueuedConnection);
    m_pageConnection = connect(
        m_browser, &HiddenBrowser::PageLoaded, this,
        [this](quint64 ticket, const std::shared_ptr<const HtmlDocument>& document, const QString&) {
          onPageLoaded(ticket, document);
        },
        Qt::QueuedConnection);
  }
}

TNewsCollection::~TNewsCollection() {
  detach();
}

void TNewsCollection::detach() {
  m_detached = true;
  m_handler = Handler::None;
  disconnect(m_connection);
  disconnect(m_pageConnection);
}

int TNewsCollection::BeginCatalog(const QString& catalog) {
  m_catalog = catalog;
  m_siteIndex = 0;
  m_total = 0;
  m_progress = 0;
  m_done = false;
  m_itemsStored = 0;

  m_siteFile = std::make_unique<ProfileFile>(m_install.configuration(u"ThreadWebs.ini"_s));
  m_scriptFile = std::make_unique<ProfileFile>(m_install.configuration(u"script.ini"_s));
  m_historyFile = std::make_unique<ProfileFile>(m_install.configuration(u"PelmoCollect.qdt"_s));
  m_store = std::make_unique<CollectionStore>(m_install.storeLocation());
  if (m_store->connection().dialect().isServer() && !m_store->reachable()) {
    // Without its server the run would take links it cannot keep: it does not begin.
    storeLost();
    return int(m_firstNewId);
  }
  if (!m_store->isOpen()) qCWarning(lcCollection) << "the store is not open:" << m_store->lastError();
  // The tables the catalog's sites insert into are taken with it: two catalogs writing one
  // table at once would give each run's range the other's rows.
  QStringList insertTables;
  for (const QString& site : SiteRules::catalogSites(*m_siteFile, catalog))
    insertTables << settingsOf(site).InsertTable;
  if (m_store->isOpen() && !m_store->takeCatalog(catalog, insertTables)) {
    if (!m_store->reachable()) {
      storeLost();
      return int(m_firstNewId);
    }
    // Another agent sharing the store collects this catalog now; the lock goes with its
    // connection, so the catalog is free again once that run ends or its process dies.
    qCInfo(lcCollection).noquote() << catalog + u": skipped, another agent is collecting it"_s;
    m_heldElsewhere = true;
    m_done = true;
    m_store.reset();
    return int(m_firstNewId);
  }
  m_journal = std::make_unique<RunJournal>(*m_store);
  if (m_store->isOpen() && !m_journal->isOpen()) {
    if (!m_store->reachable()) {
      storeLost();
      return int(m_firstNewId);
    }
    qCWarning(lcCollection) << "the run's journal is not available:" << m_journal->lastError();
  }
  applyBrowserSettings();

  m_download = SiteRules::chooseDownload(GeneralSettings(m_install), catalog, m_install.binDir(), QDate::currentDate());
  m_sites = SiteRules::catalogSites(*m_siteFile, catalog);

  // What an earlier run of the catalog left comes first; its rows keep their range.
  resumeJournal();
  if (m_resuming) return int(m_firstNewId);
  if (!m_sites.isEmpty()) LoadSite(m_sites.first());
  return int(m_firstNewId);
}

void TNewsCollection::resumeJournal() {
  std::optional<RunJournal::Run> run = m_journal->openRun(m_catalog);
  if (run) {
    // The scans of the earlier run took their links before they wrote the history; writing
    // the values again changes nothing when they were written.
    for (const RunJournal::HistoryValue& h : run->history)
      if (h.last != m_historyFile->readString(h.section, u"Last"_s) &&
          !m_historyFile->writeString(h.section, u"Last"_s, h.last))
        qCWarning(lcCollection) << "history not written:" << m_historyFile->lastError();
    if (run->closingLast && run->firstId) {
      finishClosing(*run->firstId, *run->closingLast);
      run = m_journal->openRun(m_catalog);
    }
  }
  if (run && run->firstId) {
    m_firstNewId = *run->firstId;
    m_storedInRange = run->stored;
    // A row being stored when the earlier run ended was rolled back; a server's sequence
    // moved on all the same, and the range must not have a hole.
    m_store->continueIdsAt(m_catalog, m_firstNewId + m_storedInRange);
  } else {
    // Taken before any page is read: the rows of this run follow it one by one.
    m_firstNewId = m_store->GetNextId(m_catalog);
    m_storedInRange = 0;
    m_journal->beginRange(m_catalog, m_firstNewId);
  }
  if (!run) return;
  // The links of the range taken so far, handled or not, stay in the range this run writes.
  m_total = run->linksTaken;
  m_progress = run->linksTaken - int(run->links.size());
  if (run->links.isEmpty()) return;
  qCInfo(lcCollection) << m_catalog << ": loading the" << run->links.size() << "links an earlier run left";
  QList<Article> articles;
  for (const RunJournal::Link& link : run->links)
    articles.append({link.seq, link.site, link.url, link.title});
  m_resuming = true;
  m_site = settingsOf(articles.first().site);
  startArticles(articles);
}

void TNewsCollection::finishClosing(qint64 first, qint64 last) {
  // The range of an earlier run was being written when it ended. It is written unless the
  // file has it or a transfer has already taken it (its rows are marked), so it is never
  // written twice nor lost.
  PendingRanges ranges(m_install.datacon(Association::kPendingRangesFile));
  const QString key = QString::number(first) + u'-' + QString::number(last);
  if (last >= first && !ranges.keys(m_catalog).contains(key) && !m_journal->anyTransferred(m_catalog, first, last)) {
    if (!ranges.append(m_catalog, first, last)) {
      qCWarning(lcCollection) << "pending range not written:" << ranges.lastError();
      return;
    }
  }
  m_journal->endClosing(m_catalog);
}

void TNewsCollection::storeLost() {
  if (m_storeLost) return;
  m_storeLost = true;
  const QString store = m_store ? m_store->connection().displayName() : QString();
  const QString error = m_store ? m_store->lastError() : QString();
  qCInfo(lcCollection).noquote() << m_catalog + u": the store cannot be reached, the run stops:"_s << error;
  // Nothing more is taken: what the run took is in the store's journal, and the next run of
  // the catalog goes on from there.
  detach();
  m_done = true;
  Q_EMIT storeUnreachable(store, error);
}

TNewsCollection::Range TNewsCollection::WriteRange() {
  Range range;
  range.first = m_firstNewId;
  // The journal on the server keeps the range open; the next run writes it whole.
  if (m_storeLost || m_heldElsewhere) return range;
  const int left = int(m_articles.size()) - m_articleIndex;
  range.last = left > 0 ? m_firstNewId + m_storedInRange - 1 : m_firstNewId + m_total - 1;
  const bool journal = m_journal && m_journal->isOpen();
  if (journal && !m_journal->beginClosing(m_catalog, range.last))
    qCWarning(lcCollection) << "the run's journal is not written:" << m_journal->lastError();
  if (range.last >= range.first) {
    PendingRanges ranges(m_install.datacon(Association::kPendingRangesFile));
    range.written = ranges.append(m_catalog, range.first, range.last);
    if (!range.written) {
      qCWarning(lcCollection) << "pending range not written:" << ranges.lastError();
      // The journal keeps the range as being written; the next run writes it.
      return range;
    }
  }
  if (journal) m_journal->endClosing(m_catalog);
  return range;
}

const SiteSettings& TNewsCollection::settingsOf(const QString& site) {
  if (!m_resuming && m_siteIndex < m_sites.size() && m_sites.at(m_siteIndex) == site) return m_site;
  auto it = m_siteSettings.find(site);
  if (it == m_siteSettings.end())
    it = m_siteSettings.insert(site, SiteRules::readSite(*m_siteFile, *m_scriptFile, site, QDate::currentDate(),
                                                         QLocale::system(), m_install.dir()));
  return *it;
}

void TNewsCollection::applyBrowserSettings() {
  const AcceptInsertSettings accept(m_install);
  m_parallel = accept.parallel();
  m_pictureTimeoutMs = accept.pageTimeoutSeconds() * 1000;
  if (m_web) m_web->setMaxConnections(m_parallel);
  if (!m_browser) return;
  m_browser->setSettleMs(accept.settleMs());
  m_browser->setTimeoutMs(m_pictureTimeoutMs);
}

void TNewsCollection::LoadSite(const QString& site) {
  m_site =
      SiteRules::readSite(*m_siteFile, *m_scriptFile, site, QDate::currentDate(), QLocale::system(), m_install.dir());
  // A site whose selectors cannot be read is skipped with the reason, never collected as a
  // site that has nothing new.
  const QStringList errors = PageRules::selectorErrors(m_site);
  if (!errors.isEmpty()) {
    const QString message = errors.join(u"; "_s);
    qCWarning(lcCollection).noquote() << m_catalog << "/" << site << "skipped:" << message;
    Q_EMIT siteSkipped(site, message);
    NextSite();
    return;
  }
  useRenderer(m_site);
  navigate(Handler::ListPage, m_site.url);
}

void TNewsCollection::useRenderer(const SiteSettings& site) {
  // Rendered pages load their pictures only when the run copies pictures.
  if (m_browser) m_browser->setRenderScripts(site.RenderScripts == 1, m_download.enabled());
}

void TNewsCollection::NextSite() {
  ++m_siteIndex;
  if (m_siteIndex < m_sites.size())
    LoadSite(m_sites.at(m_siteIndex));
  else
    m_done = true;
}

void TNewsCollection::navigate(Handler handler, const QString& url) {
  if (m_detached || !m_browser) return;
  m_handler = handler;
  m_browser->Navigate(url);
}

void TNewsCollection::onDocumentComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url) {
  if (m_detached) return;
  switch (m_handler) {
  case Handler::ListPage:
    OnListPageComplete(document, url);
    break;
  case Handler::ArticlePage:
    OnArticlePageComplete(document, url);
    break;
  case Handler::None:
    break;
  }
}

void TNewsCollection::OnListPageComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url) {
  // The first completed document after the request is the page itself: our browser hands
  // over only top-level documents. Later events belong to no request of ours.
  m_handler = Handler::None;
  m_siteLinkCount = 0;
  const QString section = m_site.address;
  const QString last = m_historyFile->readString(section, u"Last"_s);
  QList<std::pair<QString, QString>> taken;

  if (!document || document->isEmpty()) {
    m_failedSites << url;
    Q_EMIT siteFailed(url);
  }
  if (document) {
    for (const PageRules::JudgedLink& link :
         PageRules::judgeLinks(PageRules::listLinks(*document, m_site), m_site, last))
      if (link.verdict == PageRules::LinkVerdict::Taken) taken.append({link.url, link.text});
  }

  m_siteLinkCount = int(taken.size());
  if (m_siteLinkCount == 0) {
    NextSite();
    return;
  }
  const QString site = m_sites.value(m_siteIndex);
  const QString newest = PageRules::historyValue(taken.first().second);
  // The links are in the journal before the history says they were taken, so a run that
  // ends between the two loses none of them.
  QList<qint64> seqs;
  if (m_journal->isOpen()) {
    seqs = m_journal->takeLinks(m_catalog, site, {section, newest}, taken);
    if (seqs.isEmpty()) {
      // The history is not moved past links the store could not keep.
      if (!m_store->reachable()) {
        storeLost();
        return;
      }
      qCWarning(lcCollection) << "links not written to the run's journal:" << m_journal->lastError();
    }
  }
  if (!m_historyFile->writeString(section, u"Last"_s, newest))
    qCWarning(lcCollection) << "history not written:" << m_historyFile->lastError();
  m_total += m_siteLinkCount;
  QList<Article> articles;
  for (int i = 0; i < taken.size(); ++i)
    articles.append({seqs.value(i, 0), site, taken.at(i).first, taken.at(i).second});
  startArticles(articles);
}

void TNewsCollection::startArticles(QList<Article> articles) {
  m_articles = std::move(articles);
  m_articleIndex = 0;
  m_nextRequest = 0;
  m_loading.clear();
  m_loaded.clear();
  m_handler = Handler::ArticlePage;
  requestArticles();
}

void TNewsCollection::requestArticles() {
  if (m_detached || !m_browser) return;
  // At most m_parallel pages at a time; the links of a list page are one site's, so that
  // is also the most one host gets.
  while (m_loading.size() < m_parallel && m_nextRequest < m_articles.size()) {
    useRenderer(settingsOf(m_articles.at(m_nextRequest).site));
    const quint64 ticket = m_browser->Load(m_articles.at(m_nextRequest).url);
    m_loading.insert(ticket, m_nextRequest++);
  }
}

void TNewsCollection::onPageLoaded(quint64 ticket, const std::shared_ptr<const HtmlDocument>& document) {
  if (m_detached) return;
  const auto it = m_loading.constFind(ticket);
  if (it == m_loading.constEnd()) return;
  const int index = *it;
  m_loading.erase(it);
  m_loaded.insert(index, document);
  handleReadyArticles();
}

void TNewsCollection::OnArticlePageComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url) {
  // The page of the article whose turn it is, when it came through Navigate.
  if (m_articleIndex >= m_articles.size() || url != m_articles.at(m_articleIndex).url) return;
  m_loaded.insert(m_articleIndex, document);
  handleReadyArticles();
}

void TNewsCollection::handleReadyArticles() {
  // Pages arrive in any order; articles are stored in the order of the list, so their
  // ids, the range and the journal are those of a one-by-one run.
  while (!m_detached && m_loaded.contains(m_articleIndex)) {
    const std::shared_ptr<const HtmlDocument> document = m_loaded.take(m_articleIndex);
    handleArticle(m_articles.at(m_articleIndex), document);
    ++m_articleIndex;
    ++m_progress;
  }
  if (m_detached) return;
  if (m_articleIndex >= m_articles.size())
    articlesDone();
  else
    requestArticles();
}

void TNewsCollection::articlesDone() {
  m_handler = Handler::None;
  m_articles.clear();
  m_articleIndex = 0;
  m_nextRequest = 0;
  if (m_resuming) {
    m_resuming = false;
    if (!m_sites.isEmpty())
      LoadSite(m_sites.first());
    else
      m_done = true;
    return;
  }
  NextSite();
}

void TNewsCollection::handleArticle(const Article& article, const std::shared_ptr<const HtmlDocument>& document) {
  const SiteSettings site = settingsOf(article.site);
  if (m_resuming) m_site = site;
  const PageRules::Selection selection = PageRules::selectText(document.get(), site);
  m_pageText = selection.text;
  if (selection.failed) Q_EMIT pageReadFailed(article.url);
  // The journal and the history keep the link text; the stored title may come from the page.
  const QString title = PageRules::articleTitle(document.get(), site, article.title);
  m_content.clear();
  m_imageEntries.clear();
  QList<RunJournal::Picture> pictures;
  if (!m_pageText.isEmpty()) {
    m_content = CutContent(m_pageText, site.beginText, site.endText, title);
    m_imageEntries = PageRules::acceptedPictures(*document, selection, site.accordantImage, article.url);
    m_downloadList << m_imageEntries;
    if (m_download.enabled()) {
      for (const QString& src : std::as_const(m_imageEntries)) {
        const QString name = PictureNames::fileName(src);
        if (!name.isEmpty()) pictures.append({0, src, m_download.downloadDir + u'/' + name});
      }
    }
  }
  m_imageEntries << QString() << QString() << QString();

  std::optional<StoredItem> item;
  if (PageRules::keepsArticle(m_pageText, m_content, site)) {
    item.emplace();
    item->table = site.InsertTable;
    item->bigtype = site.InsertTable;
    item->type = site.atype;
    item->title = title;
    item->content = m_content;
    PictureNames::assign(*item, {m_imageEntries.at(0), m_imageEntries.at(1), m_imageEntries.at(2)},
                         m_download.downloadDir, m_download.uploadPrefix);
  }
  if (!m_store) return;
  bool journalFailed = false;
  const bool stored =
      m_journal->isOpen() && article.seq > 0
          ? m_journal->articleHandled(m_catalog, article.seq, item ? &*item : nullptr, pictures, &journalFailed)
          : item && m_store->InsertItem(*item);
  if ((journalFailed || (item && !stored)) && !m_store->reachable()) {
    storeLost();
    return;
  }
  if (journalFailed) qCWarning(lcCollection) << "the run's journal is not written:" << m_journal->lastError();
  // A row refused after it took its id leaves none unused between the run's rows.
  if (item && !stored) m_store->continueIdsAt(m_catalog, m_firstNewId + m_storedInRange);
  if (stored) {
    ++m_itemsStored;
    ++m_storedInRange;
  }
  // The pictures are fetched while the next pages load, each written under its name; the
  // journal holds the ones still to fetch should the run end first.
  if (!journalFailed && m_journal->isOpen() && article.seq > 0 && !pictures.isEmpty() && earlyPictures())
    for (const RunJournal::Picture& p : std::as_const(pictures))
      if (p.seq > 0) queuePicture(p.address, p.file, p.seq);
}

bool TNewsCollection::earlyPictures() {
  if (!m_earlyPictures) m_earlyPictures = m_download.enabled() && QDir().mkpath(m_download.downloadDir);
  return *m_earlyPictures;
}

TNewsCollection::PageText TNewsCollection::ReadPageText(const HtmlDocument* document, const SiteSettings& site) {
  const PageRules::Selection selection = PageRules::selectText(document, site);
  return {selection.text, selection.failed};
}

QString TNewsCollection::CutContent(const QString& pageText, const QString& beginText, const QString& endText,
                                    const QString& title) {
  return PageRules::cutContent(pageText, beginText, endText, title).html;
}

void TNewsCollection::FinishCatalog(std::function<void()> done, bool fetchPictures) {
  m_finished = std::move(done);
  m_finishingPictures = true;
  if (!fetchPictures) {
    // The pictures not yet written stay in the journal for the next run of the catalog.
    m_abandoning = true;
    m_toFetch.clear();
    m_pictureFiles.clear();
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_pictureReplies))
      if (reply) reply->abort();
    m_pictureReplies.clear();
    for (const quint64 ticket : std::as_const(m_pictureFetches))
      m_web->cancel(ticket);
    m_pictureFetches.clear();
    m_inFlight = 0;
    QTimer::singleShot(0, this, &TNewsCollection::finishPictures);
    return;
  }
  flushHandledPictures();
  QList<RunJournal::Picture> pictures;
  if (m_journal && m_journal->isOpen()) pictures = m_journal->pictures(m_catalog);
  // Those already on their way are not asked for again.
  QSet<qint64> queued;
  for (const PictureFiles& files : std::as_const(m_pictureFiles))
    for (const qint64 seq : files.seqs)
      queued.insert(seq);
  pictures.removeIf([&](const RunJournal::Picture& p) { return queued.contains(p.seq); });
  if (!pictures.isEmpty() || (!m_downloadList.isEmpty() && m_download.enabled())) {
    QStringList directories;
    if (!m_downloadList.isEmpty() && m_download.enabled()) directories << m_download.downloadDir;
    for (const RunJournal::Picture& p : std::as_const(pictures)) {
      const QString dir = QFileInfo(p.file).path();
      if (!directories.contains(dir)) directories << dir;
    }
    QStringList failed;
    for (const QString& dir : std::as_const(directories))
      if (!QDir().mkpath(dir)) failed << dir;
    for (const QString& dir : std::as_const(failed))
      Q_EMIT downloadDirectoryFailed(dir);
    // Two addresses with the same file name: the one taken later is the copy that stays.
    QHash<QString, int> latest; // file -> position of its latest picture
    for (int i = 0; i < pictures.size(); ++i)
      latest[pictures.at(i).file] = i;
    for (int i = 0; i < pictures.size(); ++i) {
      const RunJournal::Picture& p = pictures.at(i);
      if (failed.contains(QFileInfo(p.file).path())) continue; // left for a run that can write there
      if (latest.value(p.file) != i) {
        pictureHandled({}, p.seq);
        continue;
      }
      queuePicture(p.address, p.file, p.seq);
    }
  }
  if (m_inFlight == 0 && m_toFetch.isEmpty()) {
    QTimer::singleShot(0, this, &TNewsCollection::finishPictures);
    return;
  }
  fetchNextPictures();
}
