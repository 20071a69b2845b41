#pragma once

#include "agent/collection/sitesettings.h"
#include "platform/hiddenbrowser.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a collection run decides on a page, given a site's settings: which links of a list
// page it takes, which element of an article page holds the text, where the content is
// cut and whether the article is kept. The run and the dry run (SiteTrial) both decide
// through these functions, so what a trial shows is what a run does.
namespace PageRules {

// What becomes of one link of a list page, in the order the scan looks at it.
enum class LinkVerdict {
  Taken,          // a new article
  AccordantText,  // its address lacks accordantText (or accordantText is empty)
  LocalFile,      // a file of this machine linked from a web page
  Keywords,       // its text lacks Keywords
  History,        // the link the history remembers, or one below it: the scan stopped there
  EmptyText,      // a link without text: the scan stops there
  AfterEmptyText, // below a link without text
};

struct JudgedLink {
  QString url;
  QString text;
  LinkVerdict verdict = LinkVerdict::AccordantText;
};

// The name scripts and the dry run's JSON use for a verdict ("taken", "history", ...).
[[nodiscard]] QString verdictName(LinkVerdict verdict);

// Judges every link of a list page, in document order. last is the history's value for
// the page ("" on a first scan). The links taken are those with the verdict Taken, newest
// first; the scan stops at the first link the history knows or the first without text,
// and a link below the stop that the rules would refuse anyway keeps that refusal.
[[nodiscard]] QList<JudgedLink> judgeLinks(const QList<HtmlLink>& links, const SiteSettings& site, const QString& last);

// The value the history keeps for a page whose newest link taken has the text title.
[[nodiscard]] QString historyValue(const QString& title);

// Whether an address found on a page may be loaded: a local file only from a local page.
[[nodiscard]] bool mayLoadFrom(const QString& address, const QString& pageAddress);

// A finding told to a person trying the rules: a code that stays the same for programs
// ("titleSelectorMatchesNothing"), and the sentence the person reads.
struct Note {
  QString code;
  QString text;
  bool operator==(const Note&) const = default;
};

// What is wrong with a site's selectors, one message for each invalid one, naming its key
// ("ContentSelector: invalid CSS selector ..."); empty when they are valid or unset. A run
// and a trial skip a site with such a message rather than collect nothing from it.
[[nodiscard]] QStringList selectorErrors(const SiteSettings& site);

// The links of a list page the scan judges, in document order: every link, or with
// LinkSelector those inside the elements it matches. warnings receives what a person
// trying the rules should know (the selector matches nothing).
[[nodiscard]] QList<HtmlLink> listLinks(const HtmlDocument& document, const SiteSettings& site,
                                        QList<Note>* warnings = nullptr);

// The title an article is stored under: the link text it was reached by, or with
// TitleSelector the text of the first element it matches on the article page (the link
// text when it matches nothing with text). The history keeps link texts whatever this is,
// since the next scan compares it with the list page's links.
[[nodiscard]] QString articleTitle(const HtmlDocument* document, const SiteSettings& site, const QString& linkText,
                                   QList<Note>* warnings = nullptr);

// Which element of an article page gives the page text: the body, a table or a cell of
// it, the elements ContentSelector matches, or the body the detection found (ContentAuto).
enum class SelectionKind { Body, Table, Cell, Selector, Detection };

struct Selection {
  SelectionKind kind = SelectionKind::Body;
  int table = -1;
  int row = -1;
  int cell = -1;
  bool found = false;
  // Not found in a way the user is told about (no document, no body, a table or cell
  // that does not exist); a table or row beyond the page's is passed over silently.
  bool failed = false;
  // Why nothing was found, for a person reading a trial, and its code; "" when found.
  QString message;
  QString messageCode;
  QString text; // the element's text ("" when not found)
  // Where the text came from: the element or the matched or detected elements, with the
  // elements RemoveSelector drops. Empty for a detected body that came from the page's
  // metadata alone, which therefore has no pictures.
  HtmlRegion region;
  int matched = 0;      // how many elements ContentSelector matched
  QString how;          // how the detection found the body, for a person ("" otherwise)
  QString detection;    // the detection's code ("article", "jsonld", "density", ...)
  QList<Note> warnings; // for a trial: a selector matching nothing, or more than was meant
};

[[nodiscard]] QString selectionKindName(SelectionKind kind);
// The rule that decided a body: "table" (a table or cell), "selector", "detection", or
// "page" (the whole page's text).
[[nodiscard]] QString bodyRuleName(SelectionKind kind);

// The text of the article: the elements ContentSelector matches (texts in document order,
// a blank line between them), else the body, a table, or one cell of one row of a table,
// with tables counted over the whole page, nested ones included, else with ContentAuto the
// detected body. The elements RemoveSelector matches are left out of the text.
[[nodiscard]] Selection selectText(const HtmlDocument* document, const SiteSettings& site);

struct Cut {
  QString text; // the content as plain text: between the markers, trimmed
  QString html; // the content as it is stored and shown
  bool beginFound = false;
  bool endFound = false;
  bool wholeText = false; // the markers gave no cut: the content is the whole page text
};

// The content of an article: the page text between the begin and end markers, as HTML.
// beginText "{title}" stands for the article's own link text.
[[nodiscard]] Cut cutContent(const QString& pageText, const QString& beginText, const QString& endText,
                             const QString& title);

// Whether KeywordsText lets an article with this content (as HTML) be kept.
[[nodiscard]] bool keywordsTextPasses(const QString& contentHtml, const QString& keywordsText);

// Whether an article is kept at all: it has page text and content, and KeywordsText passes.
[[nodiscard]] bool keepsArticle(const QString& pageText, const QString& contentHtml, const SiteSettings& site);

// The pictures of an article page a run takes, in document order: src contains
// accordantImage (none when it is empty), and no local file from a web page.
[[nodiscard]] QStringList acceptedPictures(const HtmlDocument& document, const QString& accordantImage,
                                           const QString& pageAddress);
// The same for the body a selection found: the pictures inside the matched or detected
// elements, or the page's for the table rules; none inside what RemoveSelector drops.
[[nodiscard]] QStringList acceptedPictures(const HtmlDocument& document, const Selection& selection,
                                           const QString& accordantImage, const QString& pageAddress);

} // namespace PageRules
