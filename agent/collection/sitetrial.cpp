/*
 * Tries a catalog's site rules without storing anything. For each site it loads the list page
 * through the hidden browser, judges its links against the history, loads a limited number of the
 * taken articles, and records why the site would or would not yield. start reads the profiles and
 * queues nextSite, which navigates to the list page; DocumentComplete reaches onListPage, which
 * issues article loads; PageLoaded reaches onArticlePage until every requested page has arrived;
 * finishSite then sets the verdict and queues the next site, and finished carries the whole
 * CatalogTrial once the sites run out. One site's state lives in m_current and the load members,
 * which resetLoads clears between sites.
 */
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

using PageRules::Note;

// The words a person reads for the clue that chose a page's charset.
QString charsetReason(const QString& source) {
  // Maps a charset source code to a sentence for a person; an unknown code is returned as it is.
  if (source == u"header") return u"由网页服务器的应答头指明"_s;
  if (source == u"bom") return u"由文件开头的字节顺序标记指明"_s;
  if (source == u"meta") return u"由网页中的 meta 标记指明"_s;
  if (source == u"detected") return u"网页没有指明，按内容判断"_s;
  if (source == u"redetected") return u"网页指明的字符集与内容不符，按内容判断"_s;
  if (source == u"default") return u"无从判断，按默认字符集读取"_s;
  if (source == u"rendered") return u"由浏览器引擎运行脚本后读出，已是文字"_s;
  return source;
}

QString quoted(const QString& s) {
  return u"“"_s + s + u"”"_s;
}

// Why a site whose list page gave no link would yield nothing, from the verdicts.
Note noLinkReason(const SiteTrialResult& r) {
  // Checks run in a fixed order: an empty accordantText, then an empty list page, then the first
  // link in list order whose verdict is History or EmptyText; a Keywords refusal anywhere outranks
  // links that all point to local files.
  if (r.settings.accordantText.isEmpty())
    return {u"accordantTextEmpty"_s, u"accordantText 为空，列表页上的链接一个也不会采集；"
                                     u"请填写文章链接地址中共有的一段文字"_s};
  if (r.links.isEmpty()) return {u"noLinks"_s, u"列表页上没有链接"_s};
  for (const PageRules::JudgedLink& link : r.links) {
    switch (link.verdict) {
    case PageRules::LinkVerdict::History:
      return {u"nothingNew"_s,
              u"没有新信息：历史记录在第一个符合条件的链接（%1）处停止了查找"_s.arg(quoted(r.history))};
    case PageRules::LinkVerdict::EmptyText:
      return {u"emptyLinkText"_s, u"第一个符合条件的链接（%1）没有文字，查找在此停止"_s.arg(link.url)};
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
    return {u"keywordsMissing"_s,
            u"地址含有 accordantText 的链接中，没有一个的文字含有 Keywords（%1）"_s.arg(quoted(r.settings.Keywords))};
  if (local) return {u"onlyLocalFiles"_s, u"地址含有 accordantText 的链接都指向本机上的文件，网页上的这种链接不采集"_s};
  return {u"noLinkMatches"_s,
          u"列表页上没有一个链接的地址含有 accordantText（%1）"_s.arg(quoted(r.settings.accordantText))};
}

// Why an article would not be stored.
QString notKeptReason(const ArticleTrial& a) {
  // The checks follow the order in which an article can fail: load, selection found, selection
  // text, KeywordsText refusal; anything else means the cut body was empty.
  if (!a.loadError.isEmpty()) return u"文章页无法读取（%1）"_s.arg(a.loadError);
  if (!a.selection.found) return a.selection.message.isEmpty() ? u"所选的位置在文章页上不存在"_s : a.selection.message;
  if (a.selection.text.isEmpty()) return u"所选的位置没有文字"_s;
  if (a.keywordsText == ArticleTrial::KeywordsText::Refused) return u"正文不含 KeywordsText"_s;
  return u"截取的正文为空"_s;
}

// texts and codes walk the notes in the same order, so index i of one array matches index i of the
// other in the JSON.
QJsonArray texts(const QList<Note>& notes) {
  QJsonArray out;
  for (const Note& n : notes)
    out.append(n.text);
  return out;
}

QJsonArray codes(const QList<Note>& notes) {
  QJsonArray out;
  for (const Note& n : notes)
    out.append(n.code);
  return out;
}

} // namespace

// The final empty return is reached only for a value outside the three enumerators.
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

// Judges one article page the way a run would, producing a record instead of a stored item: the
// title, the selected body, the cut between beginText and endText, the accepted pictures, the
// KeywordsText verdict and whether keepsArticle keeps it.
ArticleTrial tryArticle(const HtmlDocument& page, const SiteSettings& site, const QString& linkText) {
  ArticleTrial a;
  a.url = page.url();
  a.linkText = linkText;
  a.title = PageRules::articleTitle(&page, site, linkText, &a.warnings);
  const QString& title = a.title;
  // An empty page still runs through selection below, so its warnings and message appear in the
  // report.
  if (page.isEmpty()) a.loadError = page.failure().isEmpty() ? u"没有得到页面"_s : page.failure();
  a.charset = page.encoding().toLower();
  a.charsetSource = page.charsetSource();
  a.charsetReason = charsetReason(page.charsetSource());
  a.selection = PageRules::selectText(&page, site);
  a.warnings << a.selection.warnings;
  // Only a page that did load but whose selection failed gets this note; an unloaded page already
  // carries loadError.
  if (a.selection.failed && page.isEmpty() == false)
    a.warnings << Note{u"readFailureShown"_s, u"采集时这一篇会存为“读取失败”的提示，而不是正文"_s};
  if (!a.selection.text.isEmpty()) {
    const PageRules::Cut cut = PageRules::cutContent(a.selection.text, site.beginText, site.endText, title);
    a.content = cut.text;
    a.contentHtml = cut.html;
    a.beginFound = cut.beginFound;
    a.endFound = cut.endFound;
    // beginText "{title}" stands for the article title, so the missing-marker warning quotes the
    // title itself.
    const QString begin = site.beginText == u"{title}" ? title : site.beginText;
    if (!begin.isEmpty() && !cut.beginFound)
      a.warnings << Note{u"beginTextMissing"_s, u"页面文字中没有开始标记 beginText（%1）"_s.arg(quoted(begin))};
    if (!site.endText.isEmpty() && !cut.endFound)
      a.warnings << Note{u"endTextMissing"_s, u"页面文字中没有结束标记 endText（%1）"_s.arg(quoted(site.endText))};
    // wholeText with both markers found means the end came before the begin; wholeText otherwise,
    // with some marker set, means the markers cut nothing out.
    if (cut.wholeText && cut.beginFound && cut.endFound)
      a.warnings << Note{u"endBeforeBegin"_s, u"结束标记在开始标记之前，正文取了页面的全部文字"_s};
    else if (cut.wholeText && (!begin.isEmpty() || !site.endText.isEmpty()))
      a.warnings << Note{u"markersCutNothing"_s, u"开始、结束标记没有截出任何一段，正文取了页面的全部文字"_s};
    if (cut.text.isEmpty()) a.warnings << Note{u"cutEmpty"_s, u"截取的正文为空"_s};
    // Every accepted picture is counted in picturesTaken, but only the first three are kept, one
    // per picture slot of a stored item.
    const QStringList pictures = PageRules::acceptedPictures(page, a.selection, site.accordantImage, page.url());
    a.picturesTaken = int(pictures.size());
    a.pictures = pictures.mid(0, 3);
  }
  // With KeywordsText set, the verdict is Passed only when the test passes on a non-empty body;
  // without it, keywordsText is left as it was.
  if (!site.KeywordsText.isEmpty())
    a.keywordsText = PageRules::keywordsTextPasses(a.contentHtml, site.KeywordsText) && !a.contentHtml.isEmpty()
                         ? ArticleTrial::KeywordsText::Passed
                         : ArticleTrial::KeywordsText::Refused;
  a.kept = PageRules::keepsArticle(a.selection.text, a.contentHtml, site);
  return a;
}

// Settings in a fixed order, numbers as decimal text (-1 where unset); the div rules, ContentAuto
// and RenderScripts are added only when set.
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

// A catalog with no sites does not yield; otherwise every site must yield.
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
      {u"messageCode"_s, a.selection.messageCode},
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
      {u"charsetSource"_s, a.charsetSource},
      {u"charsetReason"_s, a.charsetReason},
      {u"warnings"_s, texts(a.warnings)},
      {u"warningCodes"_s, codes(a.warnings)},
  };
}

QJsonObject toJson(const SiteTrialResult& s) {
  QJsonObject settings;
  // QJsonObject keeps its keys sorted, so the order settingsValues gives is not carried into the
  // report.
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
      {u"charsetSource"_s, s.charsetSource},
      {u"charsetReason"_s, s.charsetReason},
      {u"links"_s, links},
      {u"linksTaken"_s, s.linksTaken},
      {u"articles"_s, articles},
      {u"yields"_s, s.yields},
      {u"reason"_s, s.reason},
      {u"reasonCode"_s, s.reasonCode},
      {u"warnings"_s, texts(s.warnings)},
      {u"warningCodes"_s, codes(s.warnings)},
      {u"selectorErrors"_s, QJsonArray::fromStringList(s.selectorErrors)},
      {u"rendered"_s, s.rendered},
  };
}

int scriptCount(const HtmlDocument& page) {
  // Counts each "<script" in the lowercased source, so uppercase tags count too, as does the word
  // inside text or comments.
  return int(page.sourceUtf8().toLower().count("<script"));
}

// Finds what rendering adds over reading as served: taken links, non-empty bodies and kept
// articles that only the rendered reading has. Articles are matched by url, which onArticlePage
// sets to the list page's address; an article missing from the served run counts as bodiless and
// not kept.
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

// Without a browser no connection is made, and a started trial finishes at once with no sites,
// since nextSite checks m_browser.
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

// Drops both connections so the browser no longer calls into this object.
SiteTrial::~SiteTrial() {
  disconnect(m_listConnection);
  disconnect(m_pageConnection);
}

QString SiteTrial::threadWebsFile(const Options& options) const {
  // An explicit profile in the options wins over the install's ThreadWebs.ini.
  return options.threadWebs.isEmpty() ? m_install.configuration(u"ThreadWebs.ini"_s) : options.threadWebs;
}

QStringList SiteTrial::catalogSites(const QString& catalog, const Options& options) const {
  return SiteRules::catalogSites(ProfileFile(threadWebsFile(options)), catalog);
}

void SiteTrial::start(const QString& catalog, const Options& options) {
  m_options = options;
  // Each start discards the results of an earlier trial.
  m_trial = CatalogTrial{catalog, {}};
  m_siteFile = std::make_unique<ProfileFile>(threadWebsFile(options));
  m_scriptFile = std::make_unique<ProfileFile>(m_install.configuration(u"script.ini"_s));
  // Read only: the trial judges links against the history and never writes it.
  m_historyFile = std::make_unique<ProfileFile>(m_install.configuration(u"PelmoCollect.qdt"_s));
  // Sites named in the options replace the catalog's own list and keep their given order.
  m_sites = options.sites.isEmpty() ? SiteRules::catalogSites(*m_siteFile, catalog) : options.sites;
  // -1 so that the first nextSite moves to index 0.
  m_siteIndex = -1;
  if (m_browser) {
    // The same limits as a run's.
    const AcceptInsertSettings accept(m_install);
    m_browser->setSettleMs(accept.settleMs());
    // The setting is in seconds; the browser takes milliseconds.
    m_browser->setTimeoutMs(accept.pageTimeoutSeconds() * 1000);
    m_parallel = accept.parallel();
  }
  // Queued, so finished is never emitted from inside start, even for an empty site list.
  QTimer::singleShot(0, this, &SiteTrial::nextSite);
}

void SiteTrial::nextSite() {
  ++m_siteIndex;
  // finished is emitted once, after the last site, with every site's result in m_trial.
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
  // The history is keyed by address, the form the rules write, and read from its "Last" entry.
  m_current.history = m_historyFile->readString(m_current.settings.address, u"Last"_s);
  if (!m_siteFile->sectionExists(site))
    m_current.warnings << Note{u"noSection"_s, u"设置文件中没有这个站点的一节，各项都取默认值"_s};
  // Cleared before the selector check, so a skipped site carries no loads of the site before it.
  resetLoads();
  // As a run does: a site whose selectors cannot be read is skipped, with the reason.
  m_current.selectorErrors = PageRules::selectorErrors(m_current.settings);
  if (!m_current.selectorErrors.isEmpty()) {
    finishSite();
    return;
  }
  // AsSet follows the site's RenderScripts == 1; any other option renders only when it is
  // Rendered.
  m_current.rendered = m_options.rendering == Options::Rendering::AsSet
                           ? m_current.settings.RenderScripts == 1
                           : m_options.rendering == Options::Rendering::Rendered;
  // When no renderer can run, the site is read as served and the report says so, rather than
  // failing.
  if (m_current.rendered && !HiddenBrowser::canRender() && !m_browser->rendererRunning()) {
    m_current.rendered = false;
    m_current.warnings << Note{u"cannotRender"_s, u"本程序无法运行网页的脚本：页面按服务器送来的样子读取"_s};
  }
  m_browser->setRenderScripts(m_current.rendered, false);
  // m_listPending makes onListPage ignore any DocumentComplete that arrives while no list page is
  // awaited.
  m_listPending = true;
  m_browser->Navigate(m_current.listUrl);
}

void SiteTrial::onListPage(const std::shared_ptr<const HtmlDocument>& document) {
  if (!m_listPending) return;
  m_listPending = false;
  if (!document || document->isEmpty()) {
    // A null or empty document gives the browser's failure text when there is one, else a general
    // message.
    m_current.listError = document && !document->failure().isEmpty() ? document->failure() : u"页面无法读取"_s;
    finishSite();
    return;
  }
  m_current.charset = document->encoding().toLower();
  m_current.charsetSource = document->charsetSource();
  m_current.charsetReason = charsetReason(document->charsetSource());
  // Scripts are counted only when reading as served, the only case in which finishSite's hint
  // about scripts is shown.
  if (!m_current.rendered) m_current.scripts += scriptCount(*document);
  m_current.links = PageRules::judgeLinks(PageRules::listLinks(*document, m_current.settings, &m_current.warnings),
                                          m_current.settings, m_current.history);
  for (const PageRules::JudgedLink& link : std::as_const(m_current.links)) {
    if (link.verdict != PageRules::LinkVerdict::Taken) continue;
    // linksTaken counts every taken link, but only the first m_options.articles are loaded: 10
    // taken with articles 3 gives linksTaken 10 and 3 loads.
    if (m_current.linksTaken++ < m_options.articles) m_toLoad << link;
  }
  // One slot per load in request order, so articles keep the list page's order whatever order the
  // pages arrive in.
  m_pages.resize(m_toLoad.size());
  // With no link to load, the site is finished at once and no browser load is issued.
  if (m_toLoad.isEmpty())
    finishSite();
  else
    requestArticles();
}

void SiteTrial::requestArticles() {
  // No more pages at a time than a run loads from one site.
  while (m_loading.size() < m_parallel && m_nextRequest < m_toLoad.size()) {
    const quint64 ticket = m_browser->Load(m_toLoad.at(m_nextRequest).url);
    // The ticket maps back to the link's index in m_toLoad and m_pages.
    m_loading.insert(ticket, m_nextRequest++);
  }
}

void SiteTrial::onArticlePage(quint64 ticket, const std::shared_ptr<const HtmlDocument>& document) {
  const auto it = m_loading.constFind(ticket);
  // A ticket not issued for this site, such as one from an earlier site, is ignored.
  if (it == m_loading.constEnd()) return;
  m_pages[*it] = document;
  m_loading.erase(it);
  // A null document still counts as received and leaves its slot empty.
  if (document && !m_current.rendered) m_current.scripts += scriptCount(*document);
  ++m_received;
  // Articles are judged only once every requested page is back, so no partial site result is ever
  // recorded.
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

// The first failing condition sets the reason: selector errors, list page unreadable, no taken
// link, empty atype, empty InsertTable, then no kept article, explained from the first article. No
// reason means the site yields.
void SiteTrial::finishSite() {
  SiteTrialResult& r = m_current;
  Note reason;
  if (!r.selectorErrors.isEmpty()) {
    reason = {u"selectorInvalid"_s, u"选择器写法有误，该站点被跳过：%1"_s.arg(r.selectorErrors.join(u"；"_s))};
  } else if (!r.listError.isEmpty()) {
    reason = {u"listUnreadable"_s, u"列表页无法读取（%1）"_s.arg(r.listError)};
  } else if (r.linksTaken == 0) {
    reason = noLinkReason(r);
  } else if (r.settings.atype.isEmpty()) {
    reason = {u"atypeEmpty"_s, u"atype 为空：采集会在开始时就结束；请在 atype 中填写该目录的一个子类别"_s};
  } else if (r.settings.InsertTable.isEmpty()) {
    reason = {u"insertTableEmpty"_s, u"InsertTable 为空：采集到的信息没有数据表可存；请填写该目录的数据表"_s};
  } else if (!r.articles.isEmpty()) {
    const auto kept =
        std::count_if(r.articles.cbegin(), r.articles.cend(), [](const ArticleTrial& a) { return a.kept; });
    if (kept == 0)
      reason = {
          u"nothingKept"_s,
          u"试了前 %1 篇文章，一篇也不会保存：%2"_s.arg(r.articles.size()).arg(notKeptReason(r.articles.first()))};
  }
  r.reason = reason.text;
  r.reasonCode = reason.code;
  r.yields = r.reason.isEmpty();
  // Pages whose content their scripts make give nothing when read as served.
  if (!r.yields && !r.rendered && r.scripts > 0 && r.selectorErrors.isEmpty())
    r.reason += u"（页面含有 %1 段脚本，内容可能由脚本生成：设 RenderScripts=1 可先运行脚本再读取；"
                "vornctl try --render 比较两种读法）"_s.arg(r.scripts);
  // Warned only when links were taken, since otherwise no picture would be looked at anyway.
  if (r.linksTaken > 0 && r.settings.accordantImage.isEmpty())
    r.warnings << Note{u"accordantImageEmpty"_s, u"accordantImage 为空：不采用任何图片"_s};
  m_trial.sites << r;
  // Cleared here too, so the finished site leaves no pending loads or tickets behind.
  resetLoads();
  // The next site from the event loop, so a long catalog never deepens the stack.
  QTimer::singleShot(0, this, &SiteTrial::nextSite);
}
