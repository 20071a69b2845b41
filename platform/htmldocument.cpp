#include "platform/hiddenbrowser.h"
#include "platform/innertext.h"

#include <QStringEncoder>
#include <QUrl>

#include <gumbo.h>

#include <algorithm>
#include <vector>

namespace {

// Visits the elements of the document in tree order; template contents are not part of it.
template <typename Visit> void forEachElement(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_ELEMENT) {
      if (!visit(node)) return;
    } else if (node->type != GUMBO_NODE_DOCUMENT) {
      continue;
    }
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned int i = children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
}

QString attribute(const GumboNode* node, const char* name, bool* present = nullptr) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  if (present) *present = a != nullptr;
  return a ? QString::fromUtf8(a->value) : QString();
}

bool isHttpLike(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

// Non-ASCII characters of the query go to the server in the page's charset, percent-encoded.
QString encodeQuery(const QString& href, const QString& encoding) {
  const qsizetype q = href.indexOf(u'?');
  if (q < 0 || encoding.isEmpty() || encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
      encoding.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive))
    return href;
  qsizetype end = href.indexOf(u'#', q);
  if (end < 0) end = href.size();
  const QStringView query = QStringView(href).mid(q + 1, end - q - 1);
  if (std::all_of(query.begin(), query.end(), [](QChar c) { return c.unicode() < 0x80; })) return href;
  QStringEncoder encoder(encoding.toLatin1().constData());
  if (!encoder.isValid()) return href;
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
  return out + href.mid(end);
}

// Makes an address of the page absolute the way a browser does: spaces and control
// characters around it and line breaks and tabs inside it do not count, and in web
// addresses a backslash stands for a slash.
QString resolveAddress(const QUrl& base, const QString& written, const QString& encoding) {
  QString href;
  href.reserve(written.size());
  for (const QChar c : written)
    if (c != u'\t' && c != u'\n' && c != u'\r') href += c;
  qsizetype from = 0;
  qsizetype to = href.size();
  while (from < to && href[from].unicode() <= 0x20)
    ++from;
  while (to > from && href[to - 1].unicode() <= 0x20)
    --to;
  href = href.mid(from, to - from);

  if (href.isEmpty()) return base.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded); // the page itself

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
  if (!scheme.isEmpty() && !isHttpLike(scheme)) return href; // javascript:, mailto:, ...
  if (scheme.isEmpty() ? isHttpLike(base.scheme()) : true) {
    // The query keeps its backslashes.
    const qsizetype q = href.indexOf(u'?');
    QString head = q < 0 ? href : href.left(q);
    head.replace(u'\\', u'/');
    href = q < 0 ? head : head + href.mid(q);
  }
  href = encodeQuery(href, encoding);
  const QUrl relative(href, QUrl::TolerantMode);
  if (!relative.isValid()) return href;
  if (!base.isValid() || base.isEmpty()) return relative.toString(QUrl::FullyEncoded);
  return base.resolved(relative).toString(QUrl::FullyEncoded);
}

} // namespace

HtmlDocument::HtmlDocument(const QString& url) : m_url(url), m_baseUrl(url) {}

HtmlDocument::HtmlDocument(const QString& html, const QString& url, const QString& encoding)
    : m_url(url), m_baseUrl(url), m_encoding(encoding) {
  m_utf8 = html.toUtf8();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0; // parse errors are of no use here
  m_output = gumbo_parse_with_options(&options, m_utf8.constData(), size_t(m_utf8.size()));
  if (!m_output) return;
  // The first <base href> sets the address relative addresses start from.
  forEachElement(m_output->document, [this](const GumboNode* node) {
    if (node->v.element.tag != GUMBO_TAG_BASE || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return true;
    bool present = false;
    const QString href = attribute(node, "href", &present);
    if (!present) return true;
    const QString base = resolveAddress(QUrl(m_url), href, m_encoding);
    if (QUrl(base).isValid() && isHttpLike(QUrl(base).scheme())) m_baseUrl = base;
    return false;
  });
}

HtmlDocument::~HtmlDocument() {
  if (m_output) gumbo_destroy_output(&kGumboDefaultOptions, m_output);
}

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

QString HtmlElement::tagName() const {
  if (!m_node || m_node->type != GUMBO_NODE_ELEMENT) return {};
  if (m_node->v.element.tag != GUMBO_TAG_UNKNOWN)
    return QString::fromLatin1(gumbo_normalized_tagname(m_node->v.element.tag)).toUpper();
  GumboStringPiece piece = m_node->v.element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toUpper();
}
