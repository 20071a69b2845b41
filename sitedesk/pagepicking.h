#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class HtmlElement;

class HtmlDocument;

// Picking the part of an article page the engine reads, on the engine's own parsed
// document of the page: its table, row and cell indexes are those ReadPageText uses.
namespace PagePicking {

// Attributes the marked page carries on the start tags the engine counts.
inline constexpr char kTableAttribute[] = "data-vorn-table"; // "t"
inline constexpr char kRowAttribute[] = "data-vorn-row";     // "t.r"
inline constexpr char kCellAttribute[] = "data-vorn-cell";   // "t.r.c"
// On every element of the page shown: its place among elements(), so a click names any
// element of the engine's own parse.
inline constexpr char kNodeAttribute[] = "data-vorn-node"; // "n"

// Every element of the document, in document order.
[[nodiscard]] QList<HtmlElement> elements(const HtmlDocument& document);

// The page's source (UTF-8) with the attributes above added to every table, row and cell
// of the document, carrying the document's own indexes. Rows and cells that the parser
// implied have no tag in the source and stay unmarked. With everyElement, every element
// of the body with a tag of its own (but scripts and style sheets) also carries kNodeAttribute.
[[nodiscard]] QByteArray markedSource(const HtmlDocument& document, bool everyElement = false);

// The page the picker shows: the marked source (UTF-8, every element marked), headed by a charset of its own, a
// base at the page's address (so its pictures and style sheets come from the site) and a
// content-security policy that lets none of the page's scripts, plugins, frames or forms
// run. Only the picker's own script, in a world of its own, runs in the page.
[[nodiscard]] QByteArray pickPage(const HtmlDocument& document, const QString& address);

// One table of the document, as the table list shows it.
struct TableOutline {
  int index = 0;
  int rows = 0;
  int widestRow = 0; // cells of its widest row
  QString text;      // the start of its text, on one line
};
[[nodiscard]] QList<TableOutline> outline(const HtmlDocument& document, int textLength = 40);

// What beginText and endText should be so that the cut of pageText is the selected text.
struct MarkerSuggestion {
  bool found = false; // the selection was found in the page text
  QString beginText;
  QString endText;
  QString problem; // when the markers cannot cut exactly the selection, why
  // With a second article: whether each marker stands there too (an empty marker always
  // does), so that the rules cut every article of the site and not this one alone.
  bool checked = false;
  bool beginStable = true;
  bool endStable = true;
};
// The selection is matched in the page text without regard to white space, as a browser's
// selection and the engine's text lay out spaces and line breaks differently. Each marker
// is text right beside the selection whose first occurrence in the page text is that place,
// at least four characters where the line has them, at most kMaxMarkerLength; markers never
// hold a line break, which a profile value cannot keep; the shortest is taken. Given the text
// of another article of the site (otherPageText not null), markers found there as well, the
// begin marker before the end marker, are preferred over any others; where none is, the
// suggestion says which marker stands on this article alone.
inline constexpr int kMaxMarkerLength = 64;
[[nodiscard]] MarkerSuggestion suggestMarkers(const QString& pageText, const QString& selection,
                                              const QString* otherPageText = nullptr);

} // namespace PagePicking
