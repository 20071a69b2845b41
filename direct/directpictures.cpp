/*
 * Each picture is a named theme icon, with a standard style icon as the fallback when the current
 * theme has no icon of that name.
 */
#include "direct/directpictures.h"

#include <QApplication>
#include <QStyle>

namespace DirectPictures {

namespace {
QIcon themed(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}
} // namespace

QIcon program() {
  // The application's own window icon comes first; the theme is asked only when none was set.
  const QIcon own = QApplication::windowIcon();
  return own.isNull() ? themed("applications-internet", QStyle::SP_ComputerIcon) : own;
}
QIcon window() {
  return themed("internet-news-reader", QStyle::SP_FileDialogInfoView);
}
QIcon update() {
  return themed("view-refresh", QStyle::SP_BrowserReload);
}
QIcon about() {
  return themed("help-about", QStyle::SP_MessageBoxInformation);
}
QIcon node() {
  return themed("text-html", QStyle::SP_FileIcon);
}

} // namespace DirectPictures
