#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One row of a record set: field values by name. Names compare without regard to case; a
// field the row does not carry (a null value) reads as a null string.
class RowsetRow {
public:
  void set(const QString& field, const QString& value) { m_fields.insert(field.toLower(), value); }
  [[nodiscard]] bool contains(const QString& field) const { return m_fields.contains(field.toLower()); }
  [[nodiscard]] QString value(const QString& field) const { return m_fields.value(field.toLower()); }

private:
  QHash<QString, QString> m_fields;
};

// Reads a record set saved in the XML rowset form: an <xml> document whose schema
// (s:Schema) names the columns and whose rs:data holds one z:row per row, each field an
// attribute. Columns whose names XML cannot carry appear under an attribute name of their
// own with the real name in rs:name. Rows under rs:insert count, rows under rs:delete do not.
class RowsetReader {
public:
  // The rows in document order, or nothing with *error set when the text is not well
  // formed, declares a document type (DTD) or holds no rs:data. charset is the one the answer's Content-Type names, used
  // only when the document does not declare its own encoding.
  [[nodiscard]] static std::optional<QList<RowsetRow>> read(const QByteArray& document, const QString& charset = {},
                                                            QString* error = nullptr);
};
