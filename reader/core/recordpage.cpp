/*
 * Builds the HTML page of one record from three template pieces held in the library's Qt
 * resources, with the record's escaped title, a date line, centred pictures and the content
 * between them. build returns the entries in page order, and save joins them with line breaks and
 * hands the text to GbText::writeFile. pageWidth reads the same pieces to find the widest table
 * width they fix.
 */
#include "reader/core/recordpage.h"

#include "shared/gbtext.h"
#include "store/storeschema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>

// The template pieces live in the library's resources, which a static library must load itself.
static void loadResources() {
  // The static piece and pageWidth also call this, so the resources are loaded even before any
  // RecordPage exists.
  Q_INIT_RESOURCE(recordpage);
}

RecordPage::RecordPage(QString savedFrom) : m_savedFrom(std::move(savedFrom)) {
  loadResources();
}

QString RecordPage::piece(int number) {
  loadResources();
  QFile f(QStringLiteral(":/template/news/piece%1.htm").arg(number));
  // A piece that cannot be opened comes back empty, and the page is still built around it.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(f.readAll());
  // One trailing newline is dropped because save puts exactly one line break after each entry.
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

int RecordPage::pageWidth() {
  // Only a plain number counts: width="760" gives 760, while width="100%" never matches, since
  // after the digits must come a quote, a blank or ">".
  static const QRegularExpression table(QStringLiteral(R"(<table\b[^>]*\bwidth\s*=\s*["']?(\d+)["'\s>])"),
                                        QRegularExpression::CaseInsensitiveOption);
  int widest = 0;
  for (int i = 1; i <= 3; ++i) {
    const QString text = piece(i);
    for (auto it = table.globalMatch(text); it.hasNext();)
      widest = std::max(widest, it.next().captured(1).toInt());
  }
  return widest;
}

QString RecordPage::dateText(const QVariant& getdate) {
  const QDate d = StoreSchema::toDate(getdate);
  if (!d.isValid()) return {};
  // Each field is zero-padded, so 6 March 2002 gives "2002年03月06日".
  return QStringLiteral("%1年%2月%3日")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QStringList RecordPage::build(const StoredItem& record) const {
  const QString title = record.title.toHtmlEscaped();
  QStringList lines;
  lines << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//CN\">\n"
                          "<!-- saved from url=(0048)%1 -->\n"
                          "<HTML><HEAD><TITLE>%2</TITLE>")
               .arg(m_savedFrom.toHtmlEscaped().replace(QStringLiteral("--"), QStringLiteral("- -")), title);
  lines << piece(1);
  lines << title;
  lines << QStringLiteral("</TR><TR><TD align=middle colSpan=3 height=25>%1</TD></TR>").arg(dateText(record.getdate));
  lines << piece(2);
  for (const QString& image : record.himage) {
    // Empty picture addresses add no line.
    if (image.isEmpty()) continue;
    lines << QStringLiteral("<br><div align=\"center\"> <img src=\"%1\"></div><br>").arg(image.toHtmlEscaped());
  }
  lines << record.content;
  lines << piece(3);
  return lines;
}

bool RecordPage::save(const QStringList& pageLines, const QString& path, QString* error) {
  // A line break follows every entry, the last one included.
  return GbText::writeFile(path, pageLines.join(u'\n') + u'\n', error);
}
