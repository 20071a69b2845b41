/*
 * Parses a page's HTML with gumbo into a tree owned by HtmlDocument, and answers queries about
 * links, images, tables and the text of chosen regions by walking that tree with explicit stacks.
 * Addresses found in the page are made absolute against the page address, or against the first
 * acceptable base element found at load time, with the page's charset used for non-ASCII query
 * text. HtmlElement values hold a node and a pointer back to their document, so the document must
 * outlive every element taken from it. nestingDepth is a separate, tree-less scan of raw markup
 * that estimates how deeply elements nest.
 */
#include "platform/foldedtext.h"
#include "platform/hiddenbrowser.h"
#include "platform/innertext.h"
#include "platform/pagearena.h"
#include "platform/xmltree.h"

#include <QHash>
#include <QSet>
#include <QStringEncoder>
#include <QUrl>

#include <gumbo.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Under the address sanitizer every block of the tree is allocated on its own, so that the
// sanitizer sees each one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUseArena = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUseArena = false;
#else
// With the arena, the parser allocates from the document's PageArena and the destructor skips
// gumbo's own node-by-node release.
constexpr bool kUseArena = true;
#endif
#else
constexpr bool kUseArena = true;
#endif

// Visits the elements of the document in tree order; template contents are not part of it.
template <typename Visit> void forEachElement(const GumboNode* root, Visit visit) {
  // Children are pushed last to first so the first child pops first, which gives document order.
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_ELEMENT) {
      // A visitor returning false ends the whole walk, not just this branch.
      if (!visit(node)) return;
    } else if (node->type != GUMBO_NODE_DOCUMENT) {
      // Text, comments, whitespace and template nodes are neither visited nor descended into.
      continue;
    }
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned int i = children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
}

// Visits the elements below the roots in tree order, leaving out the skipped ones and all
// they hold.
template <typename Visit>
void forEachInRegion(const QList<const GumboNode*>& roots, const QSet<const GumboNode*>& skip, Visit visit) {
  for (const GumboNode* root : roots) {
    // Each root is walked on its own; outermost keeps roots from nesting, so no element is visited
    // twice.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
      const GumboNode* node = stack.back();
      stack.pop_back();
      // A skipped element prunes its whole subtree, and the visitor's return value is ignored
      // here.
      if (node->type != GUMBO_NODE_ELEMENT || skip.contains(node)) continue;
      visit(node);
      const GumboVector& children = node->v.element.children;
      for (unsigned int i = children.length; i > 0; --i)
        stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
  }
}

// The elements of a region that no other element of it holds, in the region's order.
QList<const GumboNode*> outermost(const HtmlRegion& region) {
  // Quadratic in the region's size; an element always contains itself, hence the equality check.
  // Example: for [div, a p inside that div, a span elsewhere] the result is [div, span]; a
  // repeated entry is kept once.
  QList<const GumboNode*> out;
  for (const HtmlElement& e : region.elements) {
    if (e.isNull()) continue;
    bool inside = false;
    for (const HtmlElement& other : region.elements)
      if (!other.isNull() && !(other == e) && other.contains(e)) inside = true;
    if (!inside && !out.contains(e.node())) out << e.node();
  }
  return out;
}

QSet<const GumboNode*> skipped(const HtmlRegion& region) {
  // Null entries of the removed list are dropped.
  QSet<const GumboNode*> out;
  for (const HtmlElement& e : region.removed)
    if (!e.isNull()) out.insert(e.node());
  return out;
}

// present tells an attribute with an empty value apart from one that is absent; both return an
// empty string.
QString attribute(const GumboNode* node, const char* name, bool* present = nullptr) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  if (present) *present = a != nullptr;
  return a ? QString::fromUtf8(a->value) : QString();
}

// The schemes for which backslashes become slashes and a base element is accepted.
bool isHttpLike(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

// Non-ASCII characters of the query go to the server in the page's charset, percent-encoded.
QString encodeQuery(const QString& href, const QString& encoding) {
  const qsizetype q = href.indexOf(u'?');
  // The href is left as is when there is no query, no charset, or a UTF-8 or UTF-16 charset.
  if (q < 0 || encoding.isEmpty() || encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
      encoding.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive))
    return href;
  // The fragment is not part of the query; it is searched for only after the '?'.
  qsizetype end = href.indexOf(u'#', q);
  if (end < 0) end = href.size();
  const QStringView query = QStringView(href).mid(q + 1, end - q - 1);
  if (std::all_of(query.begin(), query.end(), [](QChar c) { return c.unicode() < 0x80; })) return href;
  // An unknown charset name gives an invalid encoder, and the href is then returned unchanged.
  QStringEncoder encoder(encoding.toLatin1().constData());
  if (!encoder.isValid()) return href;
  // Everything up to and including the '?' is copied as is; ASCII in the query, '%' included, is
  // copied unescaped.
  QString out = href.left(q + 1);
  for (qsizetype i = 0; i < query.size(); ++i) {
    const QChar c = query[i];
    if (c.unicode() < 0x80) {
      out += c;
      continue;
    }
    // A surrogate pair is one character.
    const qsizetype n = (c.isHighSurrogate() && i + 1 < query.size()) ? 2 : 1;
    const QByteArray bytes = encoder.encode(query.mid(i, n));
    i += n - 1;
    for (const char b : bytes)
      out += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
  }
  // Appends the fragment with its '#', or nothing when there is none.
  return out + href.mid(end);
}

// Makes an address of the page absolute the way a browser does: spaces and control
// characters around it and line breaks and tabs inside it do not count, and in web
// addresses a backslash stands for a slash.
QString resolveAddress(const QUrl& base, const QString& written, const QString& encoding) {
  QString href;
  href.reserve(written.size());
  // Tabs, CR and LF are removed everywhere before trimming, so " a\nb.html " becomes "ab.html".
  for (const QChar c : written)
    if (c != u'\t' && c != u'\n' && c != u'\r') href += c;
  qsizetype from = 0;
  qsizetype to = href.size();
  // Trimming takes every code unit up to 0x20, i.e. space and all C0 controls.
  while (from < to && href[from].unicode() <= 0x20)
    ++from;
  while (to > from && href[to - 1].unicode() <= 0x20)
    --to;
  href = href.mid(from, to - from);

  // An address that is empty after cleanup names the page itself, without its fragment.
  if (href.isEmpty()) return base.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded); // the page itself

  // A scheme needs a non-empty ASCII run of letters, digits, '+', '-' and '.' that starts with a
  // letter; "12:30/x" has none and is treated as relative.
  const qsizetype colon = href.indexOf(u':');
  QString scheme;
  if (colon > 0) {
    scheme = href.left(colon).toLower();
    for (const QChar c : scheme)
      if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'+' && c != u'-' && c != u'.') {
        scheme.clear();
        break;
      }
    if (!scheme.isEmpty() && !scheme[0].isLetter()) scheme.clear();
  }
  // Other schemes get only the whitespace cleanup: no backslash rewrite, query encoding or
  // resolution.
  if (!scheme.isEmpty() && !isHttpLike(scheme)) return href; // javascript:, mailto:, ...
  // Backslashes are rewritten when the href has a web scheme, or has none and the base has one.
  if (scheme.isEmpty() ? isHttpLike(base.scheme()) : true) {
    // The query keeps its backslashes.
    const qsizetype q = href.indexOf(u'?');
    QString head = q < 0 ? href : href.left(q);
    head.replace(u'\\', u'/');
    href = q < 0 ? head : head + href.mid(q);
  }
  // Query encoding runs after the backslash rewrite, so it sees the final '?' position.
  href = encodeQuery(href, encoding);
  const QUrl relative(href, QUrl::TolerantMode);
  // Text Qt cannot read as a URL is returned unresolved.
  if (!relative.isValid()) return href;
  // Without a usable base the relative address is returned on its own.
  if (!base.isValid() || base.isEmpty()) return relative.toString(QUrl::FullyEncoded);
  return base.resolved(relative).toString(QUrl::FullyEncoded);
}

// The kinds of element the nesting count treats apart.
enum class TagKind { Other, Void, RawText, ClosesP, Li, DtDd, Tr, Cell, Option, ScopeBarrier };

// One tag as the depth scan sees it: its rule kind, its name id and the length of its name as
// written.
struct TagInfo {
  TagKind kind;
  int id;                   // the same for every spelling of one name
  qsizetype nameLength = 0; // as written at the tag in hand
};

bool isAsciiLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isHtmlSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Maps lower-case tag names to ids numbered from 1 in insertion order, so 0 never names a tag; a
// name not yet known is added as Other on its first lookup and keeps that id.
class TagNames {
public:
  TagNames() {
    for (const char* n : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                          "track", "wbr", "keygen", "basefont", "bgsound", "frame"})
      add(n, TagKind::Void);
    for (const char* n : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})
      add(n, TagKind::RawText);
    for (const char* n :
         {"address", "article",  "aside",      "blockquote", "center",  "details", "dialog", "dir",  "div",
          "dl",      "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup", "main", "menu",
          "nav",     "ol",       "p",          "section",    "summary", "ul",      "h1",     "h2",   "h3",
          "h4",      "h5",       "h6",         "pre",        "listing", "form"})
      add(n, TagKind::ClosesP);
    add("li", TagKind::Li);
    add("dt", TagKind::DtDd);
    add("dd", TagKind::DtDd);
    add("tr", TagKind::Tr);
    add("td", TagKind::Cell);
    add("th", TagKind::Cell);
    add("option", TagKind::Option);
    for (const char* n : {"table", "button", "applet", "caption", "marquee", "object", "template", "html"})
      add(n, TagKind::ScopeBarrier);
    // Ids of the names the closing rules in nestingDepth test directly.
    m_p = m_ids.value(QStringLiteral("p")).id;
    m_ul = m_ids.value(QStringLiteral("ul")).id;
    m_ol = m_ids.value(QStringLiteral("ol")).id;
    m_dl = m_ids.value(QStringLiteral("dl")).id;
    m_table = m_ids.value(QStringLiteral("table")).id;
    m_tr = m_ids.value(QStringLiteral("tr")).id;
  }
  // Expects an already lower-cased name; callers lower-case it.
  TagInfo info(const QString& lowerName) {
    const auto it = m_ids.constFind(lowerName);
    if (it != m_ids.constEnd()) return *it;
    return add(lowerName, TagKind::Other);
  }
  int m_p = 0, m_ul = 0, m_ol = 0, m_dl = 0, m_table = 0, m_tr = 0;

private:
  TagInfo add(const QString& name, TagKind kind) {
    const TagInfo info{kind, int(m_ids.size()) + 1, 0};
    m_ids.insert(name, info);
    return info;
  }
  TagInfo add(const char* name, TagKind kind) { return add(QString::fromLatin1(name), kind); }
  QHash<QString, TagInfo> m_ids;
};

} // namespace

// Scans markup left to right, keeping a stack of open elements with simplified implied-end rules,
// and returns the greatest stack height seen; once that passes limit it returns at once. Example:
// "<ul><li>a<li>b</ul>" pushes ul (1) and li (2); the second li closes the first and is pushed, so
// the result is 2.
int HtmlDocument::nestingDepth(QStringView html, int limit) {
  // How far down the open elements an end tag or an implied end is looked for: a deeper
  // match is left open, so the count errs towards deeper, never towards shallower.
  constexpr int kSearch = 256;
  // The table of known names is made once; a page's own names go into its copy.
  static const TagNames known;
  // Copying keeps a page's unknown names out of the shared table, so ids stay stable across calls.
  TagNames names = known;
  std::vector<TagInfo> open;
  int deepest = 0;
  const qsizetype n = html.size();
  // Pops the elements above and including the nearest open one that matches, unless a
  // barrier comes first.
  auto closeNearest = [&](auto matches, auto isBarrier) {
    // Only the top kSearch entries are searched; a match below them is not found and nothing is
    // popped.
    const qsizetype stop = std::max<qsizetype>(0, qsizetype(open.size()) - kSearch);
    for (qsizetype k = qsizetype(open.size()) - 1; k >= stop; --k) {
      if (matches(open[k])) {
        // Pops the matching element together with everything opened above it.
        open.resize(k);
        return;
      }
      // A barrier stops the search with nothing popped.
      if (isBarrier(open[k])) return;
    }
  };
  qsizetype i = 0;
  while (i < n) {
    const qsizetype lt = html.indexOf(u'<', i);
    // A '<' that is the last character cannot start a tag, and the scan ends.
    if (lt < 0 || lt + 1 >= n) break;
    i = lt + 1;
    // "<!--" skips to "-->", any other "<!" (such as a doctype) to the next '>'; an unterminated
    // one ends the scan.
    if (html[i] == u'!') {
      const bool comment = html.mid(i, 3) == u"!--";
      const qsizetype end = comment ? html.indexOf(u"-->", i + 3) : html.indexOf(u'>', i);
      if (end < 0) break;
      i = end + (comment ? 3 : 1);
      continue;
    }
    const bool closing = html[i] == u'/';
    if (closing) ++i;
    // "<" or "</" not followed by an ASCII letter is plain text; scanning resumes just past it.
    if (i >= n || !isAsciiLetter(html[i])) continue;
    const qsizetype nameStart = i;
    while (i < n && !isHtmlSpace(html[i]) && html[i] != u'/' && html[i] != u'>')
      ++i;
    // The lookup uses the lower-cased name, while nameLength keeps the written length for the
    // raw-text search below.
    TagInfo tag = names.info(html.mid(nameStart, i - nameStart).toString().toLower());
    tag.nameLength = i - nameStart;
    // The attributes: quoted values may hold '>'.
    bool selfClosing = false;
    // An unterminated quote runs to the end of the input.
    while (i < n && html[i] != u'>') {
      const QChar c = html[i];
      if (c == u'"' || c == u'\'') {
        const qsizetype end = html.indexOf(c, i + 1);
        i = end < 0 ? n : end + 1;
      } else {
        // Reassigned at each unquoted character, so only a "/>" right at the end of the tag
        // counts.
        selfClosing = c == u'/' && i + 1 < n && html[i + 1] == u'>';
        ++i;
      }
    }
    // Steps past the '>' (or beyond the end, which ends the loop).
    ++i;
    if (closing) {
      // An end tag closes its nearest open namesake with no barrier; an end tag with none open
      // changes nothing.
      closeNearest([&](const TagInfo& t) { return t.id == tag.id; }, [](const TagInfo&) { return false; });
      continue;
    }
    switch (tag.kind) {
    // Void elements never open.
    case TagKind::Void:
      continue;
    // Raw-text elements are not pushed, so script, style and the like add nothing to the depth.
    case TagKind::RawText: {
      // The text up to the matching end tag is not markup.
      const QStringView name = html.mid(nameStart, tag.nameLength);
      qsizetype end = i;
      while ((end = html.indexOf(u"</", end)) >= 0) {
        // Any "</" followed by the element's own name, in any case, ends the raw text.
        if (html.mid(end + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0) break;
        end += 2;
      }
      // With no end tag the rest of the input is raw text.
      i = end < 0 ? n : end;
      continue;
    }
    case TagKind::ClosesP:
      // A block-level start tag closes an open p unless a scope barrier such as table or button
      // lies between them.
      closeNearest([&](const TagInfo& t) { return t.id == names.m_p; },
                   [](const TagInfo& t) { return t.kind == TagKind::ScopeBarrier; });
      break;
    case TagKind::Li:
      // A new li closes the previous li, but not across a ul, ol or barrier.
      closeNearest([&](const TagInfo& t) { return t.kind == TagKind::Li; },
                   [&](const TagInfo& t) {
                     return t.kind == TagKind::ScopeBarrier || t.id == names.m_ul || t.id == names.m_ol;
                   });
      break;
    case TagKind::DtDd:
      closeNearest([&](const TagInfo& t) { return t.kind == TagKind::DtDd; },
                   [&](const TagInfo& t) { return t.kind == TagKind::ScopeBarrier || t.id == names.m_dl; });
      break;
    case TagKind::Tr:
      // A new tr closes the previous row within the same table.
      closeNearest([&](const TagInfo& t) { return t.kind == TagKind::Tr; },
                   [&](const TagInfo& t) { return t.id == names.m_table; });
      break;
    case TagKind::Cell:
      // A new cell closes the previous cell, stopping at its row or table.
      closeNearest([&](const TagInfo& t) { return t.kind == TagKind::Cell; },
                   [&](const TagInfo& t) { return t.id == names.m_table || t.kind == TagKind::Tr; });
      break;
    case TagKind::Option:
      // An option closes only an option that is directly on top.
      if (!open.empty() && open.back().kind == TagKind::Option) open.pop_back();
      break;
    default:
      break;
    }
    // Only names outside the table honour "/>"; a known element such as "<div/>" is still pushed.
    if (selfClosing && tag.kind == TagKind::Other) continue; // <svg/>, <path/> and their kin
    open.push_back(tag);
    deepest = std::max(deepest, int(open.size()));
    // Once limit is passed the return value is limit + 1.
    if (deepest > limit) return deepest;
  }
  return deepest;
}

// A document with no tree: every query returns empty results.
HtmlDocument::HtmlDocument(const QString& url) : m_url(url), m_baseUrl(url) {}

HtmlDocument::HtmlDocument(const QString& url, LoadFailure failure)
    : m_url(url), m_baseUrl(url), m_failure(std::move(failure.why)) {}

HtmlDocument::HtmlDocument(const QString& html, const QString& url, const QString& encoding,
                           const QString& charsetSource, Parse parse)
    : m_url(url), m_baseUrl(url), m_encoding(encoding), m_charsetSource(charsetSource) {
  // m_utf8 is kept for the document's life; sourceOffset measures node offsets against it.
  m_utf8 = html.toUtf8();
  std::optional<FoldedText> folded;
  // In Folded mode the parser reads the FoldedText's text instead of m_utf8.
  if (parse == Parse::Folded) folded.emplace(m_utf8);
  const QByteArray& parsed = folded ? folded->text() : m_utf8;
  GumboOptions options = kGumboDefaultOptions;
  // A zero error limit keeps gumbo from collecting parse errors.
  options.max_errors = 0; // parse errors are of no use here
  if (kUseArena) {
    m_arena = std::make_unique<PageArena>();
    // The arena reaches the allocator hooks through userdata.
    options.allocator = &PageArena::allocateFor;
    options.deallocator = &PageArena::releaseFor;
    options.userdata = m_arena.get();
  }
  m_output = gumbo_parse_with_options(&options, parsed.constData(), size_t(parsed.size()));
  // A failed parse leaves m_output null, and every query then returns empty.
  if (!m_output) return;
  // Unfolding runs only when folding changed the text; the texts it creates must live as long as
  // the tree.
  if (folded && folded->folded()) {
    if (m_arena)
      folded->unfold(m_output, &PageArena::allocateFor, m_arena.get());
    else
      folded->unfold(
          m_output,
          [](void* texts, std::size_t size) -> void* {
            // Without an arena each block is owned by m_texts and freed with the document.
            auto* list = static_cast<std::vector<std::unique_ptr<char[]>>*>(texts);
            list->push_back(std::make_unique<char[]>(size));
            return list->back().get();
          },
          &m_texts);
  }
  // The first <base href> sets the address relative addresses start from.
  forEachElement(m_output->document, [this](const GumboNode* node) {
    // Only an HTML-namespace base element is considered; returning true keeps the walk going.
    if (node->v.element.tag != GUMBO_TAG_BASE || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return true;
    bool present = false;
    const QString href = attribute(node, "href", &present);
    // A base element without href does not count, and the search goes on.
    if (!present) return true;
    // Resolved against the page address and page charset, not against an earlier base.
    const QString base = resolveAddress(QUrl(m_url), href, m_encoding);
    // A base that is invalid or not a web or file address is ignored, yet returning false still
    // ends the search, so later base elements are never read.
    if (QUrl(base).isValid() && isHttpLike(QUrl(base).scheme())) m_baseUrl = base;
    return false;
  });
}

// The tree goes with its arena, all at once; without one, node by node.
HtmlDocument::~HtmlDocument() {
  XmlTree::release(m_xml);
  // With an arena the tree is freed when the arena itself is destroyed.
  if (m_output && !m_arena) gumbo_destroy_output(&kGumboDefaultOptions, m_output);
}

// In document order, each HTML a or area with an href, even an empty one that resolves to the page
// itself, paired with its rendered text.
QList<HtmlLink> HtmlDocument::links() const {
  QList<HtmlLink> links;
  if (!m_output) return links;
  const QUrl base(m_baseUrl);
  forEachElement(m_output->document, [&](const GumboNode* node) {
    const GumboTag tag = node->v.element.tag;
    if ((tag == GUMBO_TAG_A || tag == GUMBO_TAG_AREA) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      bool present = false;
      const QString href = attribute(node, "href", &present);
      if (present) links.append({resolveAddress(base, href, m_encoding), HtmlTree::innerText(node)});
    }
    return true;
  });
  return links;
}

QStringList HtmlDocument::images() const {
  QStringList images;
  if (!m_output) return images;
  const QUrl base(m_baseUrl);
  forEachElement(m_output->document, [&](const GumboNode* node) {
    if (node->v.element.tag == GUMBO_TAG_IMG && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      bool present = false;
      const QString src = attribute(node, "src", &present);
      // A picture without an address has nothing to fetch.
      if (present && !src.trimmed().isEmpty()) images << resolveAddress(base, src, m_encoding);
    }
    return true;
  });
  return images;
}

// Looks only at the html element's direct children and takes the first body or frameset.
HtmlElement HtmlDocument::body() const {
  if (!m_output) return {};
  const GumboNode* found = nullptr;
  const GumboVector& children = m_output->root->v.element.children;
  for (unsigned int i = 0; i < children.length && !found; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (HtmlTree::isHtmlElement(child, GUMBO_TAG_BODY) || HtmlTree::isHtmlElement(child, GUMBO_TAG_FRAMESET))
      found = child;
  }
  return found ? HtmlElement(this, found) : HtmlElement();
}

// Nested tables are listed too, each after the table holding it.
QList<HtmlElement> HtmlDocument::tables() const {
  QList<HtmlElement> tables;
  if (!m_output) return tables;
  forEachElement(m_output->document, [&](const GumboNode* node) {
    if (HtmlTree::isHtmlElement(node, GUMBO_TAG_TABLE)) tables << HtmlElement(this, node);
    return true;
  });
  return tables;
}

QString HtmlElement::innerText() const {
  return m_node ? HtmlTree::innerText(m_node) : QString();
}

QList<HtmlElement> HtmlElement::rows() const {
  QList<HtmlElement> out;
  if (!m_node) return out;
  // The head rows come first and the foot rows last, wherever the page writes them.
  const QList<const GumboNode*> rows = HtmlTree::ownRows(m_node);
  // Three passes keep each section's rows in source order; rows directly under the table count as
  // body rows. Example: a tfoot written before the tbody still ends up last.
  for (const GumboTag section : {GUMBO_TAG_THEAD, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT})
    for (const GumboNode* row : rows) {
      const bool inHead = HtmlTree::isHtmlElement(row->parent, GUMBO_TAG_THEAD);
      const bool inFoot = HtmlTree::isHtmlElement(row->parent, GUMBO_TAG_TFOOT);
      const GumboTag of = inHead ? GUMBO_TAG_THEAD : inFoot ? GUMBO_TAG_TFOOT : GUMBO_TAG_TBODY;
      if (of == section) out << HtmlElement(m_doc, row);
    }
  return out;
}

QList<HtmlElement> HtmlElement::cells() const {
  QList<HtmlElement> out;
  if (!m_node) return out;
  for (const GumboNode* cell : HtmlTree::cells(m_node))
    out << HtmlElement(m_doc, cell);
  return out;
}

qsizetype HtmlElement::sourceOffset() const {
  // The byte offset of the element's start tag in m_utf8, or -1.
  if (!m_node || m_node->type != GUMBO_NODE_ELEMENT) return -1;
  const GumboStringPiece& tag = m_node->v.element.original_tag;
  // Tags the parser implied have no original text and give -1.
  if (tag.length == 0 || tag.data == nullptr) return -1;
  const QByteArray& source = m_doc->m_utf8;
  const qsizetype offset = tag.data - source.constData();
  // A pointer outside m_utf8 gives -1 instead of a bogus offset.
  return offset >= 0 && offset < source.size() ? offset : -1;
}

QString HtmlElement::tagName() const {
  if (!m_node || m_node->type != GUMBO_NODE_ELEMENT) return {};
  if (m_node->v.element.tag != GUMBO_TAG_UNKNOWN)
    return QString::fromLatin1(gumbo_normalized_tagname(m_node->v.element.tag)).toUpper();
  // For unknown tags, gumbo_tag_from_original_text narrows the original "<my-Tag x>" to its name,
  // giving "MY-TAG".
  GumboStringPiece piece = m_node->v.element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toUpper();
}

HtmlElement HtmlElement::parent() const {
  if (!m_node) return {};
  const GumboNode* p = m_node->parent;
  // The html element's parent is the document node, which gives a null element.
  if (!p || p->type != GUMBO_NODE_ELEMENT) return {};
  return HtmlElement(m_doc, p);
}

QList<HtmlElement> HtmlElement::children() const {
  QList<HtmlElement> out;
  // Only element children are listed; text and comments are skipped.
  if (!m_node || m_node->type != GUMBO_NODE_ELEMENT) return out;
  const GumboVector& children = m_node->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT) out << HtmlElement(m_doc, child);
  }
  return out;
}

QString HtmlElement::attribute(const char* name, bool* present) const {
  if (!m_node || m_node->type != GUMBO_NODE_ELEMENT) {
    if (present) *present = false;
    return {};
  }
  return ::attribute(m_node, name, present);
}

bool HtmlElement::contains(const HtmlElement& other) const {
  // An element contains itself; the walk follows other's ancestors up to the document.
  if (!m_node) return false;
  for (const GumboNode* p = other.m_node; p; p = p->parent)
    if (p == m_node) return true;
  return false;
}

HtmlElement HtmlDocument::element(const GumboNode* node) const {
  if (!node || node->type != GUMBO_NODE_ELEMENT) return {};
  return HtmlElement(this, node);
}

_xmlDoc* HtmlDocument::xmlTree() const {
  if (!m_output) return nullptr;
  // The XML tree is built on the first call only, also when threads race, and freed in the
  // destructor.
  std::call_once(m_xmlOnce, [this] { m_xml = XmlTree::build(m_output->document); });
  return m_xml;
}

HtmlElement HtmlDocument::root() const {
  return m_output ? HtmlElement(this, m_output->root) : HtmlElement();
}

QString HtmlDocument::text(const HtmlRegion& region) const {
  // Text of skipped subtrees is left out of every part.
  const QSet<const GumboNode*> skip = skipped(region);
  QStringList parts;
  for (const GumboNode* node : outermost(region)) {
    const QString t = HtmlTree::innerText(node, skip);
    if (!t.isEmpty()) parts << t;
  }
  // Empty parts are dropped; the rest are joined by a blank line in CR LF form.
  return parts.join(QLatin1String("\r\n\r\n"));
}

QStringList HtmlDocument::images(const HtmlRegion& region) const {
  QStringList images;
  const QUrl base(m_baseUrl);
  // Same rules as images() but limited to the region, leaving out the removed subtrees.
  forEachInRegion(outermost(region), skipped(region), [&](const GumboNode* node) {
    if (node->v.element.tag == GUMBO_TAG_IMG && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      bool present = false;
      const QString src = ::attribute(node, "src", &present);
      if (present && !src.trimmed().isEmpty()) images << resolveAddress(base, src, m_encoding);
    }
  });
  return images;
}

QList<HtmlLink> HtmlDocument::links(const HtmlRegion& region) const {
  QList<HtmlLink> links;
  const QUrl base(m_baseUrl);
  // Same rules as links() but limited to the region; a link's text still includes any removed
  // parts inside it.
  forEachInRegion(outermost(region), skipped(region), [&](const GumboNode* node) {
    const GumboTag tag = node->v.element.tag;
    if ((tag == GUMBO_TAG_A || tag == GUMBO_TAG_AREA) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      bool present = false;
      const QString href = ::attribute(node, "href", &present);
      if (present) links.append({resolveAddress(base, href, m_encoding), HtmlTree::innerText(node)});
    }
  });
  return links;
}
