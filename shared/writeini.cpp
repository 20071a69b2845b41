/*
 * The setters fill the fields and SaveAssociation writes them according to m_kind. m_refusal
 * carries a script's rejected value, which takes the place of the file error in lastError().
 */
#include "shared/writeini.h"

using namespace Association;

TWriteIni::TWriteIni(const QString& associationFile) : m_ini(associationFile) {
  m_ini.setNewFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool TWriteIni::createConnection(const QString& connectionString) {
  // The version is written first; if that write fails, the connection string is not written.
  return m_ini.writeString(kVersionSection, kVersionKey, kVersion) && writeConnectionString(connectionString);
}

bool TWriteIni::writeConnectionString(const QString& connectionString) {
  return m_ini.writeString(kConnectionSection, kConnectionStringKey, connectionString);
}

bool TWriteIni::SaveAssociation(const QList<ScriptRule>& rules) {
  // Cleared so lastError() reports the file's error unless this call refuses a script.
  m_refusal.clear();
  switch (m_kind) {
  case Category:
    return m_ini.writeString(kRelationSection, m_table, m_catalog) &&
           m_ini.writeString(relationSectionName(m_table, m_catalog), m_field, m_value);
  case Constant:
    // The constant is wrapped in angle brackets: " 5 " becomes "<5>".
    return m_ini.writeString(m_table, m_field, u'<' + m_value.trimmed() + u'>');
  case Script: {
    // No rules means nothing is written, yet the call reports success.
    if (rules.isEmpty()) return true;
    // Every rule is checked before anything is written, so a refusal leaves the file untouched.
    for (const ScriptRule& r : rules)
      if (!isStorableAssigned(r.assigned)) {
        m_refusal = unstorableAssignedText(r.assigned);
        return false;
      }
    if (!m_ini.writeString(m_table, m_field, u'"' + m_value + u'"')) return false;
    const QString section = ruleSectionName(m_table, m_field);
    for (const ScriptRule& r : rules)
      if (!m_ini.writeString(section, r.assigned.trimmed(), r.catalogField + u'.' + r.condition.trimmed()))
        return false;
    return true;
  }
  }
  // Reached only for a kind value outside the enum.
  return false;
}

bool TWriteIni::removeRelation(const QString& table) {
  return m_ini.deleteKey(kRelationSection, table);
}
