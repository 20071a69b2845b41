#include "platform/bodydetection.h"

#include "platform/innertext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The body is found the way a reader skims a page. The text of the page falls into blocks
// (paragraphs, cells, list items, divs holding text), and each block gets a value: prose
// (long, few links, with sentence punctuation) is worth its length, a block that is mostly
// links (menus, lists of other articles) or that sits in a part of the page named or built
// as navigation, side bar, footer, comments or share bar costs its length, and short labels
// are worth nothing either way. The body is the element whose blocks are worth the most
// together: it takes in the siblings of its paragraphs as long as they add more prose than
// boilerplate, and what boilerplate it still holds is left out of its text.
// Characters are counted, not words: a Chinese character counts as much as a short word.

namespace BodyDetection {

namespace {

enum Flag : unsigned {
  Block = 1u << 0,    // a block of the rendered page: its text is a block of its own
  Link = 1u << 1,     // inside a link
  Negative = 1u << 2, // named or built as page furniture: navigation, side bar, comments...
  Hidden = 1u << 3,   // not shown: hidden, display:none, visibility:hidden; aria-hidden once weighed
  Heading = 1u << 4,  // h1-h6
  Marked = 1u << 5,   // marked as the article itself: itemprop=articleBody and its kin
  Form = 1u << 6,     // a control of a form: its text is a label, not prose
  Strong = 1u << 7,   // furniture by its tag or a name that holds even over much prose
  Apart = 1u << 8,    // prose beside the article (comments, a gallery's captions): worth nothing
};

// One element of the page, in tree order.
struct Entry {
  const GumboNode* node;
  int parent;     // index of the parent entry, -1 at the top
  int block;      // index of the entry whose block holds this element's own text
  unsigned flags; // own flags and those inherited (Link, Form; Negative and Hidden once scored)
  unsigned own;   // Negative and Hidden as the element itself says, before they are weighed
  // The text of the block this entry heads (Block entries only).
  double chars = 0;     // characters shown, white space not counted; wide characters count 3
  double linkChars = 0; // of them inside links
  int punctuation = 0;  // sentence punctuation marks
  // Over the whole subtree.
  double allChars = 0;
  double allLinkChars = 0;
  double value = 0; // of the block this entry heads
  double sum = 0;   // of every block in the subtree
};

bool isHtml(const GumboNode* node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
         node->v.element.tag == tag;
}

// Elements whose content is never text of the article.
bool isSkipped(const GumboNode* node) {
  if (node->v.element.tag_namespace == GUMBO_NAMESPACE_SVG || node->v.element.tag_namespace == GUMBO_NAMESPACE_MATHML)
    return node->v.element.tag_namespace == GUMBO_NAMESPACE_SVG;
  switch (node->v.element.tag) {
  case GUMBO_TAG_HEAD:
  case GUMBO_TAG_SCRIPT:
  case GUMBO_TAG_STYLE:
  case GUMBO_TAG_TEMPLATE:
  case GUMBO_TAG_NOSCRIPT:
  case GUMBO_TAG_IFRAME:
  case GUMBO_TAG_TEXTAREA:
  case GUMBO_TAG_SELECT:
  case GUMBO_TAG_OBJECT:
  case GUMBO_TAG_EMBED:
  case GUMBO_TAG_CANVAS:
  case GUMBO_TAG_VIDEO:
  case GUMBO_TAG_AUDIO:
  case GUMBO_TAG_MAP:
    return true;
  default:
    return false;
  }
}

bool isBlockTag(GumboTag tag) {
  switch (tag) {
  case GUMBO_TAG_P:
  case GUMBO_TAG_DIV:
  case GUMBO_TAG_BODY:
  case GUMBO_TAG_ADDRESS:
  case GUMBO_TAG_BLOCKQUOTE:
  case GUMBO_TAG_CENTER:
  case GUMBO_TAG_FIGURE:
  case GUMBO_TAG_FIGCAPTION:
  case GUMBO_TAG_FOOTER:
  case GUMBO_TAG_FORM:
  case GUMBO_TAG_HEADER:
  case GUMBO_TAG_PRE:
  case GUMBO_TAG_DETAILS:
  case GUMBO_TAG_SUMMARY:
  case GUMBO_TAG_DD:
  case GUMBO_TAG_DL:
  case GUMBO_TAG_DT:
  case GUMBO_TAG_OL:
  case GUMBO_TAG_UL:
  case GUMBO_TAG_LI:
  case GUMBO_TAG_H1:
  case GUMBO_TAG_H2:
  case GUMBO_TAG_H3:
  case GUMBO_TAG_H4:
  case GUMBO_TAG_H5:
  case GUMBO_TAG_H6:
  case GUMBO_TAG_ARTICLE:
  case GUMBO_TAG_ASIDE:
  case GUMBO_TAG_NAV:
  case GUMBO_TAG_SECTION:
  case GUMBO_TAG_MAIN:
  case GUMBO_TAG_TABLE:
  case GUMBO_TAG_TR:
  case GUMBO_TAG_TD:
  case GUMBO_TAG_TH:
  case GUMBO_TAG_CAPTION:
  case GUMBO_TAG_FIELDSET:
    return true;
  default:
    return false;
  }
}

// The attribute's value, lower-cased (ASCII), into buffer; false when absent.
bool lowered(const GumboNode* node, const char* name, std::string& buffer) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  if (!a) return false;
  buffer.assign(a->value);
  for (char& c : buffer)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return true;
}

enum class Furniture { None, Weak, Strong };

// Whether a class or id names page furniture. Long words count anywhere in a name
// ("commentlist", "site-footer"); short ones only as a whole part of it ("ad", "nav").
// Comments are strong: they are prose, as long as the article or longer, and still not it;
// so are the captions of a gallery of pictures beside the article.
Furniture namesFurniture(const std::string& names) {
  static const char* const strong[] = {"comment", "disqus",  "respond",  "reply",
                                       "replies", "gallery", "carousel", "slideshow"};
  for (const char* word : strong)
    if (names.find(word) != std::string::npos) return Furniture::Strong;
  static const char* const anywhere[] = {
      "comment", "sidebar",    "footer",     "share",      "social", "related", "recommend",  "advert",
      "sponsor", "newsletter", "breadcrumb", "popup",      "cookie", "navbar",  "navigation", "subscribe",
      "disqus",  "outbrain",   "taboola",    "pagination", "signup", "gallery", "carousel",   "slideshow"};
  static const char* const parts[] = {"ad", "ads", "nav", "menu", "side", "aside", "foot", "topbar", "modal", "skip"};
  for (const char* word : anywhere)
    if (names.find(word) != std::string::npos) return Furniture::Weak;
  // Split at everything that is not a letter or digit.
  size_t i = 0;
  while (i < names.size()) {
    while (i < names.size() && !std::isalnum(static_cast<unsigned char>(names[i])))
      ++i;
    size_t j = i;
    while (j < names.size() && std::isalnum(static_cast<unsigned char>(names[j])))
      ++j;
    if (j > i) {
      const std::string_view part(names.data() + i, j - i);
      for (const char* word : parts)
        if (part == word) return Furniture::Weak;
    }
    i = j;
  }
  return Furniture::None;
}

// Names of the article itself: they outweigh a furniture name on the same element
// ("article-header" is furniture, "post-content comments-open" is not).
bool namesArticle(const std::string& names) {
  static const char* const words[] = {"article-body",    "articlebody", "article_body",    "post-body",
                                      "postbody",        "post_body",   "entry-content",   "post-content",
                                      "story-body",      "storybody",   "article-content", "articlecontent",
                                      "article_content", "main-content"};
  for (const char* word : words)
    if (names.find(word) != std::string::npos) return true;
  return false;
}

bool isHiddenByStyle(const GumboNode* node, std::string& buffer) {
  if (gumbo_get_attribute(&node->v.element.attributes, "hidden")) return true;
  if (!lowered(node, "style", buffer)) return false;
  buffer.erase(std::remove(buffer.begin(), buffer.end(), ' '), buffer.end());
  return buffer.find("display:none") != std::string::npos || buffer.find("visibility:hidden") != std::string::npos;
}

bool isWide(char32_t u) {
  return (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF) || (u >= 0x3400 && u <= 0x4DBF) ||
         (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7AF) ||
         (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x20000 && u <= 0x3FFFD);
}

bool isWidePunctuation(char32_t u) {
  switch (u) {
  case U'，':
  case U'。':
  case U'！':
  case U'？':
  case U'；':
  case U'：':
  case U'、':
  case U'．':
    return true;
  default:
    return false;
  }
}

struct TextCount {
  double chars = 0;
  int punctuation = 0;
};

// Counts the characters of a text node straight from its UTF-8.
TextCount countText(const char* s) {
  TextCount out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    char32_t u = *p;
    int n = 1;
    if (u >= 0xF0 && p[1] && p[2] && p[3]) {
      u = ((u & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      n = 4;
    } else if (u >= 0xE0 && p[1] && p[2]) {
      u = ((u & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      n = 3;
    } else if (u >= 0xC0 && p[1]) {
      u = ((u & 0x1F) << 6) | (p[1] & 0x3F);
      n = 2;
    }
    if (u < 0x80) {
      const char c = char(u);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        p += n;
        continue;
      }
      // A mark that ends a clause: followed by white space or the end of the text, so the
      // dots of addresses and numbers do not count.
      if ((c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?') &&
          (p[1] == 0 || p[1] == ' ' || p[1] == '\n' || p[1] == '\r' || p[1] == '\t'))
        ++out.punctuation;
      out.chars += 1;
    } else if (u == 0xA0 || u == 0x3000) {
      // no-break and ideographic spaces
    } else if (isWidePunctuation(u)) {
      ++out.punctuation;
      out.chars += 3;
    } else {
      out.chars += isWide(u) ? 3 : 1;
    }
    p += n;
  }
  return out;
}

// The value of a block: what it adds to the body if it is taken in.
double blockValue(const Entry& e) {
  if (e.chars <= 0) return 0;
  if (e.flags & (Hidden | Form | Apart)) return 0;
  if (e.flags & Negative) return -e.chars;
  const double density = e.linkChars / e.chars;
  if (density > 0.5) return -e.chars;
  const double prose = e.chars - 2 * e.linkChars;
  // A label, a date, a heading: no sentence in it.
  if (e.punctuation == 0 && e.chars < 80) return e.linkChars > 0 ? -e.linkChars : 0;
  return prose + 10.0 * e.punctuation * (1 - density);
}

// Builds the entries of the body's elements in tree order and counts their text.
std::vector<Entry> collect(const GumboNode* body) {
  std::vector<Entry> entries;
  entries.reserve(4096);
  std::string buffer;
  struct Frame {
    const GumboNode* node;
    int parent;
  };
  std::vector<Frame> stack{{body, -1}};
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    const GumboNode* node = f.node;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
      if (f.parent < 0) continue;
      const TextCount count = countText(node->v.text.text);
      if (count.chars == 0) continue;
      const Entry& parent = entries[size_t(f.parent)];
      Entry& block = entries[size_t(parent.block)];
      block.chars += count.chars;
      block.punctuation += count.punctuation;
      if (parent.flags & Link) block.linkChars += count.chars;
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT || isSkipped(node)) continue;
    const int index = int(entries.size());
    const Entry* parent = f.parent >= 0 ? &entries[size_t(f.parent)] : nullptr;
    Entry e{node, f.parent, index, parent ? parent->flags & (Link | Form | Hidden) : 0u, 0u};
    const GumboTag tag = node->v.element.tag;
    const bool html = node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
    if (html && isBlockTag(tag))
      e.flags |= Block;
    else if (parent)
      e.block = parent->block;
    if (html) {
      if (tag == GUMBO_TAG_A && gumbo_get_attribute(&node->v.element.attributes, "href")) e.flags |= Link;
      if (tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6) e.flags |= Heading;
      if (tag == GUMBO_TAG_NAV || tag == GUMBO_TAG_ASIDE || tag == GUMBO_TAG_FOOTER) e.own |= Negative | Strong;
      if (tag == GUMBO_TAG_BUTTON || tag == GUMBO_TAG_LABEL || tag == GUMBO_TAG_INPUT) e.flags |= Form;
    }
    if (isHiddenByStyle(node, buffer)) e.flags |= Hidden;
    // Hidden from screen readers: often a decoration, but also a whole page behind a dialog.
    if (lowered(node, "aria-hidden", buffer) && buffer == "true") e.own |= Hidden;
    if (lowered(node, "itemprop", buffer) && buffer.find("articlebody") != std::string::npos) e.flags |= Marked;
    // Names on paragraphs and inline elements style text; they do not name parts of the page.
    // Nor on the page's main part or an article: there they are hooks of scripts and styles.
    if (parent && !(html && (tag == GUMBO_TAG_P || tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_MAIN ||
                             tag == GUMBO_TAG_ARTICLE || !(e.flags & Block)))) {
      std::string names;
      if (lowered(node, "class", buffer)) names = buffer;
      if (lowered(node, "id", buffer)) names += " " + buffer;
      if (!names.empty()) {
        if (namesArticle(names))
          e.flags |= Marked;
        else if (const Furniture f = namesFurniture(names); f != Furniture::None)
          e.own |= f == Furniture::Strong ? Negative | Strong | Apart : Negative;
      }
      if (lowered(node, "role", buffer) &&
          (buffer == "navigation" || buffer == "complementary" || buffer == "contentinfo" || buffer == "banner"))
        e.own |= Negative | Strong;
    }
    entries.push_back(e);
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = children.length; i > 0; --i)
      stack.push_back({static_cast<const GumboNode*>(children.data[i - 1]), index});
  }
  return entries;
}

// Works out the values. What an element says of itself (a furniture name, hidden) holds
// unless it holds most of the page's prose: pages hide their whole content from screen
// readers behind an open dialog, or call the wrapper of everything "has-sidebar". Comments
// may outweigh the article they follow, so a name must hold nearly all of it to be ignored.
void score(std::vector<Entry>& entries) {
  if (entries.empty()) return;
  for (Entry& e : entries) {
    e.allChars = e.chars;
    e.allLinkChars = e.linkChars;
    e.value = (e.flags & Block) ? blockValue(e) : 0;
    e.sum = std::max(0.0, e.value); // the prose of the subtree, for now
  }
  for (size_t i = entries.size(); i-- > 1;) {
    const Entry& e = entries[i];
    Entry& parent = entries[size_t(e.parent)];
    parent.allChars += e.allChars;
    parent.allLinkChars += e.allLinkChars;
    parent.sum += e.sum;
  }
  const double prose = entries.front().sum;
  for (Entry& e : entries) {
    if (e.parent >= 0) e.flags |= entries[size_t(e.parent)].flags & (Negative | Hidden | Apart);
    // A share bar or a list of related articles holds little prose; a wrapper named after
    // one of its parts ("share-container") holds the article.
    if ((e.own & Negative) && e.sum < ((e.own & Strong) ? 0.85 : 0.3) * prose) e.flags |= e.own & (Negative | Apart);
    if ((e.own & Hidden) && e.sum < 0.5 * prose) e.flags |= Hidden;
    if (e.flags & Marked) e.flags &= ~unsigned(Negative | Apart);
  }
  for (Entry& e : entries) {
    e.value = (e.flags & Block) ? blockValue(e) : 0;
    e.sum = e.value;
  }
  for (size_t i = entries.size(); i-- > 1;) {
    const Entry& e = entries[i];
    entries[size_t(e.parent)].sum += e.sum;
  }
}

// The topmost parts of the chosen element that are worth less than nothing, or hidden.
QList<HtmlElement> leftOut(const HtmlDocument& document, const std::vector<Entry>& entries, int chosen) {
  QList<HtmlElement> out;
  const size_t end = [&] {
    size_t i = size_t(chosen) + 1;
    while (i < entries.size()) {
      int p = entries[i].parent;
      while (p > chosen)
        p = entries[size_t(p)].parent;
      if (p != chosen) break;
      ++i;
    }
    return i;
  }();
  for (size_t i = size_t(chosen) + 1; i < end; ++i) {
    const Entry& e = entries[i];
    const Entry& parent = entries[size_t(e.parent)];
    const bool hidden = (e.flags & Hidden) && !(parent.flags & Hidden);
    const bool apart = (e.flags & Apart) && !(parent.flags & Apart) && e.allChars > 0;
    const bool worthless = e.sum < 0 && e.allChars > 0;
    if (!hidden && !apart && !worthless) continue;
    out << document.element(e.node);
    // Skip what it holds.
    size_t j = i + 1;
    while (j < end) {
      int p = entries[j].parent;
      while (p > int(i))
        p = entries[size_t(p)].parent;
      if (p != int(i)) break;
      ++j;
    }
    i = j - 1;
  }
  return out;
}

// The articleBody of the page's JSON-LD, where one is given.
QString jsonLdBody(const GumboNode* root) {
  QString found;
  std::vector<const GumboNode*> stack{root};
  std::string buffer;
  auto search = [&found](const QJsonValue& value, auto& self) -> void {
    if (!found.isEmpty()) return;
    if (value.isArray()) {
      for (const QJsonValue& v : value.toArray())
        self(v, self);
    } else if (value.isObject()) {
      const QJsonObject object = value.toObject();
      const QJsonValue body = object.value(QLatin1String("articleBody"));
      if (body.isString() && body.toString().trimmed().size() > found.size()) found = body.toString().trimmed();
      for (auto it = object.begin(); it != object.end() && found.isEmpty(); ++it)
        if (it->isObject() || it->isArray()) self(*it, self);
    }
  };
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    if (isHtml(node, GUMBO_TAG_SCRIPT)) {
      if (lowered(node, "type", buffer) && buffer.find("ld+json") != std::string::npos &&
          node->v.element.children.length > 0) {
        const auto* text = static_cast<const GumboNode*>(node->v.element.children.data[0]);
        if (text->type == GUMBO_NODE_TEXT || text->type == GUMBO_NODE_CDATA) {
          const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text->v.text.text));
          search(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), search);
        }
      }
      continue;
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
  return found;
}

// How much of a's characters b also has (as bags of non-space characters).
double shareOf(const QString& a, const QString& b) {
  QHash<QChar, int> bag;
  int n = 0;
  for (const QChar c : b)
    if (!c.isSpace()) ++bag[c.toLower()];
  int common = 0;
  for (const QChar c : a) {
    if (c.isSpace()) continue;
    ++n;
    auto it = bag.find(c.toLower());
    if (it != bag.end() && *it > 0) {
      --*it;
      ++common;
    }
  }
  return n ? double(common) / n : 0;
}

} // namespace

DetectedBody detect(const HtmlDocument& document) {
  DetectedBody out;
  out.code = QStringLiteral("none");
  const HtmlElement body = document.body();
  if (body.isNull()) return out;
  std::vector<Entry> entries = collect(body.node());
  score(entries);

  // Of a wrapper and what it wraps, worth the same, the inner one.
  int best = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].sum > 0 && (best < 0 || entries[i].sum >= entries[size_t(best)].sum)) best = int(i);

  if (best >= 0) {
    out.region.elements << document.element(entries[size_t(best)].node);
    out.region.removed = leftOut(document, entries, best);
    const GumboNode* node = entries[size_t(best)].node;
    const bool semantic =
        isHtml(node, GUMBO_TAG_ARTICLE) || isHtml(node, GUMBO_TAG_MAIN) || (entries[size_t(best)].flags & Marked);
    if (semantic) {
      out.code = QStringLiteral("article");
      out.how = QStringLiteral("正文元素 <%1>").arg(out.region.elements.first().tagName().toLower());
    } else {
      out.code = QStringLiteral("density");
      out.how = QStringLiteral("文字密度");
    }
    out.text = document.text(out.region);
  }

  // The page's own metadata, when it gives the body and the page's elements missed it.
  const QString meta = jsonLdBody(document.root().node());
  if (meta.size() >= 200 && (out.text.isEmpty() || shareOf(meta, out.text) < 0.6)) {
    out.region = {};
    out.text = meta;
    out.code = QStringLiteral("jsonld");
    out.how = QStringLiteral("JSON-LD articleBody");
  }

  if (out.text.isEmpty()) {
    // Nothing reads as prose: the whole page's text is all there is.
    out.region = {};
    out.region.elements << body;
    out.text = document.text(out.region);
    out.code = out.text.isEmpty() ? QStringLiteral("none") : QStringLiteral("density");
    out.how = out.text.isEmpty() ? QString() : QStringLiteral("整页文字");
    if (out.text.isEmpty()) out.region = {};
  }
  return out;
}

} // namespace BodyDetection
