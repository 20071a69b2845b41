#pragma once

#include "store/storeschema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

// One item of the local store: a row of a catalog table, as the collection engine stores
// it, the transfer reads it and the reader lists and shows it. A text that is null (not
// merely empty) stands for NULL in the store.
struct StoredItem {
  QString table; // the table it lives in; in folder and trash listings the row's bigtype
  qint64 id = 0; // 0: not read, or left to the store to give
  QString bigtype;
  QString type; // sub-category
  QString title;
  QString content;                  // HTML fragment
  std::array<QString, 3> image;     // image1..3: where the picture is published
  std::array<QString, 3> himage;    // Himage1..3: the address found on the page
  std::array<QString, 3> limage;    // Limage1..3: the copy in the download directory
  QString getdate;                  // "yyyy-MM-dd"
  QString gettime;                  // "yyyy-MM-dd HH:mm:ss"
  std::optional<RecordState> state; // nothing: NULL, or a text that names no state
  bool ifread = false;
  std::optional<QString> folder; // the user folder it is in; nothing: in its catalog

  // Columns of the item's table beyond the standard ones, in table order, as read.
  QList<std::pair<QString, QVariant>> extra;

  // The value of a column named as the store names it (without regard to case), a standard
  // column or one of the extra ones, as the store holds it: text as text, NULL as a null
  // value, id and ifread as whole numbers, state as its text. Nothing when the item has no
  // such column.
  [[nodiscard]] std::optional<QVariant> value(const QString& column) const;

  // Sets a column from a value read from the store; a column that is not a standard one
  // joins the extra columns.
  void setValue(const QString& column, const QVariant& value);

  // The position of a standard column in StoreSchema's column list (without regard to case),
  // -1 for any other name; readers of many rows look a column up once and then set it by
  // its position.
  [[nodiscard]] static int standardColumnIndex(const QString& column);
  void setStandardValue(int index, const QVariant& value);
};

// Every member moves by its bytes alone (implicitly shared texts, lists and values), so long
// lists of items grow without copying them one by one.
Q_DECLARE_TYPEINFO(StoredItem, Q_RELOCATABLE_TYPE);
