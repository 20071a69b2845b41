#include "agent/collection/sitetrial.h"

#include "platform/hiddenbrowser.h"
#include "shared/acceptinsertsettings.h"
#include "shared/profilefile.h"

#include <QDate>
#include <QJsonArray>
#include <QSet>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The words a person reads for the clue that chose a page's charset.
QString charsetReason(const QString& source) {
  if (source == u"header") return u"http header"_s;
  if (source == u"bom") return u"byte-order mark"_s;
  if (source == u"meta") return u"meta charset"_s;
  if (source == u"detected") return u"detected from the bytes"_s;
  if (source == u"redetected") return u"the declared charset did not fit the bytes; detected from them"_s;
  if (source == u"default") return u"no clue: the default"_s;
  if (source == u"rendered") return u"decoded by the renderer"_s;
  return source;
}

QString quoted(const QString& s) {
  return u"\""_s + s + u"\""_s;
}

// Why a site whose list page gave no link would yield nothing, from the verdicts.
QString noLinkReason(const SiteTrialResult& r) {
  if (r.settings.accordantText.isEmpty()) return u"accordantText is empty, so no link is taken"_s;
  if (r.links.isEmpty()) return u"the list page has no links"_s;
  for (const PageRules::JudgedLink& link : r.links) {
    switch (link.verdict) {
    case PageRules::LinkVerdict::History:
      return u"nothing new: the history stops the scan at the first matching link (%1)"_s.arg(quoted(r.history));
    case PageRules::LinkVerdict::EmptyText:
      return u"the first matching link (%1) has no text, and the scan stops there"_s.arg(link.url);
    default:
      break;
    }
  }
  bool keywords = false;
  bool local = false;
  for (const PageRules::JudgedLink& link : r.links) {
    keywords |= link.verdict == PageRules::LinkVerdict::Keywords;
    local |= link.verdict == PageRules::LinkVerdict::LocalFile;
  }
  if (keywords)
    return u"no link whose address contains accordantText has Keywords (%1) in its text"_s.arg(
        quoted(r.settings.Keywords));
  if (local) return u"the only links whose address contains accordantText are files of this machine"_s;
  return u"no link address contains accordantText (%1)"_s.arg(quoted(r.settings.accordantText));
}

// Why an article would not be stored.
QString notKeptReason(const ArticleTrial& a) {
  if (!a.loadError.isEmpty()) return u"the page could not be loaded (%1)"_s.arg(a.loadError);
  if (!a.selection.found) return a.selection.message;
  if (a.selection.text.isEmpty()) return u"the selected element has no text"_s;
  if (a.keywordsText == ArticleTrial::KeywordsText::Refused) return u"the content lacks KeywordsText"_s;
  return u"the content is empty"_s;
}

} // namespace

QString keywordsTextName(ArticleTrial::KeywordsText verdict) {
  switch (verdict) {
  case ArticleTrial::KeywordsText::None:
    return u"none"_s;
  case ArticleTrial::KeywordsText::Passed:
    return u"passed"_s;
  case ArticleTrial::KeywordsText::Refused:
    return u"refused"_s;
  }
  return {};
}

ArticleTrial tryArticle(const HtmlDocument& page, const SiteSettings& site, const QString& linkText) {
  ArticleTrial a;
  a.url = page.url();
  a.linkText = linkText;
  a.title = PageRules::articleTitle(&page, site, linkText, &a.warnings);
  const QString& title = a.title;
  if (page.isEmpty()) a.loadError = page.failure().isEmpty() ? u"no document"_s : page.failure();
  a.charset = page.encoding().toLower();
  a.charsetReason = charsetReason(page.charsetSource());
  a.selection = PageRules::selectText(&page, site);
  a.warnings << a.selection.warnings;
  if (a.selection.failed && page.isEmpty() == false)
    a.warnings << u"a run shows the read failure message for this page"_s;
  if (!a.selection.text.isEmpty()) {
    const PageRules::Cut cut = PageRules::cutContent(a.selection.text, site.beginText, site.endText, title);
    a.content = cut.text;
    a.contentHtml = cut.html;
    a.beginFound = cut.beginFound;
    a.endFound = cut.endFound;
    const QString begin = site.beginText == u"{title}" ? title : site.beginText;
    if (!begin.isEmpty() && !cut.beginFound) a.warnings << u"beginText %1 is not in the page text"_s.arg(quoted(begin));
    if (!site.endText.isEmpty() && !cut.endFound)
      a.warnings << u"endText %1 is not in the page text"_s.arg(quoted(site.endText));
    if (cut.wholeText && cut.beginFound && cut.endFound)
      a.warnings << u"endText comes before beginText: the content is the whole page text"_s;
    else if (cut.wholeText && (!begin.isEmpty() || !site.endText.isEmpty()))
      a.warnings << u"the markers cut nothing: the content is the whole page text"_s;
    if (cut.text.isEmpty()) a.warnings << u"the cut is empty"_s;
    const QStringList pictures = PageRules::acceptedPictures(page, a.selection, site.accordantImage, page.url());
    a.picturesTaken = int(pictures.size());
    a.pictures = pictures.mid(0, 3);
  }
  if (!site.KeywordsText.isEmpty())
    a.keywordsText = PageRules::keywordsTextPasses(a.contentHtml, site.KeywordsText) && !a.contentHtml.isEmpty()
                         ? ArticleTrial::KeywordsText::Passed
                         : ArticleTrial::KeywordsText::Refused;
  a.kept = PageRules::keepsArticle(a.selection.text, a.contentHtml, site);
  return a;
}

QList<std::pair<QString, QString>> settingsValues(const SiteSettings& site) {
  const QString n = u"%1"_s;
  QList<std::pair<QString, QString>> values{
      {u"url"_s, site.url},
      {u"accordantText"_s, site.accordantText},
      {u"accordantImage"_s, site.accordantImage},
      {u"Keywords"_s, site.Keywords},
      {u"KeywordsText"_s, site.KeywordsText},
      {u"CurTable_page"_s, n.arg(site.CurTable_page)},
      {u"CurTableRow"_s, n.arg(site.CurTableRow)},
      {u"CurTableCell"_s, n.arg(site.CurTableCell)},
      {u"beginText"_s, site.beginText},
      {u"endText"_s, site.endText},
      {u"InsertTable"_s, site.InsertTable},
      {u"atype"_s, site.atype},
      {u"CurTable_list"_s, n.arg(site.CurTable_list)},
      {u"CurCol_list"_s, n.arg(site.CurCol_list)},
      {u"Threadnum"_s, n.arg(site.Threadnum)},
  };
  for (const auto& [key, value] : {std::pair{u"ContentSelector"_s, site.ContentSelector},
                                   {u"RemoveSelector"_s, site.RemoveSelector},
                                   {u"TitleSelector"_s, site.TitleSelector},
                                   {u"LinkSelector"_s, site.LinkSelector}})
    if (!value.isEmpty()) values.append({key, value});
  if (site.ContentAuto != 0) values.append({u"ContentAuto"_s, n.arg(site.ContentAuto)});
  if (site.RenderScripts != 0) values.append({u"RenderScripts"_s, n.arg(site.RenderScripts)});
  return values;
}

bool CatalogTrial::yields() const {
  if (sites.isEmpty()) return false;
  for (const SiteTrialResult& s : sites)
    if (!s.yields) return false;
  return true;
}

QJsonObject toJson(const ArticleTrial& a) {
  QJsonObject selection{
      {u"kind"_s, PageRules::selectionKindName(a.selection.kind)},
      {u"table"_s, a.selection.table},
      {u"row"_s, a.selection.row},
      {u"cell"_s, a.selection.cell},
      {u"found"_s, a.selection.found},
      {u"message"_s, a.selection.message},
      {u"matched"_s, a.selection.matched},
      {u"how"_s, a.selection.how},
      {u"detection"_s, a.selection.detection},
  };
  return {
      {u"url"_s, a.url},
      {u"title"_s, a.title},
      {u"linkText"_s, a.linkText},
      {u"rule"_s, PageRules::bodyRuleName(a.selection.kind)},
      {u"loadError"_s, a.loadError},
      {u"selection"_s, selection},
      {u"beginFound"_s, a.beginFound},
      {u"endFound"_s, a.endFound},
      {u"content"_s, a.content},
      {u"contentHtml"_s, a.contentHtml},
      {u"keywordsText"_s, keywordsTextName(a.keywordsText)},
      {u"kept"_s, a.kept},
      {u"pictures"_s, QJsonArray::fromStringList(a.pictures)},
      {u"picturesTaken"_s, a.picturesTaken},
      {u"charset"_s, a.charset},
      {u"charsetReason"_s, a.charsetReason},
      {u"warnings"_s, QJsonArray::fromStringList(a.warnings)},
  };
}

QJsonObject toJson(const SiteTrialResult& s) {
  QJsonObject settings;
  for (const auto& [key, value] : settingsValues(s.settings))
    settings.insert(key, value);
  QJsonArray links;
  for (const PageRules::JudgedLink& link : s.links)
    links.append(QJsonObject{
        {u"url"_s, link.url}, {u"text"_s, link.text}, {u"verdict"_s, PageRules::verdictName(link.verdict)}});
  QJsonArray articles;
  for (const ArticleTrial& a : s.articles)
    articles.append(toJson(a));
  return {
      {u"site"_s, s.site},
      {u"settings"_s, settings},
      {u"listUrl"_s, s.listUrl},
      {u"listError"_s, s.listError},
      {u"history"_s, s.history},
      {u"charset"_s, s.charset},
      {u"charsetReason"_s, s.charsetReason},
      {u"links"_s, links},
      {u"linksTaken"_s, s.linksTaken},
      {u"articles"_s, articles},
      {u"yields"_s, s.yields},
      {u"reason"_s, s.reason},
      {u"warnings"_s, QJsonArray::fromStringList(s.warnings)},
      {u"selectorErrors"_s, QJsonArray::fromStringList(s.selectorErrors)},
      {u"rendered"_s, s.rendered},
  };
}

int scriptCount(const HtmlDocument& page) {
  return int(page.sourceUtf8().toLower().count("<script"));
}

RenderComparison compareRendered(const SiteTrialResult& served, const SiteTrialResult& rendered) {
  RenderComparison c;
  QSet<QString> servedLinks;
  for (const PageRules::JudgedLink& link : served.links)
    if (link.verdict == PageRules::LinkVerdict::Taken) servedLinks.insert(link.url);
  for (const PageRules::JudgedLink& link : rendered.links)
    if (link.verdict == PageRules::LinkVerdict::Taken && !servedLinks.contains(link.url))
      c.linksOnlyRendered << link.url;
  QHash<QString, const ArticleTrial*> servedArticles;
  for (const ArticleTrial& a : served.articles)
    servedArticles.insert(a.url, &a);
  for (const ArticleTrial& a : rendered.articles) {
    const ArticleTrial* before = servedArticles.value(a.url);
    const bool bodyBefore = before && before->selection.found && !before->content.trimmed().isEmpty();
    if (a.selection.found && !a.content.trimmed().isEmpty() && !bodyBefore) c.bodiesOnlyRendered << a.url;
    if (a.kept && !(before && before->kept)) c.keptOnlyRendered << a.url;
  }
  return c;
}

QJsonObject toJson(const RenderComparison& c) {
  return {
      {u"linksOnlyRendered"_s, QJsonArray::fromStringList(c.linksOnlyRendered)},
      {u"bodiesOnlyRendered"_s, QJsonArray::fromStringList(c.bodiesOnlyRendered)},
      {u"keptOnlyRendered"_s, QJsonArray::fromStringList(c.keptOnlyRendered)},
      {u"scriptsMatter"_s, c.scriptsMatter()},
  };
}

QJsonObject toJson(const CatalogTrial& trial) {
  QJsonArray sites;
  for (const SiteTrialResult& s : trial.sites)
    sites.append(toJson(s));
  return {{u"catalog"_s, trial.catalog}, {u"sites"_s, sites}, {u"yields"_s, trial.yields()}};
}

SiteTrial::SiteTrial(InstallPaths install, HiddenBrowser* browser, QObject* parent)
    : QObject(parent), m_install(std::move(install)), m_browser(browser) {
  if (!m_browser) return;
  // Queued, as the run is: a page is judged from the event loop, never inside Navigate.
  m_listConnection = connect(
      m_browser, &HiddenBrowser::DocumentComplete, this,
      [this](const std::shared_ptr<const HtmlDocument>& document, const QString&) { onListPage(document); },
      Qt::QueuedConnection);
  m_pageConnection = connect(
      m_browser, &HiddenBrowser::PageLoaded, this,
      [this](quint64 ticket, const std::shared_ptr<const HtmlDocument>& document, const QString&) {
        onArticlePage(ticket, document);
      },
      Qt::QueuedConnection);
}

SiteTrial::~SiteTrial() {
  disconnect(m_listConnection);
  disconnect(m_pageConnection);
}

QString SiteTrial::threadWebsFile(const Options& options) const {
  return options.threadWebs.isEmpty() ? m_install.configuration(u"ThreadWebs.ini"_s) : options.threadWebs;
}

QStringList SiteTrial::catalogSites(const QString& catalog, const Options& options) const {
  return SiteRules::catalogSites(ProfileFile(threadWebsFile(options)), catalog);
}

void SiteTrial::start(const QString& catalog, const Options& options) {
  m_options = options;
  m_trial = CatalogTrial{catalog, {}};
  m_siteFile = std::make_unique<ProfileFile>(threadWebsFile(options));
  m_scriptFile = std::make_unique<ProfileFile>(m_install.configuration(u"script.ini"_s));
  // Read only: the trial judges links against the history and never writes it.
  m_historyFile = std::make_unique<ProfileFile>(m_install.configuration(u"PelmoCollect.qdt"_s));
  m_sites = options.sites.isEmpty() ? SiteRules::catalogSites(*m_siteFile, catalog) : options.sites;
  m_siteIndex = -1;
  if (m_browser) {
    // The same limits as a run's.
    const AcceptInsertSettings accept(m_install);
    m_browser->setSettleMs(accept.settleMs());
    m_browser->setTimeoutMs(accept.pageTimeoutSeconds() * 1000);
    m_parallel = accept.parallel();
  }
  QTimer::singleShot(0, this, &SiteTrial::nextSite);
}

void SiteTrial::nextSite() {
  ++m_siteIndex;
  if (m_siteIndex >= m_sites.size() || !m_browser) {
    Q_EMIT finished(m_trial);
    return;
  }
  const QString site = m_sites.at(m_siteIndex);
  m_current = SiteTrialResult{};
  m_current.site = site;
  m_current.settings =
      SiteRules::readSite(*m_siteFile, *m_scriptFile, site, QDate::currentDate(), QLocale::system(), m_install.dir());
  m_current.listUrl = m_current.settings.url;
  m_current.history = m_historyFile->readString(m_current.settings.address, u"Last"_s);
  if (!m_siteFile->sectionExists(site)) m_current.warnings << u"the settings file has no section for this site"_s;
  resetLoads();
  // As a run does: a site whose selectors cannot be read is skipped, with the reason.
  m_current.selectorErrors = PageRules::selectorErrors(m_current.settings);
  if (!m_current.selectorErrors.isEmpty()) {
    finishSite();
    return;
  }
  m_current.rendered = m_options.rendering == Options::Rendering::AsSet
                           ? m_current.settings.RenderScripts == 1
                           : m_options.rendering == Options::Rendering::Rendered;
  if (m_current.rendered && !HiddenBrowser::canRender() && !m_browser->rendererRunning()) {
    m_current.rendered = false;
    m_current.warnings << u"this program cannot render pages: they are read as served"_s;
  }
  m_browser->setRenderScripts(m_current.rendered, false);
  m_listPending = true;
  m_browser->Navigate(m_current.listUrl);
}

void SiteTrial::onListPage(const std::shared_ptr<const HtmlDocument>& document) {
  if (!m_listPending) return;
  m_listPending = false;
  if (!document || document->isEmpty()) {
    m_current.listError =
        document && !document->failure().isEmpty() ? document->failure() : u"the page could not be read"_s;
    finishSite();
    return;
  }
  m_current.charset = document->encoding().toLower();
  m_current.charsetReason = charsetReason(document->charsetSource());
  if (!m_current.rendered) m_current.scripts += scriptCount(*document);
  m_current.links = PageRules::judgeLinks(PageRules::listLinks(*document, m_current.settings, &m_current.warnings),
                                          m_current.settings, m_current.history);
  for (const PageRules::JudgedLink& link : std::as_const(m_current.links)) {
    if (link.verdict != PageRules::LinkVerdict::Taken) continue;
    if (m_current.linksTaken++ < m_options.articles) m_toLoad << link;
  }
  m_pages.resize(m_toLoad.size());
  if (m_toLoad.isEmpty())
    finishSite();
  else
    requestArticles();
}

void SiteTrial::requestArticles() {
  // No more pages at a time than a run loads from one site.
  while (m_loading.size() < m_parallel && m_nextRequest < m_toLoad.size()) {
    const quint64 ticket = m_browser->Load(m_toLoad.at(m_nextRequest).url);
    m_loading.insert(ticket, m_nextRequest++);
  }
}

void SiteTrial::onArticlePage(quint64 ticket, const std::shared_ptr<const HtmlDocument>& document) {
  const auto it = m_loading.constFind(ticket);
  if (it == m_loading.constEnd()) return;
  m_pages[*it] = document;
  m_loading.erase(it);
  if (document && !m_current.rendered) m_current.scripts += scriptCount(*document);
  ++m_received;
  if (m_received < m_toLoad.size()) {
    requestArticles();
    return;
  }
  for (int i = 0; i < m_toLoad.size(); ++i) {
    const PageRules::JudgedLink& link = m_toLoad.at(i);
    // Each article with the text of the link it was reached by.
    ArticleTrial a = m_pages.at(i) ? tryArticle(*m_pages.at(i), m_current.settings, link.text) : ArticleTrial{};
    a.url = link.url; // as the list page gave it, whatever the load was redirected to
    if (!m_pages.at(i)) a.title = a.linkText = link.text;
    m_current.articles << a;
  }
  finishSite();
}

void SiteTrial::resetLoads() {
  m_toLoad.clear();
  m_loading.clear();
  m_pages.clear();
  m_nextRequest = 0;
  m_received = 0;
}

void SiteTrial::finishSite() {
  SiteTrialResult& r = m_current;
  if (!r.selectorErrors.isEmpty()) {
    r.reason = u"the site is skipped: "_s + r.selectorErrors.join(u"; "_s);
  } else if (!r.listError.isEmpty()) {
    r.reason = u"the list page could not be read (%1)"_s.arg(r.listError);
  } else if (r.linksTaken == 0) {
    r.reason = noLinkReason(r);
  } else if (r.settings.atype.isEmpty()) {
    r.reason = u"atype is empty: a run ends at its first progress tick"_s;
  } else if (r.settings.InsertTable.isEmpty()) {
    r.reason = u"InsertTable is empty: no store table receives the items"_s;
  } else if (!r.articles.isEmpty()) {
    const auto kept =
        std::count_if(r.articles.cbegin(), r.articles.cend(), [](const ArticleTrial& a) { return a.kept; });
    if (kept == 0)
      r.reason = u"none of the first %1 articles would be stored: %2"_s.arg(r.articles.size())
                     .arg(notKeptReason(r.articles.first()));
  }
  r.yields = r.reason.isEmpty();
  // Pages whose content their scripts make give nothing when read as served.
  if (!r.yields && !r.rendered && r.scripts > 0 && r.selectorErrors.isEmpty())
    r.reason += u" (the pages run %1 scripts that may build their content: with RenderScripts=1 they are rendered "
                "first; vornctl try --render compares both ways)"_s.arg(r.scripts);
  if (r.linksTaken > 0 && r.settings.accordantImage.isEmpty())
    r.warnings << u"accordantImage is empty: no picture is taken"_s;
  m_trial.sites << r;
  resetLoads();
  // The next site from the event loop, so a long catalog never deepens the stack.
  QTimer::singleShot(0, this, &SiteTrial::nextSite);
}
