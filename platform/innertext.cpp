#include "platform/innertext.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace HtmlTree {

namespace {

// What the element walk produces before white space and line breaks are settled.
struct Item {
  enum Kind {
    Text,      // text whose white space collapses
    Preserved, // text inside pre and its kin, kept as it is
    Hard,      // a string that always stands: the line break of br, the tab between cells
    Required,  // a count of required line breaks around a block
    Boundary,  // the edge of a cell: white space does not reach across it
  };
  Kind kind;
  QString text;
  int count = 0;
};

bool isHtml(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool hasAttribute(const GumboNode* node, const char* name) {
  return gumbo_get_attribute(&node->v.element.attributes, name) != nullptr;
}

// The parts of an inline picture that describe it or style it, which a browser never
// draws as text: its title and description, its style sheets, scripts and definitions.
bool isSvgNonText(const GumboNode* node) {
  GumboStringPiece piece = node->v.element.original_tag;
  if (piece.data) gumbo_tag_from_original_text(&piece);
  const QString name = node->v.element.tag != GUMBO_TAG_UNKNOWN
                           ? QString::fromLatin1(gumbo_normalized_tagname(node->v.element.tag))
                           : QString::fromUtf8(piece.data, qsizetype(piece.length));
  for (const char* tag : {"title", "desc", "style", "script", "defs", "metadata"})
    if (name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Elements a browser does not render when no style sheet says otherwise, or whose content
// it does not show as text.
bool rendersNothing(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEMPLATE) return true;
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  if (hasAttribute(node, "hidden")) return true;
  if (node->v.element.tag_namespace == GUMBO_NAMESPACE_SVG) return isSvgNonText(node);
  if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (node->v.element.tag) {
  case GUMBO_TAG_HEAD:
  case GUMBO_TAG_TITLE:
  case GUMBO_TAG_SCRIPT:
  case GUMBO_TAG_STYLE:
  case GUMBO_TAG_TEMPLATE:
  case GUMBO_TAG_NOSCRIPT:
  case GUMBO_TAG_AREA:
  case GUMBO_TAG_BASE:
  case GUMBO_TAG_BASEFONT:
  case GUMBO_TAG_DATALIST:
  case GUMBO_TAG_LINK:
  case GUMBO_TAG_META:
  case GUMBO_TAG_NOEMBED:
  case GUMBO_TAG_NOFRAMES:
  case GUMBO_TAG_PARAM:
  case GUMBO_TAG_RP:
  case GUMBO_TAG_IFRAME:
  case GUMBO_TAG_TEXTAREA:
  case GUMBO_TAG_VIDEO:
  case GUMBO_TAG_AUDIO:
  case GUMBO_TAG_CANVAS:
    return true;
  case GUMBO_TAG_INPUT: {
    const GumboAttribute* type = gumbo_get_attribute(&node->v.element.attributes, "type");
    return type && QString::fromUtf8(type->value).compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0;
  }
  default:
    return false;
  }
}

// Block-level elements of a browser's default style; the value is the count of required
// line breaks before and after them.
int requiredBreaks(const GumboNode* node) {
  if (!isHtml(node)) return 0;
  switch (node->v.element.tag) {
  case GUMBO_TAG_P:
    return 2;
  case GUMBO_TAG_HTML:
  case GUMBO_TAG_BODY:
  case GUMBO_TAG_ADDRESS:
  case GUMBO_TAG_BLOCKQUOTE:
  case GUMBO_TAG_CENTER:
  case GUMBO_TAG_DIV:
  case GUMBO_TAG_FIGURE:
  case GUMBO_TAG_FIGCAPTION:
  case GUMBO_TAG_FOOTER:
  case GUMBO_TAG_FORM:
  case GUMBO_TAG_HEADER:
  case GUMBO_TAG_HR:
  case GUMBO_TAG_LEGEND:
  case GUMBO_TAG_LISTING:
  case GUMBO_TAG_MAIN:
  case GUMBO_TAG_PLAINTEXT:
  case GUMBO_TAG_PRE:
  case GUMBO_TAG_XMP:
  case GUMBO_TAG_DETAILS:
  case GUMBO_TAG_SUMMARY:
  case GUMBO_TAG_DD:
  case GUMBO_TAG_DL:
  case GUMBO_TAG_DT:
  case GUMBO_TAG_OL:
  case GUMBO_TAG_UL:
  case GUMBO_TAG_MENU:
  case GUMBO_TAG_DIR:
  case GUMBO_TAG_LI:
  case GUMBO_TAG_H1:
  case GUMBO_TAG_H2:
  case GUMBO_TAG_H3:
  case GUMBO_TAG_H4:
  case GUMBO_TAG_H5:
  case GUMBO_TAG_H6:
  case GUMBO_TAG_HGROUP:
  case GUMBO_TAG_ARTICLE:
  case GUMBO_TAG_ASIDE:
  case GUMBO_TAG_NAV:
  case GUMBO_TAG_SECTION:
  case GUMBO_TAG_TABLE:
  case GUMBO_TAG_CAPTION:
  case GUMBO_TAG_FIELDSET:
  case GUMBO_TAG_OPTGROUP:
  case GUMBO_TAG_OPTION:
  case GUMBO_TAG_FRAMESET:
  case GUMBO_TAG_FRAME:
    return 1;
  default:
    return 0;
  }
}

bool keepsWhiteSpace(const GumboNode* node) {
  if (!isHtml(node)) return false;
  const GumboTag t = node->v.element.tag;
  return t == GUMBO_TAG_PRE || t == GUMBO_TAG_LISTING || t == GUMBO_TAG_XMP || t == GUMBO_TAG_PLAINTEXT;
}

bool isCell(const GumboNode* node) {
  return isHtml(node) && (node->v.element.tag == GUMBO_TAG_TD || node->v.element.tag == GUMBO_TAG_TH);
}

// White space between the parts of a table is not rendered.
bool isTablePart(const GumboNode* node) {
  if (!isHtml(node)) return false;
  const GumboTag t = node->v.element.tag;
  return t == GUMBO_TAG_TABLE || t == GUMBO_TAG_TBODY || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT ||
         t == GUMBO_TAG_TR || t == GUMBO_TAG_COLGROUP;
}

bool hasLaterCell(const GumboNode* cell) {
  const GumboNode* parent = cell->parent;
  if (!parent) return false;
  const GumboVector& children = parent->v.element.children;
  for (unsigned int i = cell->index_within_parent + 1; i < children.length; ++i)
    if (isCell(static_cast<const GumboNode*>(children.data[i]))) return true;
  return false;
}

const GumboNode* tableOf(const GumboNode* row) {
  for (const GumboNode* p = row->parent; p; p = p->parent)
    if (isHtml(p) && p->v.element.tag == GUMBO_TAG_TABLE) return p;
  return nullptr;
}

// The text of a node. The parser's texts are valid UTF-8 and mostly Chinese, which Qt's
// general decoder reads a character at a time with every check; this loop reads the well-formed
// sequences straight and leaves anything else to that decoder.
QString fromParser(const char* utf8) {
  const auto* p = reinterpret_cast<const uchar*>(utf8);
  const std::size_t n = std::strlen(utf8);
  QString out(qsizetype(n), Qt::Uninitialized);
  char16_t* w = reinterpret_cast<char16_t*>(out.data());
  const uchar* const end = p + n;
  while (p < end) {
    const uchar b = *p;
    if (b < 0x80) {
      *w++ = b;
      ++p;
    } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || (b == 0xEF && p[1] != 0xBF)) && end - p >= 3 &&
               (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      // Three bytes without an overlong form, a surrogate or the specials at the end of the
      // plane: CJK and its full-width punctuation.
      *w++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      *w++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else {
      return QString::fromUtf8(utf8, qsizetype(n));
    }
  }
  out.truncate(w - reinterpret_cast<const char16_t*>(out.constData()));
  return out;
}

void appendText(std::vector<Item>& items, const GumboNode* node, bool preserved) {
  const QString text = fromParser(node->v.text.text);
  if (text.isEmpty()) return;
  items.push_back({preserved ? Item::Preserved : Item::Text, text, 0});
}

QString descendantText(const GumboNode* element) {
  QString out;
  std::vector<const GumboNode*> stack{element};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      out += fromParser(node->v.text.text);
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      const GumboVector& children = node->v.element.children;
      for (unsigned int i = children.length; i > 0; --i)
        stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
  }
  out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return out;
}

// Walks the children of element in tree order and lists what each contributes.
std::vector<Item> collectItems(const GumboNode* element, const QSet<const GumboNode*>* skip) {
  std::vector<Item> items;
  QHash<const GumboNode*, const GumboNode*> lastRowOfTable;
  int preDepth = 0;
  for (const GumboNode* p = element; p; p = p->parent)
    if (keepsWhiteSpace(p)) ++preDepth;

  struct Frame {
    const GumboNode* node;
    bool leaving;
  };
  std::vector<Frame> stack;
  const GumboVector& top = element->v.element.children;
  for (unsigned int i = top.length; i > 0; --i)
    stack.push_back({static_cast<const GumboNode*>(top.data[i - 1]), false});

  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    const GumboNode* node = f.node;
    if (f.leaving) {
      if (isCell(node)) {
        items.push_back({Item::Boundary, {}, 0});
        if (hasLaterCell(node)) items.push_back({Item::Hard, QStringLiteral("\t"), 0});
      } else if (isHtml(node) && node->v.element.tag == GUMBO_TAG_TR) {
        const GumboNode* table = tableOf(node);
        const GumboNode* last = nullptr;
        if (table) {
          auto it = lastRowOfTable.find(table);
          if (it == lastRowOfTable.end()) {
            const QList<const GumboNode*> rows = ownRows(table);
            it = lastRowOfTable.insert(table, rows.isEmpty() ? nullptr : rows.last());
          }
          last = it.value();
        }
        if (node != last) items.push_back({Item::Hard, QStringLiteral("\n"), 0});
      }
      if (keepsWhiteSpace(node)) --preDepth;
      if (const int n = requiredBreaks(node)) items.push_back({Item::Required, {}, n});
      continue;
    }
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
      appendText(items, node, preDepth > 0);
      break;
    case GUMBO_NODE_WHITESPACE:
      if (!(node->parent && isTablePart(node->parent))) appendText(items, node, preDepth > 0);
      break;
    case GUMBO_NODE_ELEMENT: {
      if (rendersNothing(node)) break;
      if (skip && skip->contains(node)) break;
      if (isHtml(node) && node->v.element.tag == GUMBO_TAG_BR) {
        items.push_back({Item::Hard, QStringLiteral("\n"), 0});
        break;
      }
      if (const int n = requiredBreaks(node)) items.push_back({Item::Required, {}, n});
      if (isCell(node)) items.push_back({Item::Boundary, {}, 0});
      if (keepsWhiteSpace(node)) ++preDepth;
      stack.push_back({node, true});
      const GumboVector& children = node->v.element.children;
      for (unsigned int i = children.length; i > 0; --i)
        stack.push_back({static_cast<const GumboNode*>(children.data[i - 1]), false});
      break;
    }
    default: // comments, templates
      break;
    }
  }
  return items;
}

// East Asian wide and full-width characters other than Hangul: the scripts written
// without spaces between words.
bool isWide(char32_t u) {
  return (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF) || (u >= 0x3400 && u <= 0x4DBF) ||
         (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) || (u >= 0xF900 && u <= 0xFAFF) ||
         (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x20000 && u <= 0x3FFFD);
}

char32_t codePointAt(const QString& text, qsizetype i) {
  const QChar c = text[i];
  if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(c, text[i + 1]);
  return c.unicode();
}

char32_t lastCodePoint(const QString& text) {
  if (text.isEmpty()) return 0;
  const qsizetype n = text.size();
  if (text[n - 1].isLowSurrogate() && n >= 2 && text[n - 2].isHighSurrogate())
    return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
  return text[n - 1].unicode();
}

bool isCollapsible(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

} // namespace

bool isHtmlElement(const GumboNode* node, GumboTag tag) {
  return node && isHtml(node) && node->v.element.tag == tag;
}

QList<const GumboNode*> ownRows(const GumboNode* table) {
  QList<const GumboNode*> rows;
  if (!isHtmlElement(table, GUMBO_TAG_TABLE)) return rows;
  const GumboVector& children = table->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (isHtmlElement(child, GUMBO_TAG_TR)) {
      rows << child;
    } else if (isHtmlElement(child, GUMBO_TAG_THEAD) || isHtmlElement(child, GUMBO_TAG_TBODY) ||
               isHtmlElement(child, GUMBO_TAG_TFOOT)) {
      const GumboVector& sectionRows = child->v.element.children;
      for (unsigned int j = 0; j < sectionRows.length; ++j) {
        const auto* row = static_cast<const GumboNode*>(sectionRows.data[j]);
        if (isHtmlElement(row, GUMBO_TAG_TR)) rows << row;
      }
    }
  }
  return rows;
}

QList<const GumboNode*> cells(const GumboNode* row) {
  QList<const GumboNode*> out;
  if (!isHtmlElement(row, GUMBO_TAG_TR)) return out;
  const GumboVector& children = row->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (isCell(child)) out << child;
  }
  return out;
}

QString innerText(const GumboNode* element) {
  return innerText(element, {});
}

QString innerText(const GumboNode* element, const QSet<const GumboNode*>& skip) {
  if (!element || (element->type != GUMBO_NODE_ELEMENT && element->type != GUMBO_NODE_TEMPLATE)) return {};
  // An element that is not rendered gives the text it holds, as written.
  for (const GumboNode* p = element; p && p->type != GUMBO_NODE_DOCUMENT; p = p->parent)
    if (rendersNothing(p)) return descendantText(element);

  const std::vector<Item> items = collectItems(element, skip.isEmpty() ? nullptr : &skip);
  QString out;
  qsizetype expected = 0;
  for (const Item& item : items)
    expected += item.text.size() + 2;
  out.reserve(expected);
  int pendingBreaks = 0;      // required line breaks waiting for the next text
  bool pendingSpace = false;  // a collapsed white-space run waiting for the next text
  bool spaceHadBreak = false; // that run held a line break of the source
  bool lineStart = true;      // white space at the start of a line is not rendered
  bool anyText = false;       // required line breaks never stand at the start
  auto dropSpace = [&] {
    pendingSpace = false;
    spaceHadBreak = false;
  };
  // Line breaks go out as CR LF at once: the text is long, and a second pass over it to
  // widen them costs as much as the walk.
  static const QString crlf = QStringLiteral("\r\n");
  auto beginText = [&] {
    if (anyText)
      for (int k = 0; k < pendingBreaks; ++k)
        out += crlf;
    pendingBreaks = 0;
    if (pendingSpace) out += u' ';
    dropSpace();
    anyText = true;
  };
  for (const Item& item : items) {
    switch (item.kind) {
    case Item::Text:
      for (qsizetype i = 0; i < item.text.size();) {
        const QChar c = item.text[i];
        if (isCollapsible(c)) {
          if (!lineStart) {
            pendingSpace = true;
            spaceHadBreak = spaceHadBreak || c == u'\n' || c == u'\r';
          }
          ++i;
          continue;
        }
        // Chinese text wrapped in the source reads on without a space where it was wrapped.
        if (pendingSpace && spaceHadBreak && isWide(lastCodePoint(out)) && isWide(codePointAt(item.text, i)))
          dropSpace();
        beginText();
        // A run without white space goes in whole: nothing is pending inside it.
        qsizetype end = i + 1;
        while (end < item.text.size() && !isCollapsible(item.text[end]))
          ++end;
        out.append(item.text.constData() + i, end - i);
        lineStart = false;
        i = end;
      }
      break;
    case Item::Preserved:
      if (item.text.isEmpty()) break;
      beginText();
      for (qsizetype from = 0; from < item.text.size();) {
        qsizetype nl = item.text.indexOf(u'\n', from);
        if (nl < 0) nl = item.text.size();
        out.append(item.text.constData() + from, nl - from);
        if (nl < item.text.size()) out += crlf;
        from = nl + 1;
      }
      lineStart = item.text.back() == u'\n';
      break;
    case Item::Hard:
      dropSpace();
      beginText();
      if (item.text == u"\n")
        out += crlf;
      else
        out += item.text;
      lineStart = true;
      break;
    case Item::Required:
      dropSpace();
      lineStart = true;
      pendingBreaks = std::max(pendingBreaks, item.count);
      break;
    case Item::Boundary:
      dropSpace();
      lineStart = true;
      break;
    }
  }
  return out;
}

} // namespace HtmlTree
