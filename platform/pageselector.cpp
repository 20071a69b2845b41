/*
 * Turns a selector written as CSS or as XPath into a compiled libxml2 XPath expression and runs it
 * over a page's XML tree to pick out elements. parse treats text that starts with "/" or "(" as
 * XPath; anything else goes through CssReader, which translates CSS into XPath 1.0. The expression
 * is then checked: XPath text is scanned for unknown functions and variables, compiled, and
 * evaluated once on a one-element probe document. select evaluates the shared compiled expression
 * on the document's tree. It maps other nodes to their elements, drops duplicates and restores
 * document order.
 */
#include "platform/pageselector.h"
#include "platform/xmltree.h"

#include <gumbo.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Sole owner of a compiled expression, which it frees on destruction; copying is deleted so the
// expression is freed once, and copies of a PageSelector share it through a shared_ptr.
struct PageSelector::Compiled {
  explicit Compiled(xmlXPathCompExprPtr e) : expr(e) {}
  ~Compiled() { xmlXPathFreeCompExpr(expr); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  xmlXPathCompExprPtr expr;
};

namespace {

// ---------------------------------------------------------------- CSS to XPath

// A quoted XPath string with the value as it stands.
QString literal(const QString& value) {
  // XPath 1.0 strings have no escapes, so a value holding both quote kinds is split at each
  // apostrophe and rebuilt with concat: it's "x" becomes concat('it', "'", 's "x"').
  if (!value.contains(u'\'')) return u'\'' + value + u'\'';
  if (!value.contains(u'"')) return u'"' + value + u'"';
  QStringList parts;
  const QStringList pieces = value.split(u'\'');
  for (int i = 0; i < pieces.size(); ++i) {
    if (i > 0) parts << u"\"'\""_s;
    if (!pieces.at(i).isEmpty()) parts << u'\'' + pieces.at(i) + u'\'';
  }
  return u"concat("_s + parts.join(u", "_s) + u')';
}

// The test that a white-space separated list (class, rel) holds the word.
QString holdsWord(const QString& attribute, const QString& word) {
  // Padding both the list and the word with spaces keeps "a" from matching inside "ab", and
  // normalize-space turns tabs and line breaks into single spaces: class="btn  big" becomes " btn
  // big ", which contains " big ". An empty word, or one with a blank in it, can never be one item
  // of the list.
  if (word.isEmpty() || word.contains(QRegularExpression(u"\\s"_s))) return u"false()"_s;
  return u"contains(concat(' ', normalize-space(%1), ' '), %2)"_s.arg(attribute, literal(u' ' + word + u' '));
}

// Tests are joined with " and ", which binds tighter than " or ", so a test such as the |= one
// must be bracketed to keep its meaning.
QString parenthesised(const QString& condition) {
  return condition.contains(u" or "_s) ? u'(' + condition + u')' : condition;
}

// One compound selector: an element name ("*" for any) and the tests on the element.
struct Compound {
  // "*" selects an element of any name.
  QString type = u"*"_s;
  QStringList tests;

  // The step that selects such elements on an axis.
  [[nodiscard]] QString step() const {
    // For example, div with the test @id = 'x' gives div[@id = 'x'].
    QString s = type;
    if (!tests.isEmpty()) {
      QStringList parts;
      for (const QString& t : tests)
        parts << parenthesised(t);
      s += u'[' + parts.join(u" and "_s) + u']';
    }
    return s;
  }
  // The test that the context element is such an element.
  [[nodiscard]] QString condition() const {
    // Used where the element is already reached, for "+" and inside :not(): div with a class test
    // gives "self::div and contains(...)", and "true()" when there is nothing to test.
    QStringList parts;
    if (type != u"*") parts << u"self::"_s + type;
    for (const QString& t : tests)
      parts << parenthesised(t);
    return parts.isEmpty() ? u"true()"_s : parts.join(u" and "_s);
  }
};

// Recursive-descent reader over m_s with the cursor m_i. Each read method returns false on failure
// after fail() records a message, and every caller passes that false straight up.
class CssReader {
public:
  explicit CssReader(const QString& css) : m_s(css) {}

  // The XPath of the whole selector list; "" with error() set when it cannot be read.
  QString translate() {
    QStringList alternatives;
    skipSpace();
    if (atEnd()) {
      fail(u"the selector is empty"_s);
      return {};
    }
    // Each comma-separated complex selector becomes its own path, and the paths are joined as an
    // XPath union: "a, b" gives "//a | //b".
    for (;;) {
      QString path;
      if (!readComplex(&path)) return {};
      alternatives << path;
      if (atEnd()) break;
      if (peek() != u',') {
        fail(u"unexpected \"%1\" %2"_s.arg(peek()).arg(here()));
        return {};
      }
      ++m_i;
      skipSpace();
      if (atEnd()) {
        fail(u"a selector is expected after the last \",\""_s);
        return {};
      }
    }
    return alternatives.join(u" | "_s);
  }
  [[nodiscard]] const QString& error() const { return m_error; }

private:
  // Caps how deep :not() may hold :not(), so that readCompound and readPseudo cannot recurse
  // without bound.
  static constexpr int kMaxNesting = 16;

  [[nodiscard]] bool atEnd() const { return m_i >= m_s.size(); }
  // Past the end this gives a null QChar, which equals none of the characters tested, so callers
  // can peek without checking bounds.
  [[nodiscard]] QChar peek(qsizetype ahead = 0) const {
    return m_i + ahead < m_s.size() ? m_s.at(m_i + ahead) : QChar();
  }
  // Positions in messages count from 1.
  [[nodiscard]] QString here() const { return u"at character %1"_s.arg(m_i + 1); }
  // Keeps only the first message, so outer callers failing in turn do not hide the inner, more
  // precise cause.
  bool fail(const QString& message) {
    if (m_error.isEmpty()) m_error = message;
    return false;
  }
  static bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
  bool skipSpace() {
    const qsizetype from = m_i;
    while (!atEnd() && isSpace(peek()))
      ++m_i;
    return m_i > from;
  }
  static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() >= 0x80; }
  // A name may start with an escape, with "-" followed by a name character or an escape, or with
  // any non-digit name character. A leading digit therefore does not begin an element name,
  // although readName accepts one after "#" or ".".
  [[nodiscard]] bool atNameStart() const {
    const QChar c = peek();
    if (c == u'\\') return true;
    if (c == u'-') return isNameChar(peek(1)) || peek(1) == u'\\';
    return isNameChar(c) && !c.isDigit();
  }

  // A name, escapes read. Leading digits are let through: ids and classes of real pages
  // start with them, and a browser's own selector escapes them only for its parser's sake.
  bool readName(QString* out, const QString& what) {
    out->clear();
    while (!atEnd()) {
      const QChar c = peek();
      if (c == u'\\') {
        ++m_i;
        if (atEnd()) return fail(u"\"\\\" at the end of the selector escapes nothing"_s);
        *out += readEscape();
      } else if (isNameChar(c)) {
        *out += c;
        ++m_i;
      } else {
        break;
      }
    }
    if (out->isEmpty()) return fail(u"%1 is expected %2"_s.arg(what, here()));
    return true;
  }
  // The character of an escape, the backslash already read: up to six hex digits and one
  // blank after them, or the character itself.
  QString readEscape() {
    // A non-hex character stands for itself: "\." gives ".". Hex digits give a code point, and one
    // blank after them is consumed, so "\31 23" gives "1" and leaves "23". Zero, values above
    // U+10FFFF and surrogates become U+FFFD.
    if (!isHexDigit(peek())) {
      const QChar c = peek();
      ++m_i;
      return QString(c);
    }
    char32_t code = 0;
    for (int digits = 0; digits < 6 && isHexDigit(peek()); ++digits, ++m_i)
      code = code * 16 + char32_t(QString(peek()).toUInt(nullptr, 16));
    if (isSpace(peek())) ++m_i;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    return QString::fromUcs4(&code, 1);
  }
  static bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  }

  // The cursor is on the opening quote; only the same quote closes the string, and the other kind
  // is kept as it stands. A backslash that is the last character is kept as a plain character. On
  // an unclosed string the cursor goes back to the opening quote, so the message names that place.
  bool readString(QString* out) {
    const QChar quote = peek();
    const qsizetype start = m_i;
    ++m_i;
    out->clear();
    while (!atEnd() && peek() != quote) {
      if (peek() == u'\\' && m_i + 1 < m_s.size()) {
        ++m_i;
        if (peek() == u'\n') {
          ++m_i; // an escaped line break continues the string
          continue;
        }
        *out += readEscape();
        continue;
      }
      *out += peek();
      ++m_i;
    }
    if (atEnd()) {
      m_i = start;
      return fail(u"the string opened %1 is not closed"_s.arg(here()));
    }
    ++m_i;
    return true;
  }

  // The first compound may be anywhere in the page ("//"). After it, whitespace alone means
  // descendant, ">" child, "~" any later sibling. "+" means the very next element sibling: "h1 +
  // p" gives "//h1/following-sibling::*[1][self::p]". Putting the type in the step,
  // following-sibling::p[1], would pick the first later p even when another element lies between.
  // A character that directly follows a compound, with no blank and no combinator, is an error.
  bool readComplex(QString* path) {
    Compound first;
    if (!readCompound(&first, 0)) return false;
    *path = u"//"_s + first.step();
    for (;;) {
      // Whether blanks were skipped; only then may a compound follow without a combinator.
      const bool space = skipSpace();
      if (atEnd() || peek() == u',') return true;
      QChar combinator = u' ';
      if (peek() == u'>' || peek() == u'+' || peek() == u'~') {
        combinator = peek();
        ++m_i;
        skipSpace();
        if (atEnd() || peek() == u',')
          return fail(u"a selector is expected after \"%1\" %2"_s.arg(combinator).arg(here()));
      } else if (!space) {
        return fail(u"unexpected \"%1\" %2"_s.arg(peek()).arg(here()));
      }
      Compound next;
      if (!readCompound(&next, 0)) return false;
      switch (combinator.unicode()) {
      case u'>':
        *path += u'/' + next.step();
        break;
      case u'+': {
        *path += u"/following-sibling::*[1]"_s;
        const QString c = next.condition();
        if (c != u"true()") *path += u'[' + c + u']';
        break;
      }
      case u'~':
        *path += u"/following-sibling::"_s + next.step();
        break;
      default:
        *path += u"//"_s + next.step();
        break;
      }
    }
  }

  // Reads an optional element name or "*", then any run of "#id", ".class", "[...]" and ":pseudo"
  // tests. outerType is the element name of the enclosing compound when reading inside :not(). The
  // name is lowered so that DIV and div select alike.
  bool readCompound(Compound* c, int nesting, const QString& outerType = QString()) {
    const qsizetype start = m_i;
    if (peek() == u'*') {
      ++m_i;
    } else if (atNameStart()) {
      QString name;
      if (!readName(&name, u"an element name"_s)) return false;
      c->type = name.toLower();
    }
    if (peek() == u'|') return fail(u"namespaces (\"|\" %1) are not supported"_s.arg(here()));
    for (;;) {
      const QChar ch = peek();
      if (ch == u'#') {
        ++m_i;
        QString id;
        if (!readName(&id, u"an id after \"#\""_s)) return false;
        c->tests << u"@id = "_s + literal(id);
      } else if (ch == u'.') {
        ++m_i;
        QString cls;
        if (!readName(&cls, u"a class name after \".\""_s)) return false;
        c->tests << holdsWord(u"@class"_s, cls);
      } else if (ch == u'[') {
        if (!readAttribute(c)) return false;
      } else if (ch == u':') {
        if (!readPseudo(c, nesting, outerType)) return false;
      } else {
        break;
      }
    }
    // Nothing was read, as with a leading ">" or with ",,".
    if (m_i == start) {
      if (atEnd()) return fail(u"a selector is expected at the end"_s);
      return fail(u"a selector is expected %1, not \"%2\""_s.arg(here()).arg(peek()));
    }
    return true;
  }

  // Reads "[name]" or "[name op value flag]". Each operator becomes an XPath 1.0 test on @name; a
  // trailing "i" makes the test ignore ASCII case on both sides, and "s" keeps case.
  bool readAttribute(Compound* c) {
    const qsizetype open = m_i;
    ++m_i;
    skipSpace();
    QString name;
    if (!readName(&name, u"an attribute name after \"[\""_s)) return false;
    // A "|" followed by "=" is the |= operator; any other "|" here would be a namespace prefix.
    if (peek() == u'|' && peek(1) != u'=') return fail(u"namespaces (\"|\" %1) are not supported"_s.arg(here()));
    name = name.toLower();
    skipSpace();
    // The cursor goes back to the "[" so the message names where the bracket opened.
    if (atEnd()) {
      m_i = open;
      return fail(u"the \"[\" %1 is not closed"_s.arg(here()));
    }
    if (peek() == u']') {
      ++m_i;
      c->tests << u'@' + name;
      return true;
    }
    QString op;
    if (peek() == u'=') {
      op = u"="_s;
      ++m_i;
    } else if (QStringLiteral("~|^$*").contains(peek()) && peek(1) == u'=') {
      op = QString(peek()) + u'=';
      m_i += 2;
    } else {
      return fail(u"an attribute test (=, ~=, |=, ^=, $=, *=) or \"]\" is expected %1"_s.arg(here()));
    }
    skipSpace();
    QString value;
    if (peek() == u'"' || peek() == u'\'') {
      if (!readString(&value)) return false;
    } else if (!readName(&value, u"a value after \"%1\""_s.arg(op))) {
      return false;
    }
    skipSpace();
    bool ignoreCase = false;
    // The flag letter is read only after the value, so an unquoted value such as bi is read whole
    // by readName and never taken as a flag.
    if (peek() == u'i' || peek() == u'I' || peek() == u's' || peek() == u'S') {
      ignoreCase = peek().toLower() == u'i';
      ++m_i;
      skipSpace();
    }
    if (peek() != u']') {
      if (atEnd()) {
        m_i = open;
        return fail(u"the \"[\" %1 is not closed"_s.arg(here()));
      }
      return fail(u"\"]\" is expected %1, not \"%2\""_s.arg(here()).arg(peek()));
    }
    ++m_i;
    QString attr = u'@' + name;
    if (ignoreCase) {
      // ASCII letters only, as HTML compares such values.
      attr = u"translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"_s.arg(attr);
      QString lower;
      for (const QChar ch : value)
        lower += (ch >= u'A' && ch <= u'Z') ? ch.toLower() : ch;
      value = lower;
    }
    // |= matches the value itself or the value followed by "-": [lang|=en] matches "en" and
    // "en-US".
    const QString v = literal(value);
    if (op == u"=")
      c->tests << u"%1 = %2"_s.arg(attr, v);
    else if (op == u"~=")
      c->tests << holdsWord(attr, value);
    else if (op == u"|=")
      c->tests << u"%1 = %2 or starts-with(%1, %3)"_s.arg(attr, v, literal(value + u'-'));
    // An empty value matches nothing for ^=, $= and *=.
    else if (value.isEmpty())
      c->tests << u"false()"_s;
    else if (op == u"^=")
      c->tests << u"starts-with(%1, %2)"_s.arg(attr, v);
    else if (op == u"$=")
      c->tests << u"substring(%1, string-length(%1) - %2) = %3"_s.arg(attr).arg(value.size() - 1).arg(v);
    else
      c->tests << u"contains(%1, %2)"_s.arg(attr, v);
    return true;
  }

  // The argument of a functional pseudo-class, up to its closing parenthesis.
  bool readArgument(QString* out, const QString& pseudo) {
    // The cursor is on "(", and the argument runs to the first ")" after it; inner parentheses are
    // not counted.
    const qsizetype open = m_i;
    const qsizetype close = m_s.indexOf(u')', m_i);
    if (close < 0) return fail(u"the \"(\" of :%1 %2 is not closed"_s.arg(pseudo, here()));
    *out = m_s.mid(open + 1, close - open - 1).trimmed();
    m_i = close + 1;
    return true;
  }

  // an+b, odd, even: the steps and the first place.
  bool readNth(const QString& argument, const QString& pseudo, int* a, int* b) {
    // Blanks are removed and case lowered first, so "2N + 1" reads like "2n+1". odd is 2n+1 and
    // even is 2n. A lone number gives a = 0. "n" without a coefficient means 1, so "-n+3" captures
    // "-", "", "+", "3" and gives a = -1, b = 3. The six-digit caps keep toInt within int.
    QString s = argument.toLower();
    s.remove(QRegularExpression(u"\\s+"_s));
    if (s == u"odd") {
      *a = 2;
      *b = 1;
      return true;
    }
    if (s == u"even") {
      *a = 2;
      *b = 0;
      return true;
    }
    static const QRegularExpression number(u"^[+-]?\\d{1,6}$"_s);
    static const QRegularExpression formula(u"^([+-]?)(\\d{0,6})n(?:([+-])(\\d{1,6}))?$"_s);
    if (number.match(s).hasMatch()) {
      *a = 0;
      *b = s.toInt();
      return true;
    }
    const QRegularExpressionMatch m = formula.match(s);
    if (!m.hasMatch()) return fail(u":%1() takes an+b, a number, odd or even, not \"%2\""_s.arg(pseudo, argument));
    *a = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    if (m.captured(1) == u"-") *a = -*a;
    *b = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    if (m.captured(3) == u"-") *b = -*b;
    return true;
  }

  // The test that the element's place among the siblings counted (1 for the first) is an+b
  // for some n >= 0.
  static QString nthTest(const QString& siblings, int a, int b) {
    // With place p = before + 1, the test asks for p = an+b with n >= 0. For a = 0, p must equal
    // b, which is impossible for b < 1. For a > 0, p - b must be a multiple of a and p >= b; that
    // bound is added only when b > 1, since before >= 0 already holds. 3n+2 gives "before >= 1 and
    // (before - 1) mod 3 = 0", places 2, 5, 8. For a < 0, p <= b is needed: -n+3 gives places 1 to
    // 3.
    const QString before = u"count(%1)"_s.arg(siblings); // the place minus one
    if (a == 0) return b >= 1 ? u"%1 = %2"_s.arg(before).arg(b - 1) : u"false()"_s;
    if (a > 0) {
      QString t = u"(%1 - %2) mod %3 = 0"_s.arg(before).arg(b - 1).arg(a);
      if (b > 1) t = u"%1 >= %2 and "_s.arg(before).arg(b - 1) + t;
      return t;
    }
    if (b < 1) return u"false()"_s;
    return u"%1 <= %2 and (%2 - %1) mod %3 = 0"_s.arg(before).arg(b - 1).arg(-a);
  }

  // Plain pseudo-classes become sibling counts. The of-type ones count siblings of the same
  // element name, so they need a name, taken from the outer compound inside :not():
  // "p:not(:first-of-type)" counts preceding p siblings.
  bool readPseudo(Compound* c, int nesting, const QString& outerType) {
    ++m_i;
    if (peek() == u':') return fail(u"pseudo-elements (\"::\" %1) select no element of the page"_s.arg(here()));
    QString name;
    if (!readName(&name, u"a pseudo-class after \":\""_s)) return false;
    name = name.toLower();
    const bool functional = peek() == u'(';
    // Inside :not() the element is the one the outer selector names.
    const QString type = c->type == u"*" && !outerType.isEmpty() ? outerType : c->type;
    auto needsType = [&]() { return fail(u":%1 needs an element name before it (as in p:%1)"_s.arg(name)); };
    auto sameType = [&](const QString& axis) { return axis + u"::"_s + type; };
    if (!functional) {
      if (name == u"first-child")
        c->tests << u"count(preceding-sibling::*) = 0"_s;
      else if (name == u"last-child")
        c->tests << u"count(following-sibling::*) = 0"_s;
      else if (name == u"only-child")
        c->tests << u"count(preceding-sibling::*) = 0 and count(following-sibling::*) = 0"_s;
      else if (name == u"first-of-type" || name == u"last-of-type" || name == u"only-of-type") {
        if (type == u"*") return needsType();
        if (name != u"last-of-type") c->tests << u"count(%1) = 0"_s.arg(sameType(u"preceding-sibling"_s));
        if (name != u"first-of-type") c->tests << u"count(%1) = 0"_s.arg(sameType(u"following-sibling"_s));
      } else if (name == u"empty")
        c->tests << u"not(*) and not(text())"_s;
      else if (name == u"root")
        c->tests << u"not(parent::*)"_s;
      else if (name == u"before" || name == u"after" || name == u"first-line" || name == u"first-letter")
        return fail(u"pseudo-elements (\":%1\") select no element of the page"_s.arg(name));
      else if (name == u"not" || name.startsWith(u"nth-"_s))
        return fail(u":%1 needs its argument in parentheses"_s.arg(name));
      else
        return fail(u"the pseudo-class \":%1\" is not supported"_s.arg(name));
      return true;
    }
    // Each compound in the list gives a condition on the element itself, and not() of their "or"
    // excludes elements matching any of them: "a:not(.x, [href])" gives a[not(contains(...) or
    // @href)].
    if (name == u"not") {
      if (nesting >= kMaxNesting) return fail(u":not() is nested too deep"_s);
      ++m_i;
      QStringList alternatives;
      for (;;) {
        skipSpace();
        Compound inner;
        if (!readCompound(&inner, nesting + 1, type)) return false;
        alternatives << parenthesised(inner.condition());
        skipSpace();
        if (peek() == u',') {
          ++m_i;
          continue;
        }
        if (peek() == u')') {
          ++m_i;
          break;
        }
        if (atEnd()) return fail(u"the \"(\" of :not is not closed"_s);
        return fail(
            u":not() takes simple selectors without combinators; unexpected \"%1\" %2"_s.arg(peek()).arg(here()));
      }
      c->tests << u"not(%1)"_s.arg(alternatives.join(u" or "_s));
      return true;
    }
    QString argument;
    if (!readArgument(&argument, name)) return false;
    int a = 0;
    int b = 0;
    // nth-child counts the siblings before the element, and nth-last-child counts those after it.
    if (name == u"nth-child" || name == u"nth-last-child") {
      if (!readNth(argument, name, &a, &b)) return false;
      c->tests << nthTest(name == u"nth-child" ? u"preceding-sibling::*"_s : u"following-sibling::*"_s, a, b);
    } else if (name == u"nth-of-type" || name == u"nth-last-of-type") {
      if (type == u"*") return needsType();
      if (!readNth(argument, name, &a, &b)) return false;
      c->tests << nthTest(sameType(name == u"nth-of-type" ? u"preceding-sibling"_s : u"following-sibling"_s), a, b);
    } else {
      return fail(u"the pseudo-class \":%1()\" is not supported"_s.arg(name));
    }
    return true;
  }

  QString m_s;
  qsizetype m_i = 0;
  QString m_error;
};

// ---------------------------------------------------------------- libxml2

struct XPathErrors {
  // The first libxml2 error of a compile or trial run, and its byte offset into the UTF-8
  // expression, or -1 when none was given.
  QString message;
  int position = -1;
};

// Turns a libxml2 XPath error code into a phrase for the user; any code not listed gives a general
// message.
QString xpathErrorMessage(int code) {
  switch (code) {
  case XML_XPATH_NUMBER_ERROR:
    return u"a number is malformed"_s;
  case XML_XPATH_UNFINISHED_LITERAL_ERROR:
    return u"a string is not closed"_s;
  case XML_XPATH_START_LITERAL_ERROR:
    return u"a string is expected"_s;
  case XML_XPATH_VARIABLE_REF_ERROR:
  case XML_XPATH_UNDEF_VARIABLE_ERROR:
    return u"variables are not supported"_s;
  case XML_XPATH_INVALID_PREDICATE_ERROR:
    return u"a predicate (\"[...]\") is not complete"_s;
  case XML_XPATH_UNCLOSED_ERROR:
    return u"a bracket or parenthesis is not closed"_s;
  case XML_XPATH_UNKNOWN_FUNC_ERROR:
    return u"an unknown function is called"_s;
  case XML_XPATH_INVALID_OPERAND:
  case XML_XPATH_INVALID_TYPE:
    return u"a value of the wrong type is used"_s;
  case XML_XPATH_INVALID_ARITY:
    return u"a function is given the wrong number of arguments"_s;
  case XML_XPATH_UNDEF_PREFIX_ERROR:
    return u"namespace prefixes are not supported"_s;
  case XML_XPATH_INVALID_CHAR_ERROR:
    return u"a character is not allowed here"_s;
  default:
    return u"the expression is malformed"_s;
  }
}

// Called by libxml2 as the context's error handler with userData as data; only the first error is
// kept, and its int1 is taken as the place.
void collectError(void* data, xmlErrorPtr error) {
  auto* errors = static_cast<XPathErrors*>(data);
  if (!errors || !error || !errors->message.isEmpty()) return;
  errors->message = xpathErrorMessage(error->code);
  errors->position = error->int1;
}

// libxml2 looks functions and variables up only when a step reaches them, so an unknown
// name would pass a trial on a small tree and fail on a real page, silently. They are
// found in the text instead: names followed by "(" that are neither XPath's functions nor
// its node tests, and "$" outside strings.
QString unknownName(const QString& xpath) {
  // Besides XPath 1.0's functions, the set holds node tests and operators, because "text()" and
  // "and (" look like calls. A quoted part is skipped up to its closing quote, and an unclosed one
  // ends the scan, leaving it to the compiler. A "$" reports the variable name that follows it. A
  // name that ends in "::" is an axis, and one after "@" is an attribute.
  // "//div[matches(@class,'x')]" gives "the function matches() is not one of XPath 1.0's".
  static const QSet<QString> known{u"last"_s,
                                   u"position"_s,
                                   u"count"_s,
                                   u"id"_s,
                                   u"local-name"_s,
                                   u"namespace-uri"_s,
                                   u"name"_s,
                                   u"string"_s,
                                   u"concat"_s,
                                   u"starts-with"_s,
                                   u"contains"_s,
                                   u"substring-before"_s,
                                   u"substring-after"_s,
                                   u"substring"_s,
                                   u"string-length"_s,
                                   u"normalize-space"_s,
                                   u"translate"_s,
                                   u"boolean"_s,
                                   u"not"_s,
                                   u"true"_s,
                                   u"false"_s,
                                   u"lang"_s,
                                   u"number"_s,
                                   u"sum"_s,
                                   u"floor"_s,
                                   u"ceiling"_s,
                                   u"round"_s,
                                   u"node"_s,
                                   u"text"_s,
                                   u"comment"_s,
                                   u"processing-instruction"_s,
                                   u"and"_s,
                                   u"or"_s,
                                   u"mod"_s,
                                   u"div"_s};
  const qsizetype n = xpath.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = xpath.at(i);
    if (c == u'\'' || c == u'"') {
      const qsizetype close = xpath.indexOf(c, i + 1);
      if (close < 0) return {};
      i = close + 1;
      continue;
    }
    if (c == u'$')
      return u"variables ($%1) are not supported"_s.arg(
          xpath.mid(i + 1).section(QRegularExpression(u"[^\\w.:-]"_s), 0, 0));
    if (c.isLetter() || c == u'_') {
      const qsizetype start = i;
      while (i < n && (xpath.at(i).isLetterOrNumber() || xpath.at(i) == u'_' || xpath.at(i) == u'-' ||
                       xpath.at(i) == u'.' || xpath.at(i) == u':'))
        ++i;
      const QString name = xpath.mid(start, i - start);
      if (name.endsWith(u"::"_s)) continue; // an axis
      qsizetype j = i;
      while (j < n && xpath.at(j).isSpace())
        ++j;
      const bool afterStep = start > 0 && (xpath.at(start - 1) == u'@');
      if (j < n && xpath.at(j) == u'(' && !afterStep && !known.contains(name))
        return u"the function %1() is not one of XPath 1.0's"_s.arg(name);
      continue;
    }
    ++i;
  }
  return {};
}

// Handlers that drop libxml2's messages: select gives no error report of its own, and
// silenceLibxml installs them for the thread.
void ignoreError(void*, xmlErrorPtr) {}
void ignoreGenericError(void*, const char*, ...) {}

// libxml2 prints what it does not hand to a context; a page's selector never writes to the
// program's stderr. The handlers are the calling thread's.
void silenceLibxml() {
  xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
  xmlSetStructuredErrorFunc(nullptr, ignoreError);
}

QString resultKind(xmlXPathObjectType type) {
  switch (type) {
  case XPATH_BOOLEAN:
    return u"a true/false value"_s;
  case XPATH_NUMBER:
    return u"a number"_s;
  case XPATH_STRING:
    return u"a string"_s;
  default:
    return u"no node set"_s;
  }
}

} // namespace

// Gives "" whenever the reader failed; *error is set on success too, to the empty string.
QString PageSelector::cssToXPath(const QString& css, QString* error) {
  CssReader reader(css);
  const QString xpath = reader.translate();
  if (error) *error = reader.error();
  return reader.error().isEmpty() ? xpath : QString();
}

// m_text keeps the text as given. The choice of language rests on the first character: "//a" and
// "(//a)[1]" are XPath, while "a > b" and "div.x" are CSS. A CSS error returns at once with the
// reader's message.
PageSelector PageSelector::parse(const QString& text) {
  PageSelector s;
  s.m_text = text;
  const QString trimmed = text.trimmed();
  s.m_isXPath = trimmed.startsWith(u'/') || trimmed.startsWith(u'(');
  if (s.m_isXPath) {
    s.m_xpath = trimmed;
  } else {
    QString error;
    s.m_xpath = cssToXPath(trimmed, &error);
    if (!error.isEmpty()) {
      s.m_error = u"invalid CSS selector \"%1\": %2"_s.arg(trimmed, error);
      return s;
    }
  }
  XPathErrors errors;
  // Only typed XPath is scanned, since the translation of CSS uses only known functions.
  if (s.m_isXPath) errors.message = unknownName(s.m_xpath);
  xmlXPathCompExprPtr compiled = nullptr;
  if (errors.message.isEmpty()) {
    XmlTree::initialise();
    silenceLibxml();
    // A trial on a small tree finds what compiling lets through, such as an expression
    // that gives a number or a string instead of elements.
    xmlDoc* probe = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlDocSetRootElement(probe, xmlNewDocNode(probe, nullptr, reinterpret_cast<const xmlChar*>("html"), nullptr));
    xmlXPathContextPtr context = xmlXPathNewContext(probe);
    if (context) {
      // Errors go to collectError with errors as data, so the first one and its place are kept.
      context->error = collectError;
      context->userData = &errors;
      const QByteArray utf8 = s.m_xpath.toUtf8();
      compiled = xmlXPathCtxtCompile(context, reinterpret_cast<const xmlChar*>(utf8.constData()));
      if (compiled) {
        // The context node is the document itself, as in select, so the trial evaluates the
        // expression the same way.
        context->node = reinterpret_cast<xmlNode*>(probe);
        xmlXPathObjectPtr result = xmlXPathCompiledEval(compiled, context);
        if (!result && errors.message.isEmpty()) errors.message = u"it cannot be evaluated"_s;
        if (result && result->type != XPATH_NODESET && errors.message.isEmpty())
          errors.message = u"it gives %1, not elements"_s.arg(resultKind(result->type));
        xmlXPathFreeObject(result);
      } else if (errors.message.isEmpty()) {
        errors.message = u"it cannot be compiled"_s;
      }
      xmlXPathFreeContext(context);
    } else {
      errors.message = u"no XPath context"_s;
    }
    xmlFreeDoc(probe);
  }
  if (errors.message.isEmpty()) {
    // The compiled expression passes to Compiled, which frees it; copies of the selector share it.
    s.m_compiled = std::make_shared<const Compiled>(compiled);
    return s;
  }
  // On any error no Compiled owns the expression, so it is freed here.
  if (compiled) xmlXPathFreeCompExpr(compiled);
  if (!s.m_isXPath) {
    // The user wrote CSS: a place in our translation would mislead.
    s.m_error = u"invalid CSS selector \"%1\": %2"_s.arg(trimmed, errors.message);
    return s;
  }
  QString where;
  // libxml2 gives the place as a byte offset into the UTF-8 expression.
  if (errors.position >= 0)
    where = u" at character %1"_s.arg(QString::fromUtf8(s.m_xpath.toUtf8().left(errors.position)).size() + 1);
  s.m_error = u"invalid XPath expression \"%1\": %2%3"_s.arg(trimmed, errors.message, where);
  return s;
}

// Returns nothing for an invalid selector or a document without a tree. Namespace nodes are
// dropped. Text and attribute nodes stand for their parent element, so //a/@href gives the a
// elements. Elements with no _private link to a Gumbo node are skipped, and each element is kept
// once.
QList<HtmlElement> PageSelector::select(const HtmlDocument& document) const {
  QList<HtmlElement> out;
  if (!isValid()) return out;
  xmlDoc* tree = document.xmlTree();
  if (!tree) return out;
  silenceLibxml();
  xmlXPathContextPtr context = xmlXPathNewContext(tree);
  if (!context) return out;
  context->error = ignoreError;
  context->node = reinterpret_cast<xmlNode*>(tree);
  xmlXPathObjectPtr result = xmlXPathCompiledEval(m_compiled->expr, context);
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    std::vector<xmlNode*> elements;
    QSet<xmlNode*> seen;
    const xmlNodeSet* set = result->nodesetval;
    for (int i = 0; i < set->nodeNr; ++i) {
      xmlNode* node = set->nodeTab[i];
      if (!node || node->type == XML_NAMESPACE_DECL) continue;
      if (node->type != XML_ELEMENT_NODE) node = node->parent;
      if (!node || node->type != XML_ELEMENT_NODE || !node->_private) continue;
      if (!seen.contains(node)) {
        seen.insert(node);
        elements.push_back(node);
      }
    }
    // The building of the tree numbered the elements in document order (as -n in content).
    std::stable_sort(elements.begin(), elements.end(), [](const xmlNode* x, const xmlNode* y) {
      return -reinterpret_cast<ptrdiff_t>(x->content) < -reinterpret_cast<ptrdiff_t>(y->content);
    });
    for (const xmlNode* node : elements)
      out << document.element(static_cast<const GumboNode*>(node->_private));
  }
  // The result and context are freed on every path that reaches here; the compiled expression
  // stays with Compiled for later calls.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return out;
}
