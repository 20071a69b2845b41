#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

class GeneralSettings;
class ProfileFile;

// One site section of ThreadWebs.ini, read whole with its defaults.
struct SiteSettings {
  QString name; // the section
  QString url;  // the list page; a file of the install folder made absolute
  // The list page's address as the rules write it (date placeholders resolved): the key of
  // the site's collection history, which stays valid when the install folder moves.
  QString address;
  QString accordantText;
  QString accordantImage;
  QString Keywords;
  QString KeywordsText;
  int CurTable_page = -1;
  int CurTableRow = -1;
  int CurTableCell = -1;
  QString beginText;
  QString endText;
  QString InsertTable;
  QString atype;
  // Rules for pages built of divs. A selector is CSS, or XPath when it starts with '/' or
  // '('; empty keeps the table rules. ContentSelector wins over CurTable_page and its kin;
  // ContentAuto (1) finds the body by itself where neither is set.
  QString ContentSelector;
  QString RemoveSelector;
  QString TitleSelector;
  QString LinkSelector;
  int ContentAuto = 0;
  // 1: the list page and the article pages are rendered (their scripts run) before they are
  // read; 0 reads them as served.
  int RenderScripts = 0;
  // Read with the others; they change nothing.
  int CurTable_list = -1;
  int CurCol_list = -1;
  int Threadnum = -1;
};

// Where a run copies pictures and under which address they will be published; both empty
// when the run copies none.
struct DownloadTarget {
  QString downloadDir;
  QString uploadPrefix;
  [[nodiscard]] bool enabled() const { return !downloadDir.isEmpty(); }
};

namespace SiteRules {

// The sites of a catalog: the keys of its section of ThreadWebs.ini, in file order.
[[nodiscard]] QStringList catalogSites(const ProfileFile& threadWebs, const QString& catalog);

// Reads a site section with the defaults, resolving date placeholders in url,
// accordantText and accordantImage against today. A url "file:" + a relative path names a
// file of installDir (empty: the folder above the one holding threadWebs).
[[nodiscard]] SiteSettings readSite(const ProfileFile& threadWebs, const ProfileFile& script, const QString& site,
                                    const QDate& today, const QLocale& locale = QLocale::system(),
                                    const QString& installDir = {});

// An address as a site's rules may write it, made absolute: "file:" followed by a relative
// path becomes the file: address of that path under installDir; any other address stays.
[[nodiscard]] QString resolveInstallAddress(const QString& address, const QString& installDir);

// Formats a date in the format language of DateScripts: yyyy, yy, mm, m, dd, d, quoted
// text copied, "/" the locale's date separator, anything else copied. An empty format
// gives the locale's short date.
[[nodiscard]] QString formatDate(const QString& format, const QDate& date, const QLocale& locale = QLocale::system());

// Replaces the first placeholder name of a value ("{day}") everywhere in it by today's
// date in the format DateScripts gives for the name.
[[nodiscard]] QString resolvePlaceholders(const QString& value, const ProfileFile& script, const QDate& today,
                                          const QLocale& locale = QLocale::system());

// The date separator of a locale's short date form.
[[nodiscard]] QString dateSeparator(const QLocale& locale);

// The download directory and upload prefix of a run of catalog, from the download settings.
// agentDir is the folder of the agent program.
[[nodiscard]] DownloadTarget chooseDownload(const GeneralSettings& general, const QString& catalog,
                                            const QString& agentDir, const QDate& today);

} // namespace SiteRules
