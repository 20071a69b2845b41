#pragma once

#include "platform/bodydetection.h"
#include "platform/hiddenbrowser.h"

#include <QList>
#include <QString>

// Site rules proposed from one page, without the user's help: for an article page where its
// body is and what to leave out of it; for a list page which of its links are articles.
namespace RuleSuggestion {

// The rules that find an article's body on its page.
struct ArticleRules {
  DetectedBody detected;
  // A CSS selector of the body's element; "" when the table rules below are used, or when
  // no element holds the body (it came from the page's metadata: ContentAuto=1 is proposed).
  QString contentSelector;
  // CurTable_page, CurTableRow, CurTableCell, counted the way the collection counts them
  // (tables over the whole page, nested ones included); -1 when not used.
  int table = -1;
  int row = -1;
  int cell = -1;
  QString removeSelector;
  // The body these rules extract from this page.
  QString body;
  [[nodiscard]] bool usesTable() const { return table >= 0; }
};

// The rules that take the article links of a list page.
struct ListRules {
  QString accordantText;
  QString linkSelector; // "" when accordantText alone keeps the articles and nothing else
  QList<HtmlLink> kept; // the links the rules take, in page order
  int dropped = 0;      // the page's other links
};

struct Suggestion {
  enum class Kind { Article, List, Nothing };
  Kind kind = Kind::Nothing;
  // How the kind was decided, in a few words, for the user.
  QString reason;
  ArticleRules article;
  ListRules list;
};

// Whether a page is a list of articles or an article: an article page is one whose detected
// body reads as prose (few links in it) and outweighs the titles of the largest group of
// links that look like article links (their anchor text is a title, their addresses share
// a path). Everything else with such links is a list page.
[[nodiscard]] Suggestion suggest(const HtmlDocument& document);

// The parts of suggest, for a page whose kind is known.
[[nodiscard]] ArticleRules articleRules(const HtmlDocument& document, const DetectedBody& detected);
[[nodiscard]] ListRules listRules(const HtmlDocument& document);

} // namespace RuleSuggestion
