#pragma once

#include <QString>

// The INI layout shared by the association manager and the agent's transfer: datacon.ini,
// one association file per connection, and the pending id ranges.
namespace Association {

inline const QString kConnectionListFile = QStringLiteral("datacon.ini");
inline const QString kConnectionFilesSection = QStringLiteral("ConnectionFiles");
inline const QString kPendingRangesFile = QStringLiteral("_InsertRecords.qdt");
inline const QString kFileExtension = QStringLiteral(".qdt");

inline const QString kVersionSection = QStringLiteral("ConnectionVersion");
inline const QString kVersionKey = QStringLiteral("Version");
inline const QString kVersion = QStringLiteral("2.01");
inline const QString kConnectionSection = QStringLiteral("Connection");
inline const QString kConnectionStringKey = QStringLiteral("ConnectionString");
inline const QString kRelationSection = QStringLiteral("ConnRelation");

// The section of a target table's category associations: "News=新闻".
inline QString relationSectionName(const QString& table, const QString& catalog) {
  return table + u'=' + catalog;
}
// The section of one field's script rules: "News.Title".
inline QString ruleSectionName(const QString& table, const QString& field) {
  return table + u'.' + field;
}

// One rule of a script association: when the record's catalog field equals the condition
// value, the target field receives the assigned value.
struct ScriptRule {
  QString catalogField;
  QString condition;
  QString assigned;
  bool operator==(const ScriptRule&) const = default;
};

// A rule as stored: key = assigned value, value = catalog field "." condition value. The
// value is split at its first "."; a value without "." names only the catalog field.
inline ScriptRule ruleFromEntry(const QString& key, const QString& value) {
  const int dot = value.indexOf(u'.');
  if (dot < 0) return {value.trimmed(), QString(), key.trimmed()};
  return {value.left(dot).trimmed(), value.mid(dot + 1).trimmed(), key.trimmed()};
}

// A value of a target table's own section: a constant ("<text>") or the marker of a script.
struct FixedValue {
  enum Kind { Constant, Script };
  Kind kind = Script;
  QString constant; // for Constant
};

// A value whose first character is "<" is a constant: the text between the first and the
// last character, without surrounding spaces. Without a closing ">" (never written by the
// association manager) the constant is everything after the "<", so no typed character is lost.
inline FixedValue fixedValueOf(const QString& value) {
  if (!value.startsWith(u'<')) return {FixedValue::Script, QString()};
  if (value.indexOf(u'>', 1) < 0) return {FixedValue::Constant, value.mid(1).trimmed()};
  return {FixedValue::Constant, value.mid(1, value.size() - 2).trimmed()};
}

// Whether a connection name can be the base name of its association file: the name must
// stay a plain file inside the Datacon folder and must not be the pending ranges file.
inline bool isUsableConnectionName(const QString& name) {
  if (name.trimmed().isEmpty() || name == u"." || name == u"..") return false;
  if (name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0))) return false;
  return (name + kFileExtension).compare(kPendingRangesFile, Qt::CaseInsensitive) != 0;
}

} // namespace Association
