#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <gumbo.h>

// Tree helpers shared by the document classes of the hidden browser.
namespace HtmlTree {

[[nodiscard]] bool isHtmlElement(const GumboNode* node, GumboTag tag);
// The rows of a table that belong to it (directly or through thead, tbody, tfoot), in
// tree order; rows of nested tables are theirs.
[[nodiscard]] QList<const GumboNode*> ownRows(const GumboNode* table);
// The td and th children of a row.
[[nodiscard]] QList<const GumboNode*> cells(const GumboNode* row);

// The text an element shows, as a browser's innerText gives it without style sheets,
// with every line break written as CR LF.
[[nodiscard]] QString innerText(const GumboNode* element);
// The same text with the elements of skip (and all they hold) left out, as if they were not
// in the page.
[[nodiscard]] QString innerText(const GumboNode* element, const QSet<const GumboNode*>& skip);

} // namespace HtmlTree
