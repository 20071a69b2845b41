#include "agent/vornctl/rulesuggestion.h"

#include "agent/collection/elementselector.h"
#include "platform/pageselector.h"

#include <gumbo.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace RuleSuggestion {

namespace {

// Characters of a text as the detection weighs them: white space left out, a wide
// (Chinese, Japanese, Korean) character worth three, about a short word.
int weight(const QString& text) {
  int n = 0;
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    const char16_t u = c.unicode();
    n += (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
                 (u >= 0xFF00 && u <= 0xFFEF)
             ? 3
             : 1;
  }
  return n;
}

// A link whose text reads as a title: long enough to name an article.
bool isTitleLink(const HtmlLink& link) {
  return weight(link.innerText) >= 15;
}

QList<HtmlElement> select(const HtmlDocument& document, const QString& selector) {
  const PageSelector s = PageSelector::parse(selector);
  return s.isValid() ? s.select(document) : QList<HtmlElement>();
}

bool isInside(const HtmlElement& e, const QList<HtmlElement>& containers) {
  for (const HtmlElement& c : containers)
    if (c.contains(e)) return true;
  return false;
}

// The RemoveSelector that leaves out the detected boilerplate of the body: parts made of
// the names of the left-out elements (or their tag, for the tags that are furniture
// anyway), each matching nothing in the body that is kept. Parts are taken while they
// leave out more.
QString removeSelectorFor(const HtmlDocument& document, const HtmlElement& body, const QList<HtmlElement>& removed) {
  if (removed.isEmpty()) return {};
  struct Candidate {
    QString selector;
    QList<HtmlElement> covered;
    int weight = 0;
  };
  QHash<QString, bool> tried;
  QList<Candidate> candidates;
  QHash<const void*, int> weightOf;
  for (const HtmlElement& r : removed)
    weightOf.insert(r.node(), std::max(1, weight(r.innerText())));
  for (const HtmlElement& r : removed) {
    QStringList parts = ElementSelector::ownSelectors(r);
    const QString tag = r.tagName().toLower();
    if (QStringList{u"aside"_s, u"nav"_s, u"form"_s, u"footer"_s, u"iframe"_s}.contains(tag)) parts.prepend(tag);
    for (const QString& part : parts) {
      if (tried.contains(part)) continue;
      tried.insert(part, true);
      Candidate c{part, {}, 0};
      bool clean = true;
      for (const HtmlElement& m : select(document, part)) {
        if (!body.contains(m) || m == body) continue;
        if (!isInside(m, removed)) {
          clean = false;
          break;
        }
      }
      if (!clean) continue;
      for (const HtmlElement& other : removed) {
        bool hit = false;
        for (const HtmlElement& m : select(document, part))
          if (m.contains(other)) hit = true;
        if (hit) {
          c.covered << other;
          c.weight += weightOf.value(other.node());
        }
      }
      if (c.weight > 0) candidates << c;
    }
  }
  QStringList chosen;
  QSet<const void*> covered;
  for (int round = 0; round < 8; ++round) {
    int best = -1, bestGain = 0;
    for (int i = 0; i < candidates.size(); ++i) {
      int gain = 0;
      for (const HtmlElement& e : candidates.at(i).covered)
        if (!covered.contains(e.node())) gain += weightOf.value(e.node());
      if (gain > bestGain) {
        best = i;
        bestGain = gain;
      }
    }
    // Parts that leave out only a word or two are not worth writing.
    if (best < 0 || bestGain < 10) break;
    chosen << candidates.at(best).selector;
    for (const HtmlElement& e : candidates.at(best).covered)
      covered.insert(e.node());
  }
  return chosen.join(u", "_s);
}

// The cell (td or th) that holds the body and little else, or null.
HtmlElement cellOf(const HtmlElement& element, int bodyWeight) {
  for (HtmlElement e = element; !e.isNull(); e = e.parent()) {
    const QString tag = e.tagName();
    if (tag == u"TD" || tag == u"TH") return weight(e.innerText()) <= bodyWeight * 1.1 + 20 ? e : HtmlElement();
    if (tag == u"TABLE" || tag == u"BODY") break;
  }
  return {};
}

// The candidate address parts of a link: each leading part of its path ending in '/', and
// its file name up to the first digit ("content_", "article-").
QStringList addressParts(const QString& address) {
  QStringList out;
  const QUrl url(address);
  const QString path = url.path(QUrl::FullyEncoded);
  qsizetype at = 0;
  while ((at = path.indexOf(u'/', at + 1)) > 0)
    out << path.left(at + 1);
  const QString file = path.mid(path.lastIndexOf(u'/') + 1);
  const qsizetype digit = file.indexOf(QRegularExpression(u"[0-9]"_s));
  if (digit >= 3) out << path.left(path.lastIndexOf(u'/') + 1) + file.left(digit);
  return out;
}

// The element that holds all the given links and as little else as it can.
HtmlElement commonAncestor(const QList<HtmlElement>& elements) {
  if (elements.isEmpty()) return {};
  HtmlElement a = elements.first();
  for (const HtmlElement& e : elements)
    while (!a.isNull() && !a.contains(e))
      a = a.parent();
  return a;
}

// The elements of the page's links, in the order HtmlDocument::links gives them.
QList<HtmlElement> linkElements(const HtmlDocument& document) {
  QList<HtmlElement> out;
  if (document.root().isNull()) return out;
  std::vector<const GumboNode*> stack{document.root().node()};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboTag tag = node->v.element.tag;
    if ((tag == GUMBO_TAG_A || tag == GUMBO_TAG_AREA) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
        gumbo_get_attribute(&node->v.element.attributes, "href"))
      out << document.element(node);
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
  return out;
}

} // namespace

ArticleRules articleRules(const HtmlDocument& document, const DetectedBody& detected) {
  ArticleRules r;
  r.detected = detected;
  r.body = detected.text;
  if (detected.region.isEmpty()) return r;
  const HtmlElement element = detected.region.elements.first();
  const HtmlElement cell = cellOf(element, weight(detected.text));
  HtmlElement ruled = element;
  if (!cell.isNull()) {
    // The table rules: counted over every table of the page, nested ones included.
    const QList<HtmlElement> tables = document.tables();
    HtmlElement table = cell.parent();
    while (!table.isNull() && table.tagName() != u"TABLE")
      table = table.parent();
    r.table = int(tables.indexOf(table));
    if (r.table >= 0) {
      const QList<HtmlElement> rows = tables.at(r.table).rows();
      for (int i = 0; i < rows.size() && r.row < 0; ++i)
        if (rows.at(i).contains(cell)) {
          r.row = i;
          r.cell = int(rows.at(i).cells().indexOf(cell));
        }
    }
    if (r.row < 0 || r.cell < 0)
      r.table = r.row = r.cell = -1;
    else
      ruled = cell;
  }
  if (!r.usesTable()) r.contentSelector = ElementSelector::selectorFor(document, element);
  if (!r.usesTable() && r.contentSelector.isEmpty()) return r;
  r.removeSelector = removeSelectorFor(document, ruled, detected.region.removed);
  // The body as these rules give it.
  HtmlRegion region;
  region.elements << ruled;
  if (!r.removeSelector.isEmpty())
    for (const HtmlElement& m : select(document, r.removeSelector))
      if (ruled.contains(m) && !(m == ruled)) region.removed << m;
  r.body = document.text(region);
  return r;
}

ListRules listRules(const HtmlDocument& document) {
  ListRules r;
  const QList<HtmlLink> links = document.links();
  const QUrl page(document.url());
  // Count, for each address part, the title links and the other links it keeps.
  struct Count {
    int titles = 0;
    int others = 0;
  };
  QHash<QString, Count> counts;
  int titles = 0;
  for (const HtmlLink& link : links) {
    const QUrl url(link.address);
    if (url.scheme() != page.scheme() && !(url.scheme().startsWith(u"http"_s) && page.scheme().startsWith(u"http"_s)))
      continue;
    const bool title = isTitleLink(link);
    titles += title;
    QSet<QString> parts;
    for (const QString& p : addressParts(link.address))
      parts.insert(p);
    for (const QString& p : parts) {
      Count& c = counts[p];
      (title ? c.titles : c.others)++;
    }
  }
  // The part that keeps the most titles for the fewest other links (those a LinkSelector
  // may still drop); of two as good, the longer (it says more about the article addresses).
  QString best;
  double bestScore = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it->titles < 2) continue;
    const double score = it->titles - 0.5 * it->others;
    if (score > bestScore || (score == bestScore && it.key().size() > best.size())) {
      best = it.key();
      bestScore = score;
    }
  }
  if (best.isEmpty()) return r;
  r.accordantText = best;
  // Where the kept links still take navigation, the area of the article links does not.
  const QList<HtmlElement> anchors = linkElements(document);
  QList<HtmlElement> titleAnchors;
  int keptOthers = 0;
  for (int i = 0; i < anchors.size() && i < links.size(); ++i) {
    if (!links.at(i).address.contains(best)) continue;
    if (isTitleLink(links.at(i)))
      titleAnchors << anchors.at(i);
    else
      ++keptOthers;
  }
  if (keptOthers > 0) {
    const HtmlElement area = commonAncestor(titleAnchors);
    if (!area.isNull() && area.tagName() != u"BODY" && area.tagName() != u"HTML") {
      int outsideOthers = 0;
      for (int i = 0; i < anchors.size() && i < links.size(); ++i)
        if (links.at(i).address.contains(best) && !isTitleLink(links.at(i)) && !area.contains(anchors.at(i)))
          ++outsideOthers;
      if (outsideOthers > 0) r.linkSelector = ElementSelector::selectorFor(document, area);
    }
  }
  QList<HtmlElement> areaElements;
  if (!r.linkSelector.isEmpty()) areaElements = select(document, r.linkSelector);
  for (int i = 0; i < links.size(); ++i) {
    const bool inArea = r.linkSelector.isEmpty() || (i < anchors.size() && isInside(anchors.at(i), areaElements));
    if (inArea && links.at(i).address.contains(best))
      r.kept << links.at(i);
    else
      ++r.dropped;
  }
  return r;
}

Suggestion suggest(const HtmlDocument& document) {
  Suggestion s;
  const DetectedBody detected = BodyDetection::detect(document);
  const ListRules list = listRules(document);
  int titleWeight = 0;
  for (const HtmlLink& link : list.kept)
    if (isTitleLink(link)) titleWeight += weight(link.innerText);
  int bodyWeight = weight(detected.text);
  int linkWeight = 0;
  for (const HtmlLink& link : document.links(detected.region))
    linkWeight += weight(link.innerText);
  const bool prose = detected.found() && bodyWeight >= 300 && linkWeight < 0.25 * bodyWeight;
  if (prose && (bodyWeight - linkWeight) >= titleWeight) {
    s.kind = Suggestion::Kind::Article;
    s.reason = u"the detected body reads as prose and outweighs the titles of the page's article links"_s;
    s.article = articleRules(document, detected);
  } else if (!list.kept.isEmpty()) {
    s.kind = Suggestion::Kind::List;
    s.reason = u"the titles of its article links outweigh any prose on the page"_s;
    s.list = list;
    s.article.detected = detected;
  } else if (detected.found()) {
    s.kind = Suggestion::Kind::Article;
    s.reason = u"no links on the page look like article links"_s;
    s.article = articleRules(document, detected);
  } else {
    s.reason = u"the page holds neither prose nor article links"_s;
  }
  return s;
}

} // namespace RuleSuggestion
