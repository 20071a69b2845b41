#pragma once

#include "shared/readsettings.h"
#include "store/storeditem.h"

#include <QString>
#include <QStringList>

// The page of one record: three fixed template pieces around the record's title, date,
// pictures and content, saved as code page 936 text with CR LF line ends beside the
// template's pictures and style sheet (Template/news/images).
class RecordPage {
public:
  // The address named in the page's "saved from url" comment.
  explicit RecordPage(QString savedFrom = ReadSettings::kDefaultSavedFrom);

  // The page's entries in order; an entry may hold several lines. The title and the picture
  // addresses are escaped where they enter the page; the content is an HTML fragment and
  // goes in unchanged.
  [[nodiscard]] QStringList build(const StoredItem& record) const;

  // Writes the entries, every line ended by CR LF, as GB18030 (a superset of code page 936,
  // so no character is lost). The file is replaced whole or not at all.
  static bool save(const QStringList& pageLines, const QString& path, QString* error = nullptr);

  // "2002年03月06日"; empty when the value holds no date.
  [[nodiscard]] static QString dateText(const QVariant& getdate);

  // The fixed pieces (1 to 3).
  [[nodiscard]] static QString piece(int number);
  // The width in pixels the pieces give the page: that of their widest fixed-width table;
  // 0 when none is fixed.
  [[nodiscard]] static int pageWidth();

private:
  QString m_savedFrom;
};
