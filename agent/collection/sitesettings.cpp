/*
 * Reads one site's collection rules from a profile of site sections, filling date placeholders in
 * its texts and making a relative file: address absolute under the install folder. readSite relies
 * on resolvePlaceholders, which looks up a placeholder's format in the script profile's
 * DateScripts section and hands it to formatDate, which in turn asks dateSeparator for the
 * locale's separator. chooseDownload stands apart: it derives a run's picture folder and upload
 * prefix from the general settings, one subfolder per catalog and day.
 */
#include "agent/collection/sitesettings.h"

#include "shared/generalsettings.h"
#include "shared/profilefile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace SiteRules {

QStringList catalogSites(const ProfileFile& threadWebs, const QString& catalog) {
  return threadWebs.readSection(catalog);
}

SiteSettings readSite(const ProfileFile& threadWebs, const ProfileFile& script, const QString& site, const QDate& today,
                      const QLocale& locale, const QString& installDir) {
  SiteSettings s;
  s.name = site;
  auto text = [&](const char* key) { return threadWebs.readString(site, QLatin1String(key)); };
  auto number = [&](const char* key) { return threadWebs.readInteger(site, QLatin1String(key), -1); };
  // address keeps the file: form as the rules write it; url below is derived from it and is the
  // only absolute one.
  s.address = resolvePlaceholders(text("url"), script, today, locale);
  // With no installDir the base is the parent of the profile's folder: a profile in /opt/p/conf
  // gives /opt/p/conf/.., which the cleanPath in resolveInstallAddress reduces to /opt/p.
  s.url = resolveInstallAddress(
      s.address, installDir.isEmpty()
                     ? QFileInfo(threadWebs.fileName()).absoluteDir().absoluteFilePath(QStringLiteral(".."))
                     : installDir);
  s.accordantText = resolvePlaceholders(text("accordantText"), script, today, locale);
  s.accordantImage = resolvePlaceholders(text("accordantImage"), script, today, locale);
  s.Keywords = text("Keywords");
  s.KeywordsText = text("KeywordsText");
  s.CurTable_page = number("CurTable_page");
  s.CurTableRow = number("CurTableRow");
  s.CurTableCell = number("CurTableCell");
  s.beginText = text("beginText");
  s.endText = text("endText");
  s.InsertTable = text("InsertTable");
  s.atype = text("atype");
  s.ContentSelector = text("ContentSelector");
  s.RemoveSelector = text("RemoveSelector");
  s.TitleSelector = text("TitleSelector");
  s.LinkSelector = text("LinkSelector");
  // These two default to 0, unlike the other numbers, which default to -1 through number.
  s.ContentAuto = threadWebs.readInteger(site, QStringLiteral("ContentAuto"), 0);
  s.RenderScripts = threadWebs.readInteger(site, QStringLiteral("RenderScripts"), 0);
  s.CurTable_list = number("CurTable_list");
  s.CurCol_list = number("CurCol_list");
  s.Threadnum = number("Threadnum");
  return s;
}

QString resolveInstallAddress(const QString& address, const QString& installDir) {
  static const QString kScheme = QStringLiteral("file:");
  // The scheme is matched case-insensitively, so "FILE:" is joined too.
  if (!address.startsWith(kScheme, Qt::CaseInsensitive)) return address;
  const QString path = address.mid(kScheme.size());
  if (path.isEmpty() || path.startsWith(u'/')) return address;
  // Percent escapes are decoded first so that fromLocalFile does not escape them a second time.
  return QUrl::fromLocalFile(QDir::cleanPath(installDir + u'/' + QUrl::fromPercentEncoding(path.toUtf8()))).toString();
}

// Takes the first character that is neither a letter nor a space and follows a field letter,
// skipping quoted text: "dd.MM.yyyy" gives "."; a format with no such character, such as "d MMM
// yyyy", falls back to "/".
QString dateSeparator(const QLocale& locale) {
  const QString fmt = locale.dateFormat(QLocale::ShortFormat);
  bool inQuote = false;
  bool afterField = false;
  for (const QChar c : fmt) {
    if (c == u'\'') {
      inQuote = !inQuote;
      continue;
    }
    if (inQuote) continue;
    if (c.isLetter()) {
      afterField = true;
    } else if (afterField && !c.isSpace()) {
      return QString(c);
    }
  }
  return QStringLiteral("/");
}

QString formatDate(const QString& format, const QDate& date, const QLocale& locale) {
  if (format.isEmpty()) return locale.toString(date, QLocale::ShortFormat);
  QString out;
  const QString sep = dateSeparator(locale);
  const int n = format.size();
  // Tokens match case-insensitively, so "MM" is the month as well; "mm" is never minutes.
  auto at = [&](int i, const char* token) {
    return QStringView(format).mid(i).startsWith(QLatin1String(token), Qt::CaseInsensitive);
  };
  int i = 0;
  while (i < n) {
    const QChar c = format[i];
    if (c == u'"' || c == u'\'') {
      const int close = format.indexOf(c, i + 1);
      // An unclosed quote copies the rest of the format and ends the loop.
      const int end = close < 0 ? n : close;
      out += format.mid(i + 1, end - i - 1);
      i = end + 1;
    } else if (at(i, "yyyy")) {
      out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
      i += 4;
    } else if (at(i, "yy")) {
      out += QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
      i += 2;
    } else if (at(i, "mm")) {
      out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
      i += 2;
    } else if (at(i, "m")) {
      out += QString::number(date.month());
      i += 1;
    } else if (at(i, "dd")) {
      out += QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
      i += 2;
    } else if (at(i, "d")) {
      out += QString::number(date.day());
      i += 1;
    } else if (c == u'/') {
      out += sep;
      i += 1;
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

QString resolvePlaceholders(const QString& value, const ProfileFile& script, const QDate& today,
                            const QLocale& locale) {
  // Only the first "{" and the first "}" are looked at; a second, different placeholder stays in
  // the value.
  const int open = value.indexOf(u'{');
  if (open < 0) return value;
  const int close = value.indexOf(u'}');
  // A "}" before the "{", or none at all, leaves the name empty, so only a literal "{}" is
  // replaced, by the locale's short date.
  const QString name = close > open ? value.mid(open + 1, close - open - 1) : QString();
  const QString format = name.isEmpty() ? QString() : script.readString(QStringLiteral("DateScripts"), name);
  QString out = value;
  out.replace(u'{' + name + u'}', formatDate(format, today, locale));
  return out;
}

DownloadTarget chooseDownload(const GeneralSettings& general, const QString& catalog, const QString& agentDir,
                              const QDate& today) {
  // An empty target means no copying: download is off globally or for the catalog, or either base
  // is empty.
  if (!general.download() || !general.catalogDownload(catalog)) return {};
  const QString root = general.downloadUrl(agentDir);
  const QString upload = general.uploadUrl();
  if (root.isEmpty() || upload.isEmpty()) return {};
  const QString day = today.toString(QStringLiteral("yyyyMMdd"));
  // Trailing slashes are trimmed so a base such as "/srv/pics/" never yields a doubled slash
  // before the catalog and the yyyyMMdd day folder.
  auto join = [](QString base, const QString& part) {
    while (base.endsWith(u'/'))
      base.chop(1);
    return base + u'/' + part;
  };
  DownloadTarget t;
  t.downloadDir = join(join(root, catalog), day);
  t.uploadPrefix = join(join(upload, catalog), day);
  return t;
}

} // namespace SiteRules
