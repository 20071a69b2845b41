/*
 * Builds a CSS selector that picks out exactly one given element of a parsed page. Candidate names
 * come from the element's id and classes, filtered by isStableName to drop numbered or state-like
 * names. matchesExactly parses each candidate with PageSelector and accepts it only when it
 * selects that element alone. selectorFor tries the element's own names first, then climbs toward
 * body, anchoring at the nearest ancestor a name finds and describing the path below it by tag or
 * nth-of-type.
 */
#include "agent/collection/elementselector.h"

#include "platform/pageselector.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace ElementSelector {

namespace {

QString stableId(const HtmlElement& e) {
  const QString id = e.attribute("id");
  return isStableName(id) ? id : QString();
}

// The position of an element among its siblings of the same tag, from 1.
int positionOfType(const HtmlElement& e) {
  // Counts same-tag siblings up to and including e, so the second li among other children gives 2.
  const HtmlElement parent = e.parent();
  if (parent.isNull()) return 1;
  int n = 0;
  const QString tag = e.tagName();
  for (const HtmlElement& sibling : parent.children()) {
    if (sibling.tagName() == tag) ++n;
    if (sibling == e) break;
  }
  return n;
}

} // namespace

bool isStableName(const QString& name) {
  // A stable name starts with a letter or underscore, has at most 40 characters, contains no run
  // of three or more digits and is not a listed state word in any case. For example, nav passes,
  // while item123 and Active fail.
  static const QRegularExpression plain(u"^[A-Za-z_][A-Za-z0-9_-]{0,39}$"_s);
  static const QRegularExpression number(u"[0-9]{3,}"_s);
  static const QStringList states = {u"active"_s, u"current"_s, u"selected"_s, u"open"_s,  u"show"_s,
                                     u"hidden"_s, u"visible"_s, u"clearfix"_s, u"first"_s, u"last"_s};
  return plain.match(name).hasMatch() && !number.match(name).hasMatch() && !states.contains(name.toLower());
}

QStringList stableClasses(const HtmlElement& e) {
  QStringList out;
  // A class repeated in the attribute is kept once, in its first position.
  for (const QString& c : e.attribute("class").split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts))
    if (isStableName(c) && !out.contains(c)) out << c;
  return out;
}

QStringList ownSelectors(const HtmlElement& e) {
  QStringList out;
  const QString tag = e.tagName().toLower();
  const QStringList classes = stableClasses(e);
  for (const QString& c : classes)
    out << u'.' + c << tag + u'.' + c;
  // Pairs come only from the first four classes: for classes a b c d e, the last pair is .c.d.
  for (int i = 0; i < classes.size(); ++i)
    for (int j = i + 1; j < classes.size() && j < 4; ++j)
      out << u'.' + classes.at(i) + u'.' + classes.at(j);
  // Shorter selectors are tried first, the stable sort keeping the order of equal lengths. An id
  // goes in front of them all.
  std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
  if (const QString id = stableId(e); !id.isEmpty()) out.prepend(u'#' + id);
  return out;
}

bool matchesExactly(const HtmlDocument& document, const QString& selector, const HtmlElement& element) {
  const PageSelector s = PageSelector::parse(selector);
  if (!s.isValid()) return false;
  const QList<HtmlElement> found = s.select(document);
  // A selector that also finds other elements, or finds a different one, is rejected.
  return found.size() == 1 && found.first() == element;
}

QString selectorFor(const HtmlDocument& document, const HtmlElement& element) {
  if (element.isNull()) return {};
  const QString tag = element.tagName().toLower();
  // These are returned by their tag alone, without any search.
  if (tag == u"body" || tag == u"html") return tag;
  for (const QString& s : ownSelectors(element))
    if (matchesExactly(document, s, element)) return s;
  // Below the nearest ancestor that a name finds: a name of the element, its tag, else
  // its position among the children of its kind.
  QStringList steps; // from the element up, each relative to the one above
  // Each pass looks at the parent of e; steps holds the position steps already climbed and is
  // reversed when joined.
  HtmlElement e = element;
  while (!e.isNull()) {
    const HtmlElement parent = e.parent();
    const QString t = e.tagName().toLower();
    const QString step = t + u":nth-of-type(%1)"_s.arg(positionOfType(e));
    // Reaching the top without an anchor gives a body-rooted path of positions, for example body >
    // div:nth-of-type(2) > p:nth-of-type(1).
    if (parent.isNull() || parent.tagName() == u"HTML")
      return u"body > "_s + QStringList(steps.rbegin(), steps.rend()).join(u" > "_s);
    QString anchor;
    for (const QString& s : ownSelectors(parent))
      if (matchesExactly(document, s, parent)) {
        anchor = s;
        break;
      }
    // The body anchors the path even when one of its own names was found.
    if (parent.tagName() == u"BODY") anchor = u"body"_s;
    if (!anchor.isEmpty()) {
      const QString tail = QStringList(steps.rbegin(), steps.rend()).join(u" > "_s);
      auto build = [&](const QString& first) {
        return anchor + u" > "_s + first + (tail.isEmpty() ? u""_s : u" > "_s + tail);
      };
      if (steps.isEmpty()) {
        // The element itself right below a named ancestor: by a name, by its tag, by position.
        for (const QString& s : ownSelectors(element))
          if (matchesExactly(document, anchor + u' ' + s, element)) return anchor + u' ' + s;
        // The tag alone is tried directly below the anchor, for example #main > ul.
        if (matchesExactly(document, anchor + u" > "_s + t, element)) return anchor + u" > "_s + t;
      } else if (matchesExactly(document, build(t), element)) {
        return build(t);
      }
      // The position step is the last try at this level. When it fails too, the climb goes one
      // level up with this step added to the path.
      if (matchesExactly(document, build(step), element)) return build(step);
    }
    steps << step;
    e = parent;
  }
  return {};
}

} // namespace ElementSelector
