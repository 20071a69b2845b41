#pragma once

// Texts that came from outside (collected titles and pages, site names, server and database
// messages) shown in widgets that guess whether a text is rich text: tool tips, message
// boxes and labels. Such a text may hold tags ("<img src=...>") that the guess would render,
// and a rendered picture reads a local file, so these widgets get the text in a form that
// shows it exactly as written. Header-only (Qt Gui).

#include <QString>
#include <QTextDocument>

namespace PlainText {

// Rich text that shows text as written, for a tool tip, an item's tip or a label that guesses:
// escaped, and marked as rich text so that the escapes themselves are never shown.
[[nodiscard]] inline QString escaped(const QString& text) {
  if (text.isEmpty()) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace PlainText
