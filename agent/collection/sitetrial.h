#pragma once

// A dry run of a catalog's sites: the list pages and the first articles are loaded in the
// hidden browser and judged by the rules a collection run follows (PageRules), and the
// result says what a run would take, cut and keep. Nothing is stored and no file of the
// install tree is written: no history, range, picture or journal.

#include "agent/collection/pagerules.h"
#include "agent/collection/sitesettings.h"
#include "shared/installpaths.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class HiddenBrowser;
class HtmlDocument;
class ProfileFile;

// What the rules make of one article page.
struct ArticleTrial {
  enum class KeywordsText { None, Passed, Refused };

  QString url;
  QString title;    // the title a run stores (from the page with TitleSelector)
  QString linkText; // the text of the link the page was reached by
  PageRules::Selection selection;
  bool beginFound = false;
  bool endFound = false;
  QString content;     // the cut as plain text
  QString contentHtml; // the cut as the reader shows it
  KeywordsText keywordsText = KeywordsText::None;
  bool kept = false;     // a run would store the article
  QStringList pictures;  // the pictures stored with the article (at most three)
  int picturesTaken = 0; // every picture the run would copy from this page
  QString charset;       // the charset the page was read in
  QString charsetSource; // which clue decided it, as a code ("meta")
  QString charsetReason; // the same in the user's words
  QString loadError;     // why the page could not be loaded ("" when it was)
  QList<PageRules::Note> warnings;
};

[[nodiscard]] QString keywordsTextName(ArticleTrial::KeywordsText verdict);

// What a run would cut out of an article page with these settings; linkText is the text of
// the link the page was reached by, the title unless TitleSelector takes it from the page
// ("{title}" as beginText stands for the title). The page is not loaded
// again: this is for a program that already holds it.
[[nodiscard]] ArticleTrial tryArticle(const HtmlDocument& page, const SiteSettings& site, const QString& linkText);

// The keys of a site section with their resolved values, in the order of the file format;
// the keys of the selector rules only when they are set.
[[nodiscard]] QList<std::pair<QString, QString>> settingsValues(const SiteSettings& site);

struct SiteTrialResult {
  QString site;
  SiteSettings settings;
  QString listUrl;
  QString listError; // why the list page could not be read ("" when it was)
  QString history;   // the history's value for the list page
  QString charset;
  QString charsetSource;
  QString charsetReason;
  QList<PageRules::JudgedLink> links;
  QList<ArticleTrial> articles; // the first articles taken, as many as were asked for
  int linksTaken = 0;
  bool yields = false;
  QString reason;     // why the site would yield nothing, when it would not, in the user's words
  QString reasonCode; // the same as a code for programs ("atypeEmpty")
  QList<PageRules::Note> warnings;
  QStringList selectorErrors; // the site's invalid selectors: it is skipped, no page is loaded
  bool rendered = false;      // the pages were rendered (their scripts ran) before they were read
  int scripts = 0;            // script elements on the pages read as served
};

// What rendering the pages adds to a site: the links taken and the bodies found only once
// the pages' scripts have run, from a trial of the pages as served and one rendered.
struct RenderComparison {
  QStringList linksOnlyRendered;  // addresses of links taken only on the rendered list page
  QStringList bodiesOnlyRendered; // articles whose body is found only on the rendered page
  QStringList keptOnlyRendered;   // articles stored only when rendered
  [[nodiscard]] bool scriptsMatter() const {
    return !linksOnlyRendered.isEmpty() || !bodiesOnlyRendered.isEmpty() || !keptOnlyRendered.isEmpty();
  }
};
// The script elements of a page as it was served.
[[nodiscard]] int scriptCount(const HtmlDocument& page);
[[nodiscard]] RenderComparison compareRendered(const SiteTrialResult& served, const SiteTrialResult& rendered);
[[nodiscard]] QJsonObject toJson(const RenderComparison& comparison);

struct CatalogTrial {
  QString catalog;
  QList<SiteTrialResult> sites;
  [[nodiscard]] bool yields() const;
};

// The dry run's result as the JSON object of `vornctl try --json`.
[[nodiscard]] QJsonObject toJson(const CatalogTrial& trial);
[[nodiscard]] QJsonObject toJson(const SiteTrialResult& site);
[[nodiscard]] QJsonObject toJson(const ArticleTrial& article);

// Runs the dry run of one catalog in a hidden browser, one site after the other, and hands
// the result over in finished (always from the event loop).
class SiteTrial : public QObject {
  Q_OBJECT
public:
  struct Options {
    QStringList sites;  // the sites to try; empty: every site of the catalog
    int articles = 3;   // how many of the links taken are loaded
    QString threadWebs; // the site settings file; empty: the install tree's ThreadWebs.ini
    // How the pages are read: as RenderScripts says, as served, or rendered.
    enum class Rendering { AsSet, Served, Rendered };
    Rendering rendering = Rendering::AsSet;
  };

  SiteTrial(InstallPaths install, HiddenBrowser* browser, QObject* parent = nullptr);
  ~SiteTrial() override;

  // The sites of a catalog in the settings file the options name.
  [[nodiscard]] QStringList catalogSites(const QString& catalog, const Options& options) const;
  // The settings file a trial with these options reads.
  [[nodiscard]] QString threadWebsFile(const Options& options) const;

  void start(const QString& catalog, const Options& options);

Q_SIGNALS:
  void finished(const CatalogTrial& trial);

private:
  void nextSite();
  void onListPage(const std::shared_ptr<const HtmlDocument>& document);
  void requestArticles();
  void onArticlePage(quint64 ticket, const std::shared_ptr<const HtmlDocument>& document);
  void resetLoads();
  void finishSite();

  InstallPaths m_install;
  QPointer<HiddenBrowser> m_browser;
  QMetaObject::Connection m_listConnection;
  QMetaObject::Connection m_pageConnection;
  Options m_options;
  int m_parallel = 1;
  std::unique_ptr<ProfileFile> m_siteFile;
  std::unique_ptr<ProfileFile> m_scriptFile;
  std::unique_ptr<ProfileFile> m_historyFile;
  QStringList m_sites;
  int m_siteIndex = -1;
  CatalogTrial m_trial;
  SiteTrialResult m_current;
  bool m_listPending = false;
  QList<PageRules::JudgedLink> m_toLoad; // the links whose articles are tried, in list order
  QHash<quint64, int> m_loading;         // ticket -> position in m_toLoad
  QList<std::shared_ptr<const HtmlDocument>> m_pages;
  int m_nextRequest = 0;
  int m_received = 0;
};
