#include "agent/collection/newscollection.h"
#include "agent/collection/collectionlog.h"

#include "agent/collection/picturenames.h"
#include "platform/hiddenbrowser.h"
#include "shared/acceptinsertsettings.h"
#include "shared/generalsettings.h"
#include "shared/profilefile.h"
#include "store/collectionstore.h"

#include <QDate>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pictures fetched at the same time at the end of a run.
constexpr int kPicturesInFlight = 4;

// Removes leading and trailing characters of code below 33 (blanks, tabs, line breaks).
QString trimControls(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s.at(begin).unicode() < 33)
    ++begin;
  while (end > begin && s.at(end - 1).unicode() < 33)
    --end;
  return s.mid(begin, end - begin);
}

// 1-based position of the first occurrence of needle; 0 when needle is "" or absent.
qsizetype position(const QString& haystack, const QString& needle) {
  if (needle.isEmpty()) return 0;
  return haystack.indexOf(needle) + 1;
}

// The history file keeps a value on one line, a line break becoming a blank; a link text is
// compared with the history in that same form.
QString asStoredInHistory(QString text) {
  return text.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
}

bool isLocalFile(const QString& address) {
  return address.startsWith(u"file:"_s, Qt::CaseInsensitive);
}

} // namespace

bool TNewsCollection::mayLoadFrom(const QString& address, const QString& pageAddress) {
  // A web page never gets a file of this machine read, stored or copied: local addresses
  // are followed only from a page that is itself a local file (a site on disk).
  return !isLocalFile(address) || isLocalFile(pageAddress);
}

TNewsCollection::TNewsCollection(InstallPaths install, HiddenBrowser* browser, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_browser(browser) {
  if (m_browser) {
    // Queued: an event that comes while a handler is busy is handled after it, and an
    // event still on its way when the run is released never reaches it.
    m_connection = connect(m_browser, &HiddenBrowser::DocumentComplete, this, &TNewsCollection::onDocumentComplete,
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
  m_store = std::make_unique<CollectionStore>(m_install.store());
  if (!m_store->isOpen()) qCWarning(lcCollection) << "the store is not open:" << m_store->lastError();
  applyBrowserSettings();

  // Taken before any page is read: the rows of this run follow it one by one.
  const int firstNewId = m_store->GetNextId(catalog);

  m_download = SiteRules::chooseDownload(GeneralSettings(m_install), catalog, m_install.binDir(), QDate::currentDate());

  m_sites = SiteRules::catalogSites(*m_siteFile, catalog);
  if (!m_sites.isEmpty()) LoadSite(m_sites.first());
  return firstNewId;
}

void TNewsCollection::applyBrowserSettings() {
  if (!m_browser) return;
  const AcceptInsertSettings accept(m_install);
  m_browser->setSettleMs(accept.settleMs());
  m_pictureTimeoutMs = accept.pageTimeoutSeconds() * 1000;
  m_browser->setTimeoutMs(m_pictureTimeoutMs);
}

void TNewsCollection::LoadSite(const QString& site) {
  m_site = SiteRules::readSite(*m_siteFile, *m_scriptFile, site, QDate::currentDate());
  navigate(Handler::ListPage, m_site.url);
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

void TNewsCollection::OnListPageComplete(const std::shared_ptr<const HtmlDocument>& document, const QString&) {
  // The first completed document after the request is the page itself: our browser hands
  // over only top-level documents. Later events belong to no request of ours.
  m_handler = Handler::None;
  m_siteLinkCount = 0;
  const QString section = m_site.url;
  const QString last = m_historyFile->readString(section, u"Last"_s);
  m_articleUrls.clear();
  m_articleTitles.clear();

  if (!m_site.accordantText.isEmpty() && document) {
    const QList<HtmlLink> links = document->links();
    for (const HtmlLink& link : links) {
      if (!link.address.contains(m_site.accordantText) || !mayLoadFrom(link.address, m_site.url)) continue;
      if (!m_site.Keywords.isEmpty() && !link.innerText.contains(m_site.Keywords)) continue;
      // The list is newest first: the link taken first last time marks where the new ones end.
      if (!last.isEmpty() && asStoredInHistory(link.innerText).contains(last)) break;
      if (link.innerText.isEmpty()) break;
      m_articleTitles << link.innerText;
      m_articleUrls << link.address;
    }
  }

  m_siteLinkCount = int(m_articleUrls.size());
  if (m_siteLinkCount > 0) {
    if (!m_historyFile->writeString(section, u"Last"_s, trimControls(m_articleTitles.first())))
      qCWarning(lcCollection) << "history not written:" << m_historyFile->lastError();
    m_total += m_siteLinkCount;
    m_articleIndex = 0;
    navigate(Handler::ArticlePage, m_articleUrls.first());
  } else {
    NextSite();
  }
}

void TNewsCollection::OnArticlePageComplete(const std::shared_ptr<const HtmlDocument>& document, const QString& url) {
  // The browser reports the address that was asked for, also after a redirect, so the
  // event of the article being loaded always matches.
  if (m_articleIndex >= m_siteLinkCount || url != m_articleUrls.at(m_articleIndex)) return;
  const QString title = m_articleTitles.at(m_articleIndex);

  const PageText page = ReadPageText(document.get(), m_site);
  m_pageText = page.text;
  if (page.failed) Q_EMIT pageReadFailed(url);
  m_content.clear();
  m_imageEntries.clear();
  if (!m_pageText.isEmpty()) {
    m_content = CutContent(m_pageText, m_site.beginText, m_site.endText, title);
    for (const QString& src : CollectImages(*document, m_site.accordantImage))
      if (mayLoadFrom(src, url)) m_imageEntries << src;
    m_downloadList << m_imageEntries;
  }
  m_imageEntries << QString() << QString() << QString();

  // The content is HTML, so the keyword is looked for as it stands there. Nothing is stored
  // unless both the page text and the content are non-empty.
  if ((m_site.KeywordsText.isEmpty() || m_content.contains(m_site.KeywordsText.toHtmlEscaped())) &&
      !m_pageText.isEmpty() && !m_content.isEmpty()) {
    StoredItem item;
    item.table = m_site.InsertTable;
    item.bigtype = m_site.InsertTable;
    item.type = m_site.atype;
    item.title = title;
    item.content = m_content;
    PictureNames::assign(item, {m_imageEntries.at(0), m_imageEntries.at(1), m_imageEntries.at(2)},
                         m_download.downloadDir, m_download.uploadPrefix);
    if (m_store && m_store->InsertItem(item)) ++m_itemsStored;
  }

  ++m_articleIndex;
  m_progress = m_total - m_siteLinkCount + m_articleIndex;
  if (m_articleIndex >= m_siteLinkCount)
    NextSite();
  else
    navigate(Handler::ArticlePage, m_articleUrls.at(m_articleIndex));
}

TNewsCollection::PageText TNewsCollection::ReadPageText(const HtmlDocument* document, const SiteSettings& site) {
  PageText result;
  if (!document || document->isEmpty()) {
    result.failed = true;
    return result;
  }
  HtmlElement element;
  if (site.CurTable_page == -1) {
    element = document->body();
  } else {
    const QList<HtmlElement> tables = document->tables();
    if (site.CurTableRow == -1 || site.CurTableCell == -1) {
      if (site.CurTable_page >= 0 && site.CurTable_page < tables.size()) element = tables.at(site.CurTable_page);
    } else {
      // A table or row beyond the page's is a page of another layout: nothing to read,
      // and nothing to tell the user.
      if (site.CurTable_page > tables.size() - 1) return result;
      if (site.CurTable_page >= 0) {
        const QList<HtmlElement> rows = tables.at(site.CurTable_page).rows();
        if (site.CurTableRow > rows.size() - 1) return result;
        if (site.CurTableRow >= 0) {
          const QList<HtmlElement> cells = rows.at(site.CurTableRow).cells();
          if (site.CurTableCell >= 0 && site.CurTableCell < cells.size()) element = cells.at(site.CurTableCell);
        }
      }
    }
  }
  if (element.isNull()) {
    result.failed = true;
    return result;
  }
  result.text = element.innerText();
  return result;
}

QString TNewsCollection::CutContent(const QString& pageText, const QString& beginText, const QString& endText,
                                    const QString& title) {
  const QString begin = beginText == u"{title}" ? title : beginText;
  const qsizetype p1 = position(pageText, begin);
  const qsizetype p2 = position(pageText, endText);
  const qsizetype length = begin.size();
  QString cut;
  if (p2 <= p1) {
    cut = pageText;
  } else {
    qsizetype start = p1 + length;
    const qsizetype count = p2 - p1 - length;
    if (start < 1) start = 1;
    if (count >= 1) cut = pageText.mid(start - 1, count);
  }
  // The cut is text: whatever looks like markup on the page stays text in the reader.
  QString html = trimControls(cut).toHtmlEscaped();
  html.replace(u"\r\n"_s, u"<br>&nbsp;&nbsp;&nbsp;&nbsp;"_s);
  return u"&nbsp;&nbsp;&nbsp;&nbsp;"_s + html;
}

QStringList TNewsCollection::CollectImages(const HtmlDocument& document, const QString& accordantImage) {
  QStringList accepted;
  if (accordantImage.isEmpty()) return accepted;
  for (const QString& src : document.images())
    if (src.contains(accordantImage)) accepted << src;
  return accepted;
}

void TNewsCollection::FinishCatalog(std::function<void()> done) {
  m_finished = std::move(done);
  m_toFetch.clear();
  m_fetched.clear();
  m_lastUse.clear();
  m_writtenRank.clear();
  m_picturesCopied = 0;
  if (!m_downloadList.isEmpty() && m_download.enabled()) {
    if (QDir().mkpath(m_download.downloadDir)) {
      for (int i = 0; i < m_downloadList.size(); ++i) {
        const QString& address = m_downloadList.at(i);
        if (!m_lastUse.contains(address)) m_toFetch << address;
        m_lastUse[address] = i;
      }
    } else {
      Q_EMIT downloadDirectoryFailed(m_download.downloadDir);
    }
  }
  if (m_toFetch.isEmpty()) {
    QTimer::singleShot(0, this, &TNewsCollection::finishPictures);
    return;
  }
  if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
  m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  fetchNextPictures();
}

void TNewsCollection::fetchNextPictures() {
  while (m_inFlight < kPicturesInFlight && !m_toFetch.isEmpty()) {
    const QString address = m_toFetch.takeFirst();
    QNetworkRequest request{QUrl(address)};
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(m_pictureTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    reply->setProperty("vornAddress", address);
    ++m_inFlight;
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 expected) {
      if (received > m_pictureMaxBytes || expected > m_pictureMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pictureFetched(reply); });
  }
}

void TNewsCollection::pictureFetched(QNetworkReply* reply) {
  reply->deleteLater();
  --m_inFlight;
  const QString address = reply->property("vornAddress").toString();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
    m_fetched.insert(address, reply->readAll());
    CopyCachedImage(address, m_download.downloadDir);
    m_fetched.remove(address);
  } else {
    qCDebug(lcCollection) << "picture not fetched:" << address << reply->errorString();
  }
  if (m_inFlight == 0 && m_toFetch.isEmpty())
    finishPictures();
  else
    fetchNextPictures();
}

bool TNewsCollection::CopyCachedImage(const QString& address, const QString& directory) {
  const auto it = m_fetched.constFind(address);
  if (it == m_fetched.constEnd()) return false;
  const QString name = PictureNames::fileName(address);
  if (name.isEmpty()) return false;
  // Two addresses with the same file name: the one later in the run's list is the copy
  // that stays, whichever arrives first.
  const int rank = m_lastUse.value(address, 0);
  const auto written = m_writtenRank.constFind(name);
  if (written != m_writtenRank.constEnd() && *written > rank) return false;
  QSaveFile file(directory + u'/' + name);
  if (!file.open(QIODevice::WriteOnly) || file.write(*it) != it->size() || !file.commit()) {
    qCWarning(lcCollection) << "picture not copied:" << file.fileName() << file.errorString();
    return false;
  }
  m_writtenRank[name] = rank;
  ++m_picturesCopied;
  return true;
}

void TNewsCollection::finishPictures() {
  m_store.reset();
  m_siteFile.reset();
  m_scriptFile.reset();
  m_historyFile.reset();
  if (m_network) m_network->clearAccessCache();
  if (auto done = std::exchange(m_finished, nullptr)) done();
}
