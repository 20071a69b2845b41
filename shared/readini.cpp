/*
 * Reads the associations of one file through m_ini; every call reads the file again. The
 * kRelationSection maps each target table to its catalog, and a relation section named from both
 * holds the table's category associations. Constant and script values sit in the table's own
 * section, and a script's rules sit in a section named from table and field. associationText and
 * CancelAssociation both take the category entry first and fall back to the table's own entry.
 */
#include "shared/readini.h"

using namespace Association;

TReadIni::TReadIni(const QString& associationFile) : m_ini(associationFile) {}

QString TReadIni::connectionString() const {
  return m_ini.readString(kConnectionSection, kConnectionStringKey);
}

QList<TReadIni::Relation> TReadIni::relations() const {
  QList<Relation> list;
  // Each key of the relation section is a table and its value the catalog; the section name is
  // computed, not read, so it may name a section the file lacks.
  for (const auto& [table, catalog] : m_ini.readSectionValues(kRelationSection))
    list.append({table, catalog, relationSectionName(table, catalog)});
  return list;
}

QString TReadIni::catalogOf(const QString& table) const {
  return m_ini.readString(kRelationSection, table);
}

QString TReadIni::categoryValue(const QString& table, const QString& field) const {
  const QString catalog = catalogOf(table);
  // Without an entry in ConnRelation the relation section cannot be named.
  if (catalog.isEmpty()) return {};
  return m_ini.readString(relationSectionName(table, catalog), field);
}

QString TReadIni::fixedValue(const QString& table, const QString& field) const {
  return m_ini.readString(table, field);
}

QList<ScriptRule> TReadIni::rules(const QString& table, const QString& field) const {
  QList<ScriptRule> list;
  for (const auto& [key, value] : m_ini.readSectionValues(ruleSectionName(table, field)))
    list.append(ruleFromEntry(key, value));
  return list;
}

QList<std::pair<QString, QString>> TReadIni::categoryFields(const QString& relationSection) const {
  return m_ini.readSectionValues(relationSection);
}

QList<TReadIni::FixedField> TReadIni::fixedFields(const QString& table) const {
  QList<FixedField> list;
  for (const auto& [field, value] : m_ini.readSectionValues(table)) {
    FixedField f{field, fixedValueOf(value), {}};
    // Only a script value has rules, and rules() reads them from the rule section on each call.
    if (f.value.kind == FixedValue::Script) f.rules = rules(table, field);
    list.append(f);
  }
  return list;
}

QString TReadIni::associationText(const QString& table, const QString& field) const {
  const QString category = categoryValue(table, field);
  // A category association wins over a table-section entry: catalog "C" with category value "F"
  // gives "C.F" even when the table's own section also holds the field.
  if (!category.isEmpty()) return catalogOf(table) + u'.' + category;
  return fixedValue(table, field);
}

namespace {

// The file's own keys, which a table named like their section shares: the table's
// associations may be read there, but cancelling one never removes them.
bool isFilesOwnKey(const QString& section, const QString& key) {
  // Section and key names are compared ignoring case, so a table whose name differs only in case
  // is protected too.
  auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
  return same(section, kRelationSection) || (same(section, kConnectionSection) && same(key, kConnectionStringKey)) ||
         (same(section, kVersionSection) && same(key, kVersionKey));
}

} // namespace

bool TReadIni::CancelAssociation(const QString& table, const QString& field) {
  const QString catalog = catalogOf(table);
  // Only the category entry goes when there is one; a table-section entry for the same field
  // stays, and a second call removes it.
  if (!catalog.isEmpty() && !categoryValue(table, field).isEmpty())
    return m_ini.deleteKey(relationSectionName(table, catalog), field);
  if (fixedValue(table, field).isEmpty() || isFilesOwnKey(table, field)) return false;
  if (!m_ini.deleteKey(table, field)) return false;
  const QString ruleSection = ruleSectionName(table, field);
  // Stops at the first rule key that cannot be deleted and returns false; the field's own entry is
  // already gone by then.
  for (const QString& key : m_ini.readSection(ruleSection))
    if (!m_ini.deleteKey(ruleSection, key)) return false;
  return true;
}
