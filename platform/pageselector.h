#pragma once

#include "platform/hiddenbrowser.h"

#include <QList>
#include <QString>

#include <memory>

// Where something sits on a page, as a user writes it in the site rules: a CSS selector, or
// an XPath 1.0 expression when the text starts with '/' or '('. CSS is translated to XPath,
// and both run on the document's libxml2 tree, so one parse of a page serves its tables,
// its selectors and the body detection alike.
class PageSelector {
public:
  PageSelector() = default;
  // CSS, or XPath 1.0 when the text starts with '/' or '(' (after leading blanks).
  static PageSelector parse(const QString& text);

  [[nodiscard]] bool isValid() const { return m_error.isEmpty() && m_compiled != nullptr; }
  // A clear message naming what is wrong and where, "" when valid.
  [[nodiscard]] QString error() const { return m_error; }
  // The XPath it evaluates ("" when the CSS could not be read).
  [[nodiscard]] QString xpath() const { return m_xpath; }
  [[nodiscard]] const QString& text() const { return m_text; }
  [[nodiscard]] bool isXPath() const { return m_isXPath; }

  // The elements it matches, in document order, each once. A node of another kind that an
  // XPath expression gives (a text or an attribute) stands for the element that holds it.
  // An invalid selector or an empty document matches nothing.
  [[nodiscard]] QList<HtmlElement> select(const HtmlDocument& document) const;

  // The XPath of a CSS selector; error receives why it cannot be translated ("" when it can).
  [[nodiscard]] static QString cssToXPath(const QString& css, QString* error);

private:
  struct Compiled;
  QString m_text;
  QString m_xpath;
  QString m_error;
  bool m_isXPath = false;
  std::shared_ptr<const Compiled> m_compiled;
};
