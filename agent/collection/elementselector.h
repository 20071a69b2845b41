#pragma once

#include "platform/hiddenbrowser.h"

#include <QString>
#include <QStringList>

// Selectors written for an element of a page, as a person would write them into the site
// rules: they should find that element on this page and on the site's next page alike, so
// ids and stable class names come before positions.
namespace ElementSelector {

// Whether a name (an id or a class) can be relied on: a plain identifier without long
// numbers (those change from page to page: "post-18231", "ember412") and without the
// marks of a passing state ("active", "current", ...).
[[nodiscard]] bool isStableName(const QString& name);

// The stable class names of an element, in the order written, each once.
[[nodiscard]] QStringList stableClasses(const HtmlElement& element);

// Selectors of the element alone, tried in this order: its stable id, then its stable class
// names, alone or two together (with and without its tag), shortest first. They need not
// find the element alone on the page.
[[nodiscard]] QStringList ownSelectors(const HtmlElement& element);

// Whether a selector matches exactly this element on its page, and nothing else.
[[nodiscard]] bool matchesExactly(const HtmlDocument& document, const QString& selector, const HtmlElement& element);

// The shortest CSS selector that matches exactly this element on the page and is likely to
// hold on the site's next page: a name of its own, else a path of child steps below the
// nearest ancestor a name finds, by tag where that is enough, else by position among the
// children of its kind. "" when none can be made.
[[nodiscard]] QString selectorFor(const HtmlDocument& document, const HtmlElement& element);

} // namespace ElementSelector
