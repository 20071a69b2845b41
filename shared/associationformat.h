#pragma once

#include <QString>

// The INI layout shared by the association manager and the agent's transfer: datacon.ini,
// one association file per connection, and the pending id ranges.
namespace Association {

inline const QString kConnectionListFile = QStringLiteral("datacon.ini");
inline const QString kConnectionFilesSection = QStringLiteral("ConnectionFiles");
inline const QString kPendingRangesFile = QStringLiteral("_InsertRecords.qdt");
inline const QString kFileExtension = QStringLiteral(".qdt");
// The records a transfer copied into a target while the local store could not take their
// mark (its server went away), in the layout of the pending ranges: the next transfer of the
// table marks them before it reads, so they are not copied twice. Not a ".qdt" name, so no
// connection's association file can take it.
inline const QString kCopiedRecordsFile = QStringLiteral("_CopiedRecords.ini");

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
// A catalog field never holds "=" (it is a key of Catalog.ini), so an "=" before the first
// "." is what is left of an assigned value that held "=": stored as the key by an older
// writer, it was cut at its first "=". The text up to the last such "=" goes back to the
// assigned value. (When that value also held a "." before its "=", its cut cannot be told
// from a rule whose condition holds "=", and it is read as written.)
inline ScriptRule ruleFromEntry(const QString& key, const QString& value) {
  const int dot = value.indexOf(u'.');
  QString field = dot < 0 ? value : value.left(dot);
  QString assigned = key.trimmed();
  const int cut = field.lastIndexOf(u'=');
  if (cut >= 0) {
    assigned += u'=' + field.left(cut).trimmed();
    field = field.mid(cut + 1);
  }
  if (dot < 0) return {field.trimmed(), QString(), assigned};
  return {field.trimmed(), value.mid(dot + 1).trimmed(), assigned};
}

// Whether an assigned value can be stored: it becomes the key of its rule's line, and a key
// ends at its first "=", while a line that starts with "[" opens a section and one that
// starts with ";" is a comment.
inline bool isStorableAssigned(const QString& assigned) {
  const QString key = assigned.trimmed();
  return !key.contains(u'=') && !key.startsWith(u'[') && !key.startsWith(u';');
}

// Why an assigned value cannot be stored, as the association manager says it.
inline QString unstorableAssignedText(const QString& assigned) {
  return QStringLiteral("赋值“%1”无法保存：规则以赋值为键写入关联文件，键中不能含有“=”，"
                        "也不能以“[”或“;”开头。请换一个赋值。")
      .arg(assigned.trimmed());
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
