#include "reader/core/selfcontainedpage.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace {

// Where each folder really is, links followed; folders that do not exist are left out.
QStringList canonicalFolders(const QStringList& folders) {
  QStringList out;
  for (const QString& folder : folders) {
    const QString canonical = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty()) out << (canonical.endsWith(u'/') ? canonical : canonical + u'/');
  }
  return out;
}

// The local file a reference names, or empty when it does not exist or lies outside the
// folders (links followed, so a link inside a folder to a file elsewhere counts as elsewhere).
QString localFile(const QString& reference, const QUrl& base, const QStringList& folders) {
  const QString trimmed = reference.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(u"data:", Qt::CaseInsensitive)) return {};
  const QUrl url = base.resolved(QUrl(trimmed));
  if (!url.isLocalFile()) return {};
  const QFileInfo file(url.toLocalFile());
  if (!file.isFile()) return {};
  const QString real = file.canonicalFilePath();
  for (const QString& folder : folders)
    if (real.startsWith(folder)) return real;
  return {};
}

QString dataAddress(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
  return QStringLiteral("data:%1;base64,%2").arg(mime, QString::fromLatin1(file.readAll().toBase64()));
}

QString unquoted(const QString& value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

// Replaces every match of pattern; replace gets the match and gives the new text.
template <typename Replace>
QString replaceAll(const QString& text, const QRegularExpression& pattern, Replace replace) {
  QString out;
  qsizetype last = 0;
  for (auto it = pattern.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += replace(m);
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

// url(...) references of a style sheet, resolved against the sheet's own address.
QString inlineStyleSheet(const QString& css, const QUrl& base, const QStringList& folders) {
  static const QRegularExpression url(QStringLiteral(R"(url\(\s*("[^"]*"|'[^']*'|[^)\s]*)\s*\))"),
                                      QRegularExpression::CaseInsensitiveOption);
  return replaceAll(css, url, [&](const QRegularExpressionMatch& m) {
    const QString file = localFile(unquoted(m.captured(1)), base, folders);
    const QString data = file.isEmpty() ? QString() : dataAddress(file);
    return data.isEmpty() ? m.captured(0) : QStringLiteral("url(\"%1\")").arg(data);
  });
}

} // namespace

namespace SelfContainedPage {

QString build(const QString& html, const QUrl& base, const QStringList& allowedFolders) {
  const QStringList folders = canonicalFolders(allowedFolders);
  static const QRegularExpression link(QStringLiteral(R"(<link\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression stylesheetRel(QStringLiteral(R"(\brel\s*=\s*["']?stylesheet)"),
                                                QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression href(QStringLiteral(R"(\bhref\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
  QString page = replaceAll(html, link, [&](const QRegularExpressionMatch& m) {
    const QString tag = m.captured(0);
    const QRegularExpressionMatch h = href.match(tag);
    if (!stylesheetRel.match(tag).hasMatch() || !h.hasMatch()) return tag;
    const QString file = localFile(unquoted(h.captured(1)), base, folders);
    QFile sheet(file);
    if (file.isEmpty() || !sheet.open(QIODevice::ReadOnly)) return tag;
    // Style sheets beside the record pages are plain ASCII or UTF-8.
    const QString css = QString::fromUtf8(sheet.readAll());
    return QStringLiteral("<style type=\"text/css\">\n%1\n</style>")
        .arg(inlineStyleSheet(css, QUrl::fromLocalFile(file), folders));
  });

  // Pictures: img src and the background attribute of tables and cells.
  static const QRegularExpression picture(QStringLiteral(R"(\b(src|background)(\s*=\s*)("[^"]*"|'[^']*'|[^\s>]+))"),
                                          QRegularExpression::CaseInsensitiveOption);
  page = replaceAll(page, picture, [&](const QRegularExpressionMatch& m) {
    const QString file = localFile(unquoted(m.captured(3)), base, folders);
    const QString data = file.isEmpty() ? QString() : dataAddress(file);
    return data.isEmpty() ? m.captured(0) : QStringLiteral("%1%2\"%3\"").arg(m.captured(1), m.captured(2), data);
  });

  // The declared encoding follows the file's.
  static const QRegularExpression charset(QStringLiteral(R"((<meta\b[^>]*?\bcharset\s*=\s*["']?)([\w.:-]+))"),
                                          QRegularExpression::CaseInsensitiveOption);
  page = replaceAll(page, charset,
                    [](const QRegularExpressionMatch& m) { return m.captured(1) + QStringLiteral("utf-8"); });
  return page;
}

} // namespace SelfContainedPage
