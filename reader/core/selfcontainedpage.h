#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// A record's page made to stand on its own: the style sheets and pictures it takes from this
// machine are written into it, so the saved file shows the same wherever it is copied.
// Pictures on other sites stay addresses; they are the sites' own.
namespace SelfContainedPage {

// html: the page as the view holds it; base: the address its relative references resolve
// against; folders: the only folders whose files may be written in (the page template's and
// the download folder). A reference to any other file of this machine stays as it is, so a
// collected page cannot copy a private file into a page the user passes on. The result
// declares UTF-8, the encoding it is meant to be saved in.
[[nodiscard]] QString build(const QString& html, const QUrl& base, const QStringList& folders);

} // namespace SelfContainedPage
