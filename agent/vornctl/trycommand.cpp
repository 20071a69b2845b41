// vornctl try: a dry run of a catalog's sites. It shows what a collection run would take
// from each list page and cut from the first articles, and stores and writes nothing.
#include "agent/vornctl/commands.h"

#include "agent/collection/collectionrunner.h"
#include "agent/collection/sitetrial.h"
#include "platform/hiddenbrowser.h"
#include "shared/catalogfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

// At most this many lines of an article's content are printed. Content is split on CRLF, so a body
// of 12 lines prints the first 5 and the header says "first 5 of 12 lines".
constexpr int kContentLines = 5;

// Printed to stderr for every argument error, together with exit code 2.
const char* const kUsage =
    "usage: vornctl [--install DIR] try <catalog> [--site NAME]... [--articles N] [--threadwebs FILE] [--render] "
    "[--json]\n";

// Shown in the text report and stored as the JSON "advice" field, in both cases only when the
// scripts add something the rules take and the site's RenderScripts is not 1.
const QString kScriptsMatter = u"此站点的内容由脚本生成，建议 RenderScripts=1"_s;

QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

QString yesNo(bool b) {
  return b ? u"found"_s : u"not found"_s;
}

// Names where the body was looked for. When nothing was found, the selection's message follows
// after a colon, as in "table 2: " plus the message. For ContentSelector, exactly one match gets
// the singular wording.
QString selectionText(const PageRules::Selection& s) {
  QString where;
  switch (s.kind) {
  case PageRules::SelectionKind::Body:
    where = u"the page body"_s;
    break;
  case PageRules::SelectionKind::Table:
    where = u"table %1"_s.arg(s.table);
    break;
  case PageRules::SelectionKind::Cell:
    where = u"table %1, row %2, cell %3"_s.arg(s.table).arg(s.row).arg(s.cell);
    break;
  case PageRules::SelectionKind::Selector:
    where = s.matched == 1 ? u"ContentSelector, 1 element"_s : u"ContentSelector, %1 elements"_s.arg(s.matched);
    break;
  case PageRules::SelectionKind::Detection:
    where = s.how.isEmpty() ? u"detection"_s : u"detection: "_s + s.how;
    break;
  }
  return s.found ? where : where + u": "_s + s.message;
}

// The number is 1-based as printSite passes it. Article lines are indented four spaces under the
// two-space heading, and content lines six.
void printArticle(QTextStream& out, int number, const ArticleTrial& a) {
  out << "  article " << number << ": " << a.title << '\n';
  out << "    url: " << a.url << '\n';
  if (!a.loadError.isEmpty()) out << "    not loaded: " << a.loadError << '\n';
  if (!a.charset.isEmpty()) out << "    charset: " << a.charset << " (" << a.charsetReason << ")\n";
  // Link text is printed only when it adds something, that is, when it is non-empty and differs
  // from the title.
  if (!a.linkText.isEmpty() && a.linkText != a.title) out << "    link text: " << a.linkText << '\n';
  out << "    body rule: " << PageRules::bodyRuleName(a.selection.kind) << '\n';
  out << "    selection: " << selectionText(a.selection) << '\n';
  // The begin and end markers and the content preview are only meaningful once a body was
  // selected, so they are skipped otherwise.
  if (a.selection.found) {
    out << "    beginText: " << yesNo(a.beginFound) << ", endText: " << yesNo(a.endFound) << '\n';
    const QStringList lines = a.content.split(u"\r\n"_s);
    out << "    content (" << a.content.size() << " characters";
    if (lines.size() > kContentLines) out << ", first " << kContentLines << " of " << lines.size() << " lines";
    out << "):\n";
    for (const QString& line : lines.mid(0, kContentLines))
      out << "      | " << line << '\n';
  }
  out << "    KeywordsText: " << keywordsTextName(a.keywordsText) << '\n';
  out << "    pictures: " << a.picturesTaken << " taken";
  for (const QString& p : a.pictures)
    out << "\n      " << p;
  out << '\n';
  for (const PageRules::Note& w : a.warnings)
    out << "    warning: " << w.text << " [" << w.code << "]\n";
  out << "    stored: " << (a.kept ? "yes" : "no") << '\n';
}

// Prints in this order: the settings, the invalid selectors, the list page, every judged link,
// every article tried, the site's warnings, and last the yields verdict with its reason and reason
// code.
void printSite(QTextStream& out, const QString& catalog, const SiteTrialResult& s) {
  out << catalog << " / " << s.site << '\n';
  out << "  settings:\n";
  for (const auto& [key, value] : settingsValues(s.settings))
    out << "    " << key << " = " << value << '\n';
  for (const QString& e : s.selectorErrors)
    out << "  invalid selector: " << e << '\n';
  out << "  list page: " << s.listUrl << '\n';
  if (!s.listError.isEmpty()) out << "    not read: " << s.listError << '\n';
  if (!s.charset.isEmpty()) out << "    charset: " << s.charset << " (" << s.charsetReason << ")\n";
  out << "    history: " << (s.history.isEmpty() ? u"(none)"_s : s.history) << '\n';
  out << "  links (" << s.links.size() << ", " << s.linksTaken << " taken):\n";
  // leftJustified pads verdict names to 15 characters but does not cut longer ones, so the columns
  // only line up for short names.
  for (const PageRules::JudgedLink& link : s.links)
    out << "    " << PageRules::verdictName(link.verdict).leftJustified(15) << ' '
        << (link.text.isEmpty() ? u"(no text)"_s : link.text) << "  " << link.url << '\n';
  for (int i = 0; i < s.articles.size(); ++i)
    printArticle(out, i + 1, s.articles.at(i));
  for (const PageRules::Note& w : s.warnings)
    out << "  warning: " << w.text << " [" << w.code << "]\n";
  if (s.yields)
    out << "  yields: yes\n";
  else
    out << "  yields: nothing: " << s.reason << " [" << s.reasonCode << "]\n";
  out << '\n';
}

// The closing advice has three cases. If the scripts matter to nothing, it says 0 is enough. If
// they matter and RenderScripts is not 1, it prints kScriptsMatter. If they matter and it is
// already 1, it confirms the setting.
void printComparison(QTextStream& out, const SiteTrialResult& site, const RenderComparison& c) {
  out << "  rendered against served (" << site.site << "):\n";
  out << "    links taken only after scripts run: " << c.linksOnlyRendered.size() << '\n';
  for (const QString& link : c.linksOnlyRendered)
    out << "      " << link << '\n';
  out << "    bodies found only after scripts run: " << c.bodiesOnlyRendered.size() << '\n';
  for (const QString& url : c.bodiesOnlyRendered)
    out << "      " << url << '\n';
  // This line is printed only when some article was stored in the rendered run alone.
  if (!c.keptOnlyRendered.isEmpty())
    out << "    articles stored only when rendered: " << c.keptOnlyRendered.size() << '\n';
  if (!c.scriptsMatter())
    out << "    the scripts add nothing the rules take: RenderScripts=0 will do\n";
  else if (site.settings.RenderScripts != 1)
    out << "    " << kScriptsMatter << '\n';
  else
    out << "    RenderScripts=1 is set, as it should be\n";
  out << '\n';
}

} // namespace

// Returns 2 for a usage error, an unknown catalog, a missing ThreadWebs file or an unknown site.
// Returns 1 when there are no sites or any site would yield nothing, and 0 otherwise.
int runTry(const QStringList& args, const InstallPaths& install) {
  QTextStream err(stderr);
  QTextStream out(stdout);
  QString catalog;
  SiteTrial::Options options;
  bool json = false;
  bool compare = false;
  // An option that needs a value takes the next argument through ++i. Given last, it has no value
  // and falls to the usage error. The first bare argument is the catalog; a second one, an empty
  // one or any unknown option is also a usage error.
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    const bool hasValue = i + 1 < args.size();
    if (a == u"--json") {
      json = true;
    } else if (a == u"--render") {
      compare = true;
    } else if (a == u"--site" && hasValue) {
      // --site may be repeated; each name is appended to the list of sites to try.
      options.sites << args.at(++i);
    } else if (a == u"--articles" && hasValue) {
      bool ok = false;
      options.articles = args.at(++i).toInt(&ok);
      // A value that is not a number, or is negative, is rejected. A value of 0 is accepted.
      if (!ok || options.articles < 0) {
        err << "vornctl: --articles takes a number of 0 or more\n" << kUsage;
        return 2;
      }
    } else if (a == u"--threadwebs" && hasValue) {
      // The path is made absolute against the current directory before the trial sees it.
      options.threadWebs = QFileInfo(args.at(++i)).absoluteFilePath();
    } else if (!a.startsWith(u"--"_s) && catalog.isEmpty() && !a.isEmpty()) {
      catalog = a;
    } else {
      err << kUsage;
      return 2;
    }
  }
  if (catalog.isEmpty()) {
    err << kUsage;
    return 2;
  }
  // The file name is used only in the error message below.
  const QString catalogIni = CatalogFile(install).fileName();
  const QStringList catalogs = CollectionRunner::readCatalogNames(install);
  // Catalog names match without regard to case. The stored spelling then replaces what was typed.
  const auto named = std::find_if(catalogs.cbegin(), catalogs.cend(),
                                  [&](const QString& c) { return c.compare(catalog, Qt::CaseInsensitive) == 0; });
  if (named == catalogs.cend()) {
    err << "vornctl: " << catalog << " is not a catalog of " << native(catalogIni) << '\n';
    return 2;
  }
  catalog = *named; // as Catalog.ini spells it

  HiddenBrowser browser;
  // This trial only resolves the ThreadWebs file and the catalog's sites. Each run below uses a
  // fresh SiteTrial.
  SiteTrial trial(install, &browser);
  const QString threadWebs = trial.threadWebsFile(options);
  if (!QFileInfo(threadWebs).isFile()) {
    err << "vornctl: " << native(threadWebs) << " does not exist\n";
    return 2;
  }
  const QStringList sites = trial.catalogSites(catalog, options);
  // The loop binds by reference, so each requested name is rewritten to its spelling in the
  // catalog. The first unknown name stops the command.
  for (QString& site : options.sites) {
    const auto known = std::find_if(sites.cbegin(), sites.cend(),
                                    [&](const QString& s) { return s.compare(site, Qt::CaseInsensitive) == 0; });
    if (known == sites.cend()) {
      err << "vornctl: " << site << " is not a site of " << catalog << " in " << native(threadWebs) << '\n';
      return 2;
    }
    site = *known;
  }

  // Runs one trial to completion by entering the application's event loop; the finished handler
  // copies the result and quits that loop. The options are copied so that the rendering override
  // stays out of the shared options.
  auto runTrial = [&](SiteTrial::Options::Rendering rendering) {
    CatalogTrial result;
    SiteTrial one(install, &browser);
    QObject::connect(&one, &SiteTrial::finished, [&](const CatalogTrial& t) {
      result = t;
      QCoreApplication::quit();
    });
    SiteTrial::Options o = options;
    o.rendering = rendering;
    one.start(catalog, o);
    QCoreApplication::exec();
    return result;
  };
  using Rendering = SiteTrial::Options::Rendering;
  // With --render each site is tried as served and rendered; the report is the rendered one.
  const CatalogTrial result = runTrial(compare ? Rendering::Rendered : Rendering::AsSet);
  // Without --render this stays empty and is never read as a site.
  const CatalogTrial served = compare ? runTrial(Rendering::Served) : CatalogTrial{};
  // Released only once both runs are done, since the served run uses the same browser.
  browser.releaseRenderer();
  QList<RenderComparison> comparisons;
  // QList::value gives a default result when the served run has fewer sites than the rendered one.
  if (compare)
    for (int i = 0; i < result.sites.size(); ++i)
      comparisons << compareRendered(served.sites.value(i), result.sites.at(i));

  QString reason;
  // Set only for an empty catalog. It goes into the JSON as reason with code noSites, and to
  // stderr after the report.
  if (result.sites.isEmpty()) reason = u"目录“%1”在 %2 中没有站点"_s.arg(catalog, native(threadWebs));
  if (json) {
    QJsonObject o = toJson(result);
    if (!reason.isEmpty()) {
      o.insert(u"reason"_s, reason);
      o.insert(u"reasonCode"_s, u"noSites"_s);
    }
    if (compare) {
      QJsonArray sitesOut = o.value(u"sites"_s).toArray();
      // Bounded by both sizes, so a mismatch between the JSON sites and the comparisons cannot
      // index past either list.
      for (int i = 0; i < sitesOut.size() && i < comparisons.size(); ++i) {
        QJsonObject site = sitesOut.at(i).toObject();
        QJsonObject c = toJson(comparisons.at(i));
        c.insert(u"served"_s, toJson(served.sites.value(i)));
        // Uses the same condition as the second case of printComparison, so the JSON and text
        // reports give the same advice.
        if (comparisons.at(i).scriptsMatter() && result.sites.at(i).settings.RenderScripts != 1)
          c.insert(u"advice"_s, kScriptsMatter);
        site.insert(u"comparison"_s, c);
        sitesOut[i] = site;
      }
      o.insert(u"sites"_s, sitesOut);
    }
    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
  } else {
    for (int i = 0; i < result.sites.size(); ++i) {
      printSite(out, catalog, result.sites.at(i));
      if (compare) printComparison(out, result.sites.at(i), comparisons.at(i));
    }
  }
  // The report is flushed before anything goes to stderr, so on a shared terminal it comes first.
  out.flush();
  if (!reason.isEmpty()) err << "vornctl: " << reason << '\n';
  // The exit code is that of the way a run reads each site (its RenderScripts).
  bool yields = !result.sites.isEmpty();
  for (int i = 0; i < result.sites.size(); ++i) {
    // With --render, a site whose RenderScripts is not 1 is judged by its served run and the rest
    // by the rendered run. Without --render, every site is judged by the as-set run.
    const SiteTrialResult& s =
        compare && result.sites.at(i).settings.RenderScripts != 1 ? served.sites.value(i) : result.sites.at(i);
    if (!s.yields) err << "vornctl: " << s.site << " would yield nothing: " << s.reason << '\n';
    yields &= s.yields;
  }
  return yields ? 0 : 1;
}
