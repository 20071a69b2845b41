/*
 * Maps the store's standard column names to StoredItem fields through a fixed table of getter and
 * setter function pairs, built once in columns(). standardColumnIndex finds a name
 * case-insensitively in a hash over that table. value() and setValue() try a standard column first
 * and fall back to the extra list, which setValue() extends with columns it has not seen.
 */
#include "store/storeditem.h"

#include <QHash>

#include <array>

namespace {

// A null text reads back as NULL, as the store's driver gives it.
QVariant textValue(const QString& s) {
  return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

QString textOf(const QVariant& v) {
  return v.isNull() ? QString() : v.toString();
}

// How each standard column is read from and written into an item.
struct ColumnAccess {
  QString name;
  QVariant (*get)(const StoredItem&);
  void (*set)(StoredItem&, const QVariant&);
};

// The member pointer is a template argument, so each lambda captures nothing and converts to the
// plain function pointers ColumnAccess holds.
template <QString StoredItem::*field> ColumnAccess text(const char* name) {
  return {QString::fromLatin1(name), [](const StoredItem& i) { return textValue(i.*field); },
          [](StoredItem& i, const QVariant& v) { i.*field = textOf(v); }};
}

// For example, picture<&StoredItem::himage, 1> reads and writes himage[1] as the column Himage2.
template <std::array<QString, 3> StoredItem::*field, int n> ColumnAccess picture(const char* name) {
  return {QString::fromLatin1(name), [](const StoredItem& i) { return textValue((i.*field)[n]); },
          [](StoredItem& i, const QVariant& v) { (i.*field)[n] = textOf(v); }};
}

// Positions in this array are the indexes standardColumnIndex returns, so reordering it changes
// what an index kept by a reader means.
const std::array<ColumnAccess, 19>& columns() {
  static const std::array<ColumnAccess, 19> access = {{
      {QStringLiteral("id"), [](const StoredItem& i) { return QVariant(qlonglong(i.id)); },
       [](StoredItem& i, const QVariant& v) { i.id = v.toLongLong(); }},
      text<&StoredItem::bigtype>("bigtype"),
      text<&StoredItem::type>("type"),
      text<&StoredItem::title>("title"),
      text<&StoredItem::content>("content"),
      picture<&StoredItem::image, 0>("image1"),
      picture<&StoredItem::image, 1>("image2"),
      picture<&StoredItem::image, 2>("image3"),
      text<&StoredItem::getdate>("getdate"),
      text<&StoredItem::gettime>("gettime"),
      {QStringLiteral("state"),
       [](const StoredItem& i) { return i.state ? QVariant(StoreSchema::stateText(*i.state)) : textValue({}); },
       [](StoredItem& i, const QVariant& v) {
         i.state = v.isNull() ? std::nullopt : StoreSchema::stateFromText(v.toString());
       }},
      picture<&StoredItem::himage, 0>("Himage1"),
      picture<&StoredItem::himage, 1>("Himage2"),
      picture<&StoredItem::himage, 2>("Himage3"),
      picture<&StoredItem::limage, 0>("Limage1"),
      picture<&StoredItem::limage, 1>("Limage2"),
      picture<&StoredItem::limage, 2>("Limage3"),
      // The store keeps yes/no as 0 and 1, and a target column takes it as that number.
      {QStringLiteral("ifread"), [](const StoredItem& i) { return QVariant(qlonglong(i.ifread ? 1 : 0)); },
       [](StoredItem& i, const QVariant& v) { i.ifread = v.toLongLong() != 0; }},
      {QStringLiteral("folder"), [](const StoredItem& i) { return i.folder ? textValue(*i.folder) : textValue({}); },
       [](StoredItem& i, const QVariant& v) {
         // Any non-null value, empty text included, puts the item in a folder; only NULL leaves
         // folder empty.
         i.folder = v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
       }},
  }};
  return access;
}

const ColumnAccess* standardColumn(const QString& column) {
  const int index = StoredItem::standardColumnIndex(column);
  return index < 0 ? nullptr : &columns()[index];
}

} // namespace

std::optional<QVariant> StoredItem::value(const QString& column) const {
  // A standard column wins over an extra column of the same name in any case.
  if (const ColumnAccess* c = standardColumn(column)) return c->get(*this);
  for (const auto& [name, v] : extra)
    if (name.compare(column, Qt::CaseInsensitive) == 0) return v;
  return std::nullopt;
}

int StoredItem::standardColumnIndex(const QString& column) {
  // Built once on first use; the keys are lowercased, so "HIMAGE1" and "Himage1" both give 11.
  static const QHash<QString, int> byName = [] {
    QHash<QString, int> h;
    for (int i = 0; i < int(columns().size()); ++i)
      h.insert(columns()[i].name.toLower(), i);
    return h;
  }();
  return byName.value(column.toLower(), -1);
}

void StoredItem::setStandardValue(int index, const QVariant& v) {
  // No range check: index must come from standardColumnIndex and never be -1.
  columns()[index].set(*this, v);
}

void StoredItem::setValue(const QString& column, const QVariant& v) {
  if (const ColumnAccess* c = standardColumn(column)) {
    c->set(*this, v);
    return;
  }
  for (auto& [name, value] : extra) {
    if (name.compare(column, Qt::CaseInsensitive) == 0) {
      value = v;
      return;
    }
  }
  // Extra keeps the order in which columns were first set.
  extra.append({column, v});
}
