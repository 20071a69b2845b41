/*
 * Applies a site's settings to fetched pages. listLinks picks the list links and judgeLinks gives
 * each one a verdict. For a page it reaches, selectText picks the element that holds the text,
 * cutContent takes the part between the markers and turns it into escaped HTML, and keepsArticle
 * decides whether the article is stored. acceptedPictures then filters the page's image sources,
 * using the region that selectText chose. RemoveSelector is applied through one shared helper, so
 * text and pictures leave out the same elements.
 */
#include "agent/collection/pagerules.h"

#include "platform/bodydetection.h"
#include "platform/pageselector.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Removes leading and trailing characters of code below 33 (blanks, tabs, line breaks).
QString trimControls(const QString& s) {
  // Scans inward from both ends. A string made only of such characters leaves begin equal to end
  // and gives "", and " \tabc\n" gives "abc".
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s.at(begin).unicode() < 33)
    ++begin;
  while (end > begin && s.at(end - 1).unicode() < 33)
    --end;
  return s.mid(begin, end - begin);
}

// 1-based position of the first occurrence of needle; 0 when needle is "" or absent.
qsizetype position(const QString& haystack, const QString& needle) {
  if (needle.isEmpty()) return 0;
  // indexOf returns -1 when the needle is absent, so adding 1 turns that into 0. A needle found at
  // index 3 gives 4.
  return haystack.indexOf(needle) + 1;
}

// The history file keeps a value on one line, a line break becoming a blank; a link text is
// compared with the history in that same form.
QString asStoredInHistory(QString text) {
  // CR LF is replaced before the lone CR and LF, so a pair becomes one blank: "a\r\nb" gives "a
  // b", not "a  b".
  return text.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
}

bool isLocalFile(const QString& address) {
  return address.startsWith(u"file:"_s, Qt::CaseInsensitive);
}

QString quoted(const QString& s) {
  return u"“"_s + s + u"”"_s;
}

// Only the code and message are recorded. Callers set failed themselves, so the silent table and
// row cases in selectText keep a message while failed stays false.
void fail(PageRules::Selection& s, const char* code, const QString& message) {
  s.messageCode = QString::fromLatin1(code);
  s.message = message;
}

// The elements RemoveSelector drops from the page (none when it is unset or invalid).
QList<HtmlElement> removedElements(const HtmlDocument& document, const SiteSettings& site) {
  // A selector made only of blanks counts as unset and is not parsed at all.
  if (site.RemoveSelector.trimmed().isEmpty()) return {};
  return PageSelector::parse(site.RemoveSelector).select(document);
}

} // namespace

namespace PageRules {

QString verdictName(LinkVerdict verdict) {
  switch (verdict) {
  case LinkVerdict::Taken:
    return u"taken"_s;
  case LinkVerdict::AccordantText:
    return u"accordantText"_s;
  case LinkVerdict::LocalFile:
    return u"localFile"_s;
  case LinkVerdict::Keywords:
    return u"keywords"_s;
  case LinkVerdict::History:
    return u"history"_s;
  case LinkVerdict::EmptyText:
    return u"emptyText"_s;
  case LinkVerdict::AfterEmptyText:
    return u"afterEmptyText"_s;
  }
  // Every enumerator returns inside the switch; this line only covers a value outside the enum.
  return {};
}

QList<JudgedLink> judgeLinks(const QList<HtmlLink>& links, const SiteSettings& site, const QString& last) {
  QList<JudgedLink> judged;
  judged.reserve(links.size());
  // Set once the scan has stopped: every link below that the rules would take gets it.
  std::optional<LinkVerdict> stoppedBy;
  for (const HtmlLink& link : links) {
    JudgedLink j{link.address, link.innerText, LinkVerdict::Taken};
    // The refusals are tried in a fixed order and the first that applies names the verdict, so an
    // empty accordantText refuses every link. They come before the stop check, so a link below the
    // stop keeps its own refusal. Example: [A eligible, B whose text contains last, C eligible, D
    // lacking Keywords] gives Taken, History, History, Keywords. The history match is a substring
    // test on the link text with its line breaks turned to blanks.
    if (site.accordantText.isEmpty() || !link.address.contains(site.accordantText))
      j.verdict = LinkVerdict::AccordantText;
    else if (!mayLoadFrom(link.address, site.url))
      j.verdict = LinkVerdict::LocalFile;
    else if (!site.Keywords.isEmpty() && !link.innerText.contains(site.Keywords))
      j.verdict = LinkVerdict::Keywords;
    else if (stoppedBy)
      j.verdict = *stoppedBy;
    // The list is newest first: the link taken first last time marks where the new ones end.
    else if (!last.isEmpty() && asStoredInHistory(link.innerText).contains(last))
      stoppedBy = j.verdict = LinkVerdict::History;
    else if (link.innerText.isEmpty()) {
      // Only the textless link itself is EmptyText. stoppedBy switches to AfterEmptyText for every
      // eligible link after it, whereas at a History stop the marker link and those below share
      // the same verdict.
      j.verdict = LinkVerdict::EmptyText;
      stoppedBy = LinkVerdict::AfterEmptyText;
    }
    // Each link is appended whatever its verdict, so the result matches the input one for one and
    // in the same order.
    judged.append(j);
  }
  return judged;
}

QString historyValue(const QString& title) {
  // Only characters below 33 at the two ends are dropped; blanks and breaks inside the title are
  // left as they are.
  return trimControls(title);
}

bool mayLoadFrom(const QString& address, const QString& pageAddress) {
  // A web page never gets a file of this machine read, stored or copied: local addresses
  // are followed only from a page that is itself a local file (a site on disk).
  return !isLocalFile(address) || isLocalFile(pageAddress);
}

QString selectionKindName(SelectionKind kind) {
  switch (kind) {
  case SelectionKind::Body:
    return u"body"_s;
  case SelectionKind::Table:
    return u"table"_s;
  case SelectionKind::Cell:
    return u"cell"_s;
  case SelectionKind::Selector:
    return u"selector"_s;
  case SelectionKind::Detection:
    return u"detection"_s;
  }
  // Reached only for a value outside the enum.
  return {};
}

// Table and Cell report the same rule name, and Body is reported as "page" rather than "body".
QString bodyRuleName(SelectionKind kind) {
  switch (kind) {
  case SelectionKind::Body:
    return u"page"_s;
  case SelectionKind::Table:
  case SelectionKind::Cell:
    return u"table"_s;
  case SelectionKind::Selector:
    return u"selector"_s;
  case SelectionKind::Detection:
    return u"detection"_s;
  }
  return {};
}

QStringList selectorErrors(const SiteSettings& site) {
  QStringList errors;
  // Each key name is paired with a pointer to its setting, so the loop checks the four selectors
  // in this order and names each one it reports.
  const std::pair<const char*, const QString*> keys[] = {{"ContentSelector", &site.ContentSelector},
                                                         {"RemoveSelector", &site.RemoveSelector},
                                                         {"TitleSelector", &site.TitleSelector},
                                                         {"LinkSelector", &site.LinkSelector}};
  for (const auto& [key, value] : keys) {
    // A blank selector means the rule is not in use, which is not an error.
    if (value->trimmed().isEmpty()) continue;
    const PageSelector selector = PageSelector::parse(*value);
    if (!selector.isValid()) errors << QString::fromLatin1(key) + u": "_s + selector.error();
  }
  return errors;
}

QList<HtmlLink> listLinks(const HtmlDocument& document, const SiteSettings& site, QList<Note>* warnings) {
  // Without LinkSelector the whole document's links are judged and no warning is possible.
  if (site.LinkSelector.trimmed().isEmpty()) return document.links();
  const PageSelector selector = PageSelector::parse(site.LinkSelector);
  const QList<HtmlElement> area = selector.select(document);
  // The note is added only for a valid selector on a non-empty page. An invalid selector is
  // reported by selectorErrors instead, and an empty page has nothing to match.
  if (warnings && selector.isValid() && area.isEmpty() && !document.isEmpty())
    *warnings << Note{u"linkSelectorMatchesNothing"_s,
                      u"LinkSelector %1 在列表页上什么也选不中，因此没有链接可采集"_s.arg(quoted(site.LinkSelector))};
  return document.links(HtmlRegion{area, {}});
}

QString articleTitle(const HtmlDocument* document, const SiteSettings& site, const QString& linkText,
                     QList<Note>* warnings) {
  // Falls back to the link text before any parsing when there is no TitleSelector or no readable
  // document.
  if (site.TitleSelector.trimmed().isEmpty() || !document || document->isEmpty()) return linkText;
  const QList<HtmlElement> found = PageSelector::parse(site.TitleSelector).select(*document);
  // Only the first match is used, with its whitespace collapsed by simplified().
  const QString title = found.isEmpty() ? QString() : found.first().innerText().simplified();
  // The checks run in order (no match, a match without text, several matches), so at most one note
  // is added. Several matches with text still yield the first one's text.
  if (warnings) {
    if (found.isEmpty())
      *warnings << Note{u"titleSelectorMatchesNothing"_s,
                        u"TitleSelector %1 什么也选不中，标题取链接文字"_s.arg(quoted(site.TitleSelector))};
    else if (title.isEmpty())
      *warnings << Note{u"titleSelectorNoText"_s,
                        u"TitleSelector %1 选中的元素没有文字，标题取链接文字"_s.arg(quoted(site.TitleSelector))};
    else if (found.size() > 1)
      *warnings << Note{
          u"titleSelectorMatchesMany"_s,
          u"TitleSelector %1 选中了 %2 个元素，标题取第一个的文字"_s.arg(quoted(site.TitleSelector)).arg(found.size())};
  }
  // An empty title from a match falls back to the link text, the same as no match.
  return title.isEmpty() ? linkText : title;
}

namespace {

// The elements ContentSelector matches, their texts joined, without what RemoveSelector drops.
Selection selectBySelector(const HtmlDocument& document, const SiteSettings& site, Selection s) {
  const PageSelector content = PageSelector::parse(site.ContentSelector);
  const PageSelector remove = PageSelector::parse(site.RemoveSelector);
  // An invalid RemoveSelector fails the page only when one is set. The message lists every invalid
  // selector from selectorErrors, TitleSelector and LinkSelector included.
  if (!content.isValid() || (!site.RemoveSelector.trimmed().isEmpty() && !remove.isValid())) {
    s.failed = true;
    fail(s, "selectorInvalid", u"选择器写法有误：%1"_s.arg(selectorErrors(site).join(u"；"_s)));
    return s;
  }
  s.region.elements = content.select(document);
  // The count is taken before removal, so matched includes elements whose text RemoveSelector
  // later drops entirely.
  s.matched = int(s.region.elements.size());
  if (s.region.isEmpty()) {
    s.failed = true;
    fail(s, "contentSelectorMatchesNothing",
         u"ContentSelector %1 在这一页上什么也选不中"_s.arg(quoted(site.ContentSelector)));
    return s;
  }
  if (s.matched > 1)
    s.warnings << Note{
        u"contentSelectorMatchesMany"_s,
        u"ContentSelector %1 选中了 %2 个元素，正文是它们的文字连在一起"_s.arg(quoted(site.ContentSelector))
            .arg(s.matched)};
  s.region.removed = removedElements(document, site);
  s.found = true;
  // The text is rebuilt from the region, leaving out the removed elements.
  s.text = document.text(s.region);
  return s;
}

// The body the detection finds, without what RemoveSelector drops.
Selection selectByDetection(const HtmlDocument& document, const SiteSettings& site, Selection s) {
  const DetectedBody body = BodyDetection::detect(document);
  s.how = body.how;
  // how and detection are recorded before the found check, so they are kept even when no body is
  // detected.
  s.detection = body.code;
  if (!body.found()) {
    s.failed = true;
    fail(s, "noBodyDetected", u"在这一页上没有识别出正文"_s);
    return s;
  }
  s.found = true;
  s.region = body.region;
  s.text = body.text;
  // A detected body with an empty region has no elements to remove from, so its detected text is
  // kept as is. Otherwise the text is rebuilt only when RemoveSelector actually drops something.
  if (!s.region.isEmpty()) {
    const QList<HtmlElement> removed = removedElements(document, site);
    if (!removed.isEmpty()) {
      s.region.removed << removed;
      s.text = document.text(s.region);
    }
  }
  return s;
}

} // namespace

Selection selectText(const HtmlDocument* document, const SiteSettings& site) {
  Selection s;
  s.table = site.CurTable_page;
  s.row = site.CurTableRow;
  s.cell = site.CurTableCell;
  // The kind is chosen by priority: a ContentSelector overrides every table setting, and
  // ContentAuto matters only when CurTable_page is exactly -1. Any other CurTable_page, even a
  // negative one, picks Table or Cell. Example: table 2, row 1, cell -1 gives Table; table 2, row
  // 1, cell 0 gives Cell.
  if (!site.ContentSelector.trimmed().isEmpty())
    s.kind = SelectionKind::Selector;
  else if (site.CurTable_page == -1 && site.ContentAuto == 1)
    s.kind = SelectionKind::Detection;
  else if (site.CurTable_page == -1)
    s.kind = SelectionKind::Body;
  else if (site.CurTableRow == -1 || site.CurTableCell == -1)
    s.kind = SelectionKind::Table;
  else
    s.kind = SelectionKind::Cell;
  // The kind and indexes are set before this check, so even an unreadable page reports which rule
  // would have applied.
  if (!document || document->isEmpty()) {
    s.failed = true;
    fail(s, "pageUnreadable", u"页面无法读取"_s);
    return s;
  }
  if (s.kind == SelectionKind::Selector) return selectBySelector(*document, site, s);
  if (s.kind == SelectionKind::Detection) return selectByDetection(*document, site, s);
  HtmlElement element;
  if (s.kind == SelectionKind::Body) {
    element = document->body();
    if (element.isNull()) fail(s, "noPageBody", u"页面没有正文部分（body）"_s);
  } else {
    const QList<HtmlElement> tables = document->tables();
    // The message is built once for both branches; the last index is the count minus one. With 3
    // tables it names indexes 0 to 2.
    const QString noTable =
        tables.isEmpty() ? u"页面上没有第 %1 个表格：页面上没有表格"_s.arg(site.CurTable_page)
                         : u"页面上没有第 %1 个表格：页面共有 %2 个表格（序号 0 到 %3）"_s.arg(site.CurTable_page)
                               .arg(tables.size())
                               .arg(tables.size() - 1);
    // Any index outside 0 to count-1 fails. The element stays null, so failed is set at the end.
    if (s.kind == SelectionKind::Table) {
      if (site.CurTable_page >= 0 && site.CurTable_page < tables.size())
        element = tables.at(site.CurTable_page);
      else
        fail(s, "noTable", noTable);
    } else {
      // A table or row beyond the page's is a page of another layout: nothing to read,
      // and nothing to tell the user.
      if (site.CurTable_page > tables.size() - 1) {
        // failed stays false, so the page is passed over without telling the user. With 3 tables,
        // CurTable_page 3 ends here; with no tables, any index from 0 up does.
        fail(s, "noTable", noTable);
        return s;
      }
      // A negative table index passes the check above and reaches the reported noTable branch
      // below.
      if (site.CurTable_page >= 0) {
        const QList<HtmlElement> rows = tables.at(site.CurTable_page).rows();
        // A row past the table's last one returns silently, like a table that is too high. A row
        // below -1 reaches the reported noRow branch.
        if (site.CurTableRow > rows.size() - 1) {
          fail(s, "noRow",
               u"第 %1 个表格没有第 %2 行：它共有 %3 行"_s.arg(site.CurTable_page)
                   .arg(site.CurTableRow)
                   .arg(rows.size()));
          return s;
        }
        if (site.CurTableRow >= 0) {
          const QList<HtmlElement> cells = rows.at(site.CurTableRow).cells();
          // Unlike tables and rows, every cell index out of range, too high or negative, is
          // reported.
          if (site.CurTableCell >= 0 && site.CurTableCell < cells.size())
            element = cells.at(site.CurTableCell);
          else
            fail(s, "noCell",
                 u"第 %1 个表格第 %2 行没有第 %3 个单元格：这一行共有 %4 个单元格"_s.arg(site.CurTable_page)
                     .arg(site.CurTableRow)
                     .arg(site.CurTableCell)
                     .arg(cells.size()));
        } else {
          fail(s, "noRow", u"第 %1 个表格没有第 %2 行"_s.arg(site.CurTable_page).arg(site.CurTableRow));
        }
      } else {
        fail(s, "noTable", u"页面上没有第 %1 个表格"_s.arg(site.CurTable_page));
      }
    }
  }
  // Reached with a null element only after a reported failure (noPageBody, noTable, noRow or
  // noCell), so failed is set here.
  if (element.isNull()) {
    s.failed = true;
    return s;
  }
  s.found = true;
  s.region.elements = {element};
  s.region.removed = removedElements(*document, site);
  // Without removals the element's own innerText is used; document->text is needed only to leave
  // out the removed elements.
  s.text = s.region.removed.isEmpty() ? element.innerText() : document->text(s.region);
  return s;
}

namespace {

// The cut as HTML: markup characters escaped as toHtmlEscaped() escapes them (< > & "), and
// every CR LF a line break that opens an indented line; done in one pass over runs of plain
// text, since an article's text is long and nearly all plain.
QString contentHtml(const QString& text) {
  // The indent opens the first line as well as each line that follows a CR LF.
  static const QString indent = u"&nbsp;&nbsp;&nbsp;&nbsp;"_s;
  static const QString lineBreak = u"<br>"_s + indent;
  QString html;
  // Reserves an extra eighth of the text's length for the growth that escapes and breaks add.
  html.reserve(indent.size() + text.size() + text.size() / 8);
  html += indent;
  const QChar* const data = text.constData();
  const qsizetype n = text.size();
  qsizetype plain = 0; // the start of the run not yet copied
  for (qsizetype i = 0; i < n; ++i) {
    QLatin1String replacement;
    qsizetype taken = 1;
    // Characters that need no change continue without copying anything, so each plain run is
    // appended in one piece when the next special character or the end of the text is reached.
    switch (data[i].unicode()) {
    case u'<':
      replacement = QLatin1String("&lt;");
      break;
    case u'>':
      replacement = QLatin1String("&gt;");
      break;
    case u'&':
      replacement = QLatin1String("&amp;");
      break;
    case u'"':
      replacement = QLatin1String("&quot;");
      break;
    // A lone CR, like a lone LF, stays plain text; only the CR LF pair becomes a line break.
    case u'\r':
      if (i + 1 < n && data[i + 1] == u'\n') {
        taken = 2;
        break;
      }
      continue;
    default:
      continue;
    }
    // Flushes the pending plain run, then appends the replacement. i steps past the LF of a pair,
    // and plain restarts after it. Example: "a<b" appends "a", then "&lt;", and "b" is added at
    // the end.
    html.append(data + plain, i - plain);
    if (taken == 2)
      html += lineBreak;
    else
      html += replacement;
    i += taken - 1;
    plain = i + 1;
  }
  // Copies the plain run left after the last special character, or the whole text if there was
  // none.
  html.append(data + plain, n - plain);
  return html;
}

} // namespace

Cut cutContent(const QString& pageText, const QString& beginText, const QString& endText, const QString& title) {
  Cut c;
  // Only the exact text "{title}" is replaced; a marker that merely contains it is used as
  // written.
  const QString begin = beginText == u"{title}" ? title : beginText;
  const qsizetype p1 = position(pageText, begin);
  const qsizetype p2 = position(pageText, endText);
  c.beginFound = p1 > 0;
  c.endFound = p2 > 0;
  const qsizetype length = begin.size();
  QString cut;
  // p2 <= p1 covers a missing end marker, both markers missing, and an end marker placed before
  // the begin marker; in each case the whole page text is used. Example: "abcXdefY" with "X" and
  // "Y" gives p1 4 and p2 8, so start is 5 and count is 3, and the cut is "def".
  if (p2 <= p1) {
    cut = pageText;
    c.wholeText = true;
  } else {
    qsizetype start = p1 + length;
    const qsizetype count = p2 - p1 - length;
    if (start < 1) start = 1;
    // A count below 1, as when the end marker starts inside the begin marker, leaves the cut
    // empty.
    if (count >= 1) cut = pageText.mid(start - 1, count);
  }
  c.text = trimControls(cut);
  // The cut is text: whatever looks like markup on the page stays text in the reader.
  c.html = contentHtml(c.text);
  return c;
}

// toHtmlEscaped escapes the same four characters that contentHtml does, so the keyword "a<b" is
// looked for as "a&lt;b". An empty keyword passes every article.
bool keywordsTextPasses(const QString& contentHtml, const QString& keywordsText) {
  // The content is HTML, so the keyword is looked for as it stands there.
  return keywordsText.isEmpty() || contentHtml.contains(keywordsText.toHtmlEscaped());
}

bool keepsArticle(const QString& pageText, const QString& contentHtml, const SiteSettings& site) {
  // All three conditions must hold; an empty cut is never kept, even with no KeywordsText.
  return keywordsTextPasses(contentHtml, site.KeywordsText) && !pageText.isEmpty() && !contentHtml.isEmpty();
}

QStringList acceptedPictures(const HtmlDocument& document, const QString& accordantImage, const QString& pageAddress) {
  QStringList accepted;
  // An empty accordantImage takes no pictures, although contains("") would match every src.
  if (accordantImage.isEmpty()) return accepted;
  for (const QString& src : document.images())
    if (src.contains(accordantImage) && mayLoadFrom(src, pageAddress)) accepted << src;
  return accepted;
}

QStringList acceptedPictures(const HtmlDocument& document, const Selection& selection, const QString& accordantImage,
                             const QString& pageAddress) {
  QStringList accepted;
  if (accordantImage.isEmpty()) return accepted;
  QStringList images;
  // Selector and Detection look only inside their region. The table rules look at the whole page
  // minus the removed elements, and with nothing removed they fall back to the page-wide overload.
  if (selection.kind == SelectionKind::Selector || selection.kind == SelectionKind::Detection)
    images = document.images(selection.region);
  else if (!selection.region.removed.isEmpty())
    images = document.images(HtmlRegion{{document.root()}, selection.region.removed});
  else
    return acceptedPictures(document, accordantImage, pageAddress);
  // The same substring and local-file checks as the page-wide overload, applied to the narrowed
  // image list.
  for (const QString& src : std::as_const(images))
    if (src.contains(accordantImage) && mayLoadFrom(src, pageAddress)) accepted << src;
  return accepted;
}

} // namespace PageRules
