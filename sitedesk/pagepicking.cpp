#include "sitedesk/pagepicking.h"

#include "platform/hiddenbrowser.h"

#include <QHash>

#include <algorithm>
#include <cctype>

namespace PagePicking {

namespace {

struct Insertion {
  qsizetype offset;
  QByteArray text;
};

// The offset just past the tag name of the start tag at offset (which points at "<").
qsizetype afterTagName(const QByteArray& source, qsizetype offset) {
  qsizetype i = offset + 1;
  while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) != 0))
    ++i;
  return i;
}

void mark(QList<Insertion>& out, const HtmlElement& element, const QByteArray& marks) {
  const qsizetype offset = element.sourceOffset();
  if (offset < 0 || marks.isEmpty()) return;
  out.append({offset, marks});
}

bool isSpace(QChar c) {
  return c.unicode() < 33 || c.isSpace();
}

bool isBreak(QChar c) {
  return c == u'\r' || c == u'\n';
}

// A profile value loses spaces at its ends and one pair of enclosing quotes when read.
bool usable(const QString& marker) {
  if (marker.isEmpty() || marker != marker.trimmed()) return false;
  const QChar first = marker.front();
  return !(marker.size() >= 2 && (first == u'"' || first == u'\'') && marker.back() == first);
}

} // namespace

QList<HtmlElement> elements(const HtmlDocument& document) {
  QList<HtmlElement> out;
  if (document.root().isNull()) return out;
  QList<HtmlElement> stack{document.root()};
  while (!stack.isEmpty()) {
    const HtmlElement e = stack.takeLast();
    out << e;
    const QList<HtmlElement> children = e.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack << *it;
  }
  return out;
}

QByteArray markedSource(const HtmlDocument& document, bool everyElement) {
  const QByteArray& source = document.sourceUtf8();
  // The marks of each element, put in together at its start tag.
  QHash<const void*, QByteArray> marks;
  const QList<HtmlElement> tables = document.tables();
  auto add = [&](const HtmlElement& e, const char* attribute, const QByteArray& value) {
    marks[e.node()] += QByteArray(" ") + attribute + "=\"" + value + '"';
  };
  for (int t = 0; t < tables.size(); ++t) {
    const QByteArray tn = QByteArray::number(t);
    add(tables[t], kTableAttribute, tn);
    const QList<HtmlElement> rows = tables[t].rows();
    for (int r = 0; r < rows.size(); ++r) {
      const QByteArray rn = tn + '.' + QByteArray::number(r);
      add(rows[r], kRowAttribute, rn);
      const QList<HtmlElement> cells = rows[r].cells();
      for (int c = 0; c < cells.size(); ++c)
        add(cells[c], kCellAttribute, rn + '.' + QByteArray::number(c));
    }
  }
  QList<Insertion> insertions;
  if (everyElement) {
    // Only what can be clicked: the body and what it shows.
    const HtmlElement body = document.body();
    const QList<HtmlElement> all = elements(document);
    for (int n = 0; n < all.size(); ++n) {
      const QString tag = all[n].tagName();
      if (!body.isNull() && body.contains(all[n]) && tag != u"SCRIPT" && tag != u"STYLE" && tag != u"TEMPLATE")
        add(all[n], kNodeAttribute, QByteArray::number(n));
      mark(insertions, all[n], marks.value(all[n].node()));
    }
  } else {
    for (const HtmlElement& table : tables) {
      mark(insertions, table, marks.value(table.node()));
      for (const HtmlElement& row : table.rows()) {
        mark(insertions, row, marks.value(row.node()));
        for (const HtmlElement& cell : row.cells())
          mark(insertions, cell, marks.value(cell.node()));
      }
    }
  }
  // In source order, the page copied once with each mark put in as its place comes; an
  // element the parser copied shares its tag with the original and is marked once, as the
  // original (the first in document order).
  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const Insertion& a, const Insertion& b) { return a.offset < b.offset; });
  qsizetype added = 0;
  for (const Insertion& ins : insertions)
    added += ins.text.size();
  QByteArray out;
  out.reserve(source.size() + added);
  qsizetype copied = 0;
  qsizetype last = -1;
  for (const Insertion& ins : insertions) {
    if (ins.offset == last) continue;
    last = ins.offset;
    const qsizetype at = afterTagName(source, ins.offset);
    if (at < copied || at > source.size()) continue;
    out.append(source.constData() + copied, at - copied);
    out.append(ins.text);
    copied = at;
  }
  out.append(source.constData() + copied, source.size() - copied);
  return out;
}

QByteArray pickPage(const HtmlDocument& document, const QString& address) {
  const QByteArray marked = markedSource(document, true);
  const QByteArray head = "<meta charset=\"utf-8\"><base href=\"" + address.toHtmlEscaped().toUtf8() +
                          "\"><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; "
                          "object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
                          "form-action 'none'\">";
  // After a leading doctype, which must stay first to keep the page's layout mode.
  qsizetype at = 0;
  while (at < marked.size() && std::isspace(static_cast<unsigned char>(marked[at])) != 0)
    ++at;
  if (marked.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
    const qsizetype close = marked.indexOf('>', at);
    at = close < 0 ? marked.size() : close + 1;
  } else {
    at = 0;
  }
  QByteArray out;
  out.reserve(marked.size() + head.size());
  out.append(marked.constData(), at);
  out.append(head);
  out.append(marked.constData() + at, marked.size() - at);
  return out;
}

QList<TableOutline> outline(const HtmlDocument& document, int textLength) {
  QList<TableOutline> out;
  const QList<HtmlElement> tables = document.tables();
  for (int t = 0; t < tables.size(); ++t) {
    TableOutline o;
    o.index = t;
    const QList<HtmlElement> rows = tables[t].rows();
    o.rows = int(rows.size());
    for (const HtmlElement& row : rows)
      o.widestRow = std::max(o.widestRow, int(row.cells().size()));
    o.text = tables[t].innerText().simplified().left(textLength);
    out << o;
  }
  return out;
}

namespace {

// Whether the engine's cut of text with these markers starts and ends at them: the begin
// marker is there and the end marker's first occurrence follows it. An empty marker is
// always met.
bool cutsWith(const QString& text, const QString& begin, const QString& end) {
  qsizetype from = 0;
  if (!begin.isEmpty()) {
    const qsizetype at = text.indexOf(begin);
    if (at < 0) return false;
    from = at + begin.size();
  }
  return end.isEmpty() || text.indexOf(end) >= from;
}

} // namespace

MarkerSuggestion suggestMarkers(const QString& pageText, const QString& selection, const QString* otherPageText) {
  MarkerSuggestion s;
  // The page text without white space, and where each of its characters stands.
  QString bare;
  QList<int> at;
  for (int i = 0; i < pageText.size(); ++i)
    if (!isSpace(pageText[i])) {
      bare += pageText[i];
      at << i;
    }
  QString wanted;
  for (const QChar c : selection)
    if (!isSpace(c)) wanted += c;
  const int found = wanted.isEmpty() ? -1 : int(bare.indexOf(wanted));
  if (found < 0) {
    s.problem = QStringLiteral("选中的文字不在所选位置的页面文字中");
    return s;
  }
  s.found = true;
  const int start = at[found];
  const int end = at[found + wanted.size() - 1] + 1;

  // Before the selection only white space may stand between the marker and the selection:
  // the cut drops it.
  int beginEnd = start;
  while (beginEnd > 0 && isSpace(pageText[beginEnd - 1]))
    --beginEnd;
  QStringList begins;
  if (beginEnd > 0) {
    // Only as far back as the longest marker reaches.
    int lineStart = beginEnd;
    while (lineStart > 0 && beginEnd - lineStart < kMaxMarkerLength && !isBreak(pageText[lineStart - 1]))
      --lineStart;
    const int room = std::min(beginEnd - lineStart, kMaxMarkerLength);
    for (int n = std::min(4, room); n <= room; ++n) {
      const QString candidate = pageText.mid(beginEnd - n, n);
      if (usable(candidate) && pageText.indexOf(candidate) == beginEnd - n) begins << candidate;
    }
  }

  int endStart = end;
  while (endStart < pageText.size() && isSpace(pageText[endStart]))
    ++endStart;
  QStringList ends;
  if (endStart < pageText.size()) {
    int lineEnd = endStart;
    while (lineEnd < pageText.size() && lineEnd - endStart < kMaxMarkerLength && !isBreak(pageText[lineEnd]))
      ++lineEnd;
    const int room = std::min(lineEnd - endStart, kMaxMarkerLength);
    for (int n = std::min(4, room); n <= room; ++n) {
      const QString candidate = pageText.mid(endStart, n);
      if (usable(candidate) && pageText.indexOf(candidate) == endStart) ends << candidate;
    }
  }
  s.beginText = begins.value(0);
  s.endText = ends.value(0);

  if (otherPageText) {
    // The markers that cut the other article too: a pair first, else each side alone.
    s.checked = true;
    const QString& other = *otherPageText;
    const QStringList anyBegin = begins.isEmpty() ? QStringList{QString()} : begins;
    const QStringList anyEnd = ends.isEmpty() ? QStringList{QString()} : ends;
    bool paired = false;
    for (const QString& b : anyBegin) {
      for (const QString& e : anyEnd)
        if (cutsWith(other, b, e)) {
          s.beginText = b;
          s.endText = e;
          paired = true;
          break;
        }
      if (paired) break;
    }
    if (!paired) {
      s.beginStable = begins.isEmpty();
      for (const QString& b : begins)
        if (other.contains(b)) {
          s.beginText = b;
          s.beginStable = true;
          break;
        }
      s.endStable = ends.isEmpty();
      for (const QString& e : ends)
        if (other.contains(e)) {
          s.endText = e;
          s.endStable = true;
          break;
        }
      // Each side stands alone there, but not in this order: the pair does not cut it.
      if (s.beginStable && s.endStable) s.beginStable = s.endStable = false;
    }
  }

  if (beginEnd > 0 && s.beginText.isEmpty())
    s.problem = QStringLiteral("选中文字之前的一行文字在前面已经出现，找不到唯一的开始标记");
  if (endStart < pageText.size()) {
    if (s.endText.isEmpty() && s.problem.isEmpty())
      s.problem = QStringLiteral("选中文字之后的一行文字在前面已经出现，找不到唯一的结束标记");
    // With no begin marker the engine's cut runs one character into the end marker.
    if (beginEnd == 0 && !s.endText.isEmpty() && s.problem.isEmpty())
      s.problem = QStringLiteral("选中的文字从页面文字的开头开始：没有开始标记时会多取结束标记的第一个字");
  } else if (!s.beginText.isEmpty()) {
    // Without an end marker the engine takes the whole text, whatever the begin marker.
    s.problem = QStringLiteral("选中的文字一直到页面文字的末尾：没有结束标记时将取全部文字");
  }
  return s;
}

} // namespace PagePicking
