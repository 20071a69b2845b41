// vornctl suggest: the site rules proposed from one page (an address or a saved file), or
// with --body only the article body found on it.
#include "agent/vornctl/commands.h"
#include "agent/vornctl/rulesuggestion.h"

#include "agent/collection/sitetrial.h"
#include "platform/bodydetection.h"
#include "platform/hiddenbrowser.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const char* const kUsage = "usage: vornctl suggest URL|FILE [--json] [--body]\n";

bool isAddress(const QString& s) {
  return s.startsWith(u"http://"_s, Qt::CaseInsensitive) || s.startsWith(u"https://"_s, Qt::CaseInsensitive) ||
         s.startsWith(u"file:"_s, Qt::CaseInsensitive);
}

// Bytes that no text page holds: NUL outside a UTF-16 page.
bool looksBinary(const QByteArray& bytes) {
  // UTF-16 text in either byte order holds NULs in every ASCII character, so a BOM exempts it.
  // Only the first 8192 bytes are searched.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return false;
  return bytes.left(8192).contains('\0');
}

// Reads a saved page as a fetched one is read: BOM, <meta>, else GB18030.
std::shared_ptr<const HtmlDocument> readFile(const QString& path, QString* why) {
  // Returns null only when the file cannot be opened. The other refusals set why and return a
  // document built from the address alone, and the caller prints why before it checks the
  // document.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = u"cannot read %1: %2"_s.arg(path, file.errorString());
    return nullptr;
  }
  // The absolute file URL gives the document an address, as a fetched page has one.
  const QString url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
  // A saved page is held to the size cap of a fetched one.
  if (file.size() > HiddenBrowser::kDefaultMaxBytes) {
    *why = u"%1 is larger than the size cap of a page (%2 MB)"_s.arg(path).arg(HiddenBrowser::kDefaultMaxBytes >> 20);
    return std::make_shared<const HtmlDocument>(url);
  }
  const QByteArray bytes = file.readAll();
  if (looksBinary(bytes)) {
    *why = u"%1 is not a text page"_s.arg(path);
    return std::make_shared<const HtmlDocument>(url);
  }
  QString encoding, source;
  const QString text = decodePage(bytes, QString(), &encoding, &source);
  // The depth is measured on the decoded text before any document is built, with the limit passed
  // in. A result above the limit refuses the file.
  if (HtmlDocument::nestingDepth(text, HtmlDocument::kMaxNestingDepth) > HtmlDocument::kMaxNestingDepth) {
    *why = u"%1: elements nested deeper than %2 levels"_s.arg(path).arg(HtmlDocument::kMaxNestingDepth);
    return std::make_shared<const HtmlDocument>(url);
  }
  return std::make_shared<const HtmlDocument>(text, url, encoding, source);
}

// Blocks in a local event loop until DocumentComplete arrives. finalUrl receives the browser's
// address after the load, which may differ from the one asked for. The document is whatever the
// signal carried.
std::shared_ptr<const HtmlDocument> fetch(const QString& address, QString* finalUrl, bool render = false) {
  HiddenBrowser browser;
  browser.setRenderScripts(render);
  std::shared_ptr<const HtmlDocument> document;
  QEventLoop loop;
  QObject::connect(&browser, &HiddenBrowser::DocumentComplete, &loop,
                   [&](std::shared_ptr<const HtmlDocument> d, const QString&) {
                     document = std::move(d);
                     loop.quit();
                   });
  browser.Navigate(address);
  loop.exec();
  *finalUrl = browser.finalUrl();
  return document;
}

// Whether the rendered page gives the rules more than the page as served: links of articles
// that only its scripts add, or a body that only they fill.
bool renderAdds(const RuleSuggestion::Suggestion& served, const RuleSuggestion::Suggestion& rendered) {
  using Kind = RuleSuggestion::Suggestion::Kind;
  // Worked cases: a served article of 400 trimmed characters needs a rendered body of more than
  // 900. A served list against a rendered article counts as 0, so more than 100 is needed. A list
  // against a list needs more kept links.
  if (rendered.kind == Kind::Nothing) return false;
  if (served.kind == Kind::Nothing) return true;
  if (rendered.kind == Kind::List)
    return served.kind != Kind::List || rendered.list.kept.size() > served.list.kept.size();
  const qsizetype before = served.kind == Kind::Article ? served.article.body.trimmed().size() : 0;
  return rendered.article.body.trimmed().size() > 2 * before + 100;
}

// Line breaks as the platform's plain text writes them on this system.
QString plain(const QString& text) {
  QString out = text;
  out.replace(u"\r\n"_s, u"\n"_s);
  return out;
}

// The body rule is chosen in this order: table cells, then a selector, then ContentAuto when a
// body was detected without an element. Nothing is written when no body was found. printArticle
// keeps the same order, and the two must stay in step.
QJsonObject articleJson(const RuleSuggestion::ArticleRules& a, bool render) {
  QJsonObject rules;
  if (render) rules.insert(u"RenderScripts"_s, 1);
  if (a.usesTable()) {
    rules.insert(u"CurTable_page"_s, a.table);
    rules.insert(u"CurTableRow"_s, a.row);
    rules.insert(u"CurTableCell"_s, a.cell);
  } else if (!a.contentSelector.isEmpty()) {
    rules.insert(u"ContentSelector"_s, a.contentSelector);
  } else if (a.detected.found()) {
    rules.insert(u"ContentAuto"_s, 1);
  }
  if (!a.removeSelector.isEmpty()) rules.insert(u"RemoveSelector"_s, a.removeSelector);
  QJsonObject o;
  o.insert(u"rules"_s, rules);
  o.insert(u"detection"_s, QJsonObject{{u"code"_s, a.detected.code}, {u"how"_s, a.detected.how}});
  o.insert(u"body"_s, plain(a.body));
  return o;
}

QJsonObject listJson(const RuleSuggestion::ListRules& l, bool render) {
  QJsonObject rules{{u"accordantText"_s, l.accordantText}};
  if (render) rules.insert(u"RenderScripts"_s, 1);
  if (!l.linkSelector.isEmpty()) rules.insert(u"LinkSelector"_s, l.linkSelector);
  QJsonArray kept;
  for (const HtmlLink& link : l.kept)
    kept.append(QJsonObject{{u"address"_s, link.address}, {u"text"_s, plain(link.innerText).simplified()}});
  return QJsonObject{{u"rules"_s, rules}, {u"links"_s, kept}, {u"dropped"_s, l.dropped}};
}

void printArticle(QTextStream& out, const RuleSuggestion::ArticleRules& a, bool render) {
  // The readable "how" is preferred; the code stands in when "how" is empty.
  out << "detection: " << (a.detected.how.isEmpty() ? a.detected.code : a.detected.how) << '\n';
  out << "rules:\n";
  if (render) out << "  RenderScripts=1\n";
  if (a.usesTable()) {
    out << "  CurTable_page=" << a.table << "\n  CurTableRow=" << a.row << "\n  CurTableCell=" << a.cell << '\n';
  } else if (!a.contentSelector.isEmpty()) {
    out << "  ContentSelector=" << a.contentSelector << '\n';
  } else if (a.detected.found()) {
    out << "  ContentAuto=1\n";
  }
  if (!a.removeSelector.isEmpty()) out << "  RemoveSelector=" << a.removeSelector << '\n';
  // The count is taken before plain() turns CRLF into LF, so it can exceed the characters printed.
  out << "body (" << a.body.size() << " characters):\n" << plain(a.body) << '\n';
}

void printList(QTextStream& out, const RuleSuggestion::ListRules& l, bool render) {
  out << "rules:\n";
  if (render) out << "  RenderScripts=1\n";
  out << "  accordantText=" << l.accordantText << '\n';
  if (!l.linkSelector.isEmpty()) out << "  LinkSelector=" << l.linkSelector << '\n';
  out << "links kept (" << l.kept.size() << ", " << l.dropped << " other links dropped):\n";
  for (const HtmlLink& link : l.kept)
    out << "  " << plain(link.innerText).simplified() << "\n    " << link.address << '\n';
}

} // namespace

// Flags may come in any order. The first argument not starting with "--" is the page, and a second
// such argument or an unknown option gives usage and exit 2.
int runSuggest(const QStringList& args) {
  QTextStream err(stderr);
  bool json = false, bodyOnly = false;
  QString page;
  for (const QString& a : args) {
    if (a == u"--json")
      json = true;
    else if (a == u"--body")
      bodyOnly = true;
    else if (page.isEmpty() && !a.startsWith(u"--"_s))
      page = a;
    else {
      err << kUsage;
      return 2;
    }
  }
  if (page.isEmpty()) {
    err << kUsage;
    return 2;
  }

  std::shared_ptr<const HtmlDocument> document;
  QString why;
  QString address = page;
  if (isAddress(page)) {
    // From here on, address is the address the browser ended on, not the one given.
    document = fetch(page, &address);
    // A load failure is only a warning; whatever document came back is still read.
    if (document && !document->failure().isEmpty()) why = u"cannot load %1: %2"_s.arg(page, document->failure());
  } else {
    if (!QFileInfo(page).isFile()) {
      err << "vornctl suggest: no such file: " << page << '\n';
      return 2;
    }
    document = readFile(page, &why);
    if (!document) {
      err << "vornctl suggest: " << why << '\n';
      return 2;
    }
  }
  if (!why.isEmpty()) err << "vornctl suggest: " << why << '\n';
  // A null or empty document gives exit 1, after any reason has been printed above.
  if (!document || document->isEmpty()) {
    err << "vornctl suggest: no page to read\n";
    return 1;
  }

  // --body skips the rules and the rendering. The text goes to stdout as UTF-8 bytes through
  // fwrite rather than a QTextStream.
  if (bodyOnly) {
    const DetectedBody body = BodyDetection::detect(*document);
    if (!body.found()) {
      err << "vornctl suggest: no body found on the page\n";
      return 1;
    }
    const QByteArray text = plain(body.text).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
  }

  RuleSuggestion::Suggestion s = RuleSuggestion::suggest(*document);
  // A page with scripts is rendered too: when its scripts make what the rules take, the
  // rules are those of the rendered page, with RenderScripts=1.
  bool render = false;
  // Only fetched pages that hold scripts are rendered, and only when the browser can render. A
  // saved file is always read as served.
  if (isAddress(page) && HiddenBrowser::canRender() && scriptCount(*document) > 0) {
    QString renderedAddress;
    const std::shared_ptr<const HtmlDocument> rendered = fetch(page, &renderedAddress, true);
    if (rendered && !rendered->isEmpty()) {
      RuleSuggestion::Suggestion r = RuleSuggestion::suggest(*rendered);
      // When the rendered page adds nothing, the served suggestion stays. Otherwise the document
      // and the address switch too, so the charset and page shown are those of the rendered load.
      if (renderAdds(s, r)) {
        render = true;
        s = std::move(r);
        document = rendered;
        address = renderedAddress;
      }
    } else if (rendered) {
      err << "vornctl suggest: the page could not be rendered: " << rendered->failure() << '\n';
    }
  }
  QTextStream out(stdout);
  if (json) {
    // The JSON output carries the same fields as the text output; only the matching "article" or
    // "list" member is added for each kind.
    QJsonObject o{{u"page"_s, address}, {u"charset"_s, document->encoding()}, {u"reason"_s, s.reason}};
    if (render) o.insert(u"renderScripts"_s, true);
    switch (s.kind) {
    case RuleSuggestion::Suggestion::Kind::Article:
      o.insert(u"kind"_s, u"article"_s);
      o.insert(u"article"_s, articleJson(s.article, render));
      break;
    case RuleSuggestion::Suggestion::Kind::List:
      o.insert(u"kind"_s, u"list"_s);
      o.insert(u"list"_s, listJson(s.list, render));
      break;
    case RuleSuggestion::Suggestion::Kind::Nothing:
      o.insert(u"kind"_s, u"none"_s);
      break;
    }
    out << QJsonDocument(o).toJson(QJsonDocument::Indented);
  } else {
    out << "page: " << address << '\n';
    if (render) out << "rendered: the page's scripts make what the rules take\n";
    if (!document->encoding().isEmpty()) out << "charset: " << document->encoding() << '\n';
    switch (s.kind) {
    case RuleSuggestion::Suggestion::Kind::Article:
      out << "kind: article page (" << s.reason << ")\n";
      printArticle(out, s.article, render);
      break;
    case RuleSuggestion::Suggestion::Kind::List:
      out << "kind: list page (" << s.reason << ")\n";
      printList(out, s.list, render);
      break;
    case RuleSuggestion::Suggestion::Kind::Nothing:
      out << "kind: none (" << s.reason << ")\n";
      break;
    }
  }
  // Exit 1 when neither an article nor a list was found, so a script can tell that no rules were
  // proposed.
  return s.kind == RuleSuggestion::Suggestion::Kind::Nothing ? 1 : 0;
}
