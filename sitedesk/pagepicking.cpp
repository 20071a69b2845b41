#include "sitedesk/pagepicking.h"

#include "platform/hiddenbrowser.h"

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

void mark(QList<Insertion>& out, const HtmlElement& element, const char* attribute, const QByteArray& value) {
  const qsizetype offset = element.sourceOffset();
  if (offset < 0) return;
  out.append({offset, QByteArray(" ") + attribute + "=\"" + value + '"'});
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

QByteArray markedSource(const HtmlDocument& document) {
  const QByteArray& source = document.sourceUtf8();
  QList<Insertion> insertions;
  const QList<HtmlElement> tables = document.tables();
  for (int t = 0; t < tables.size(); ++t) {
    const QByteArray tn = QByteArray::number(t);
    mark(insertions, tables[t], kTableAttribute, tn);
    const QList<HtmlElement> rows = tables[t].rows();
    for (int r = 0; r < rows.size(); ++r) {
      const QByteArray rn = tn + '.' + QByteArray::number(r);
      mark(insertions, rows[r], kRowAttribute, rn);
      const QList<HtmlElement> cells = rows[r].cells();
      for (int c = 0; c < cells.size(); ++c)
        mark(insertions, cells[c], kCellAttribute, rn + '.' + QByteArray::number(c));
    }
  }
  // From the end, so earlier offsets stay valid; an element the parser copied shares its
  // tag with the original and is marked once.
  std::sort(insertions.begin(), insertions.end(),
            [](const Insertion& a, const Insertion& b) { return a.offset > b.offset; });
  QByteArray out = source;
  qsizetype last = -1;
  for (const Insertion& ins : insertions) {
    if (ins.offset == last) continue;
    last = ins.offset;
    out.insert(afterTagName(source, ins.offset), ins.text);
  }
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

MarkerSuggestion suggestMarkers(const QString& pageText, const QString& selection) {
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
  if (beginEnd > 0) {
    int lineStart = beginEnd;
    while (lineStart > 0 && !isBreak(pageText[lineStart - 1]))
      --lineStart;
    const int room = beginEnd - lineStart;
    for (int n = std::min(4, room); n <= room && s.beginText.isEmpty(); ++n) {
      const QString candidate = pageText.mid(beginEnd - n, n);
      if (usable(candidate) && pageText.indexOf(candidate) == beginEnd - n) s.beginText = candidate;
    }
    if (s.beginText.isEmpty()) s.problem = QStringLiteral("选中文字之前的一行文字在前面已经出现，找不到唯一的开始标记");
  }

  int endStart = end;
  while (endStart < pageText.size() && isSpace(pageText[endStart]))
    ++endStart;
  if (endStart < pageText.size()) {
    int lineEnd = endStart;
    while (lineEnd < pageText.size() && !isBreak(pageText[lineEnd]))
      ++lineEnd;
    const int room = lineEnd - endStart;
    for (int n = std::min(4, room); n <= room && s.endText.isEmpty(); ++n) {
      const QString candidate = pageText.mid(endStart, n);
      if (usable(candidate) && pageText.indexOf(candidate) == endStart) s.endText = candidate;
    }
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
