/*
 * Holds the editor's rules in three parallel lists: condition values, assigned values and shown
 * lines. add, load, removeAt and clear always change the three together, so one index names one
 * rule in each. The catalog and the catalog field are a single pair for the whole list, and
 * rules() gives every rule that one field.
 */
#include "mapdesk/scriptrulelist.h"

ScriptRuleList::AddResult ScriptRuleList::add(const QString& catalog, const QString& catalogField,
                                              const QString& condition, const QString& assigned,
                                              const QString& target) {
  // The catalog is fixed before the field is checked. On an empty list, add("新闻", "类别", "", ...)
  // fixes both the catalog and the field, then returns Incomplete.
  if (!m_catalog.isEmpty() && m_catalog != catalog) return AddResult::OtherCatalog;
  m_catalog = catalog;
  if (!m_field.isEmpty() && m_field != catalogField) return AddResult::OtherField;
  m_field = catalogField;
  if (condition.isEmpty() || assigned.isEmpty()) return AddResult::Incomplete;
  // The rule is refused before anything is appended. The value is kept for the refusalText
  // message.
  if (!Association::isStorableAssigned(assigned)) {
    m_refused = assigned;
    return AddResult::Unstorable;
  }
  m_values << condition;
  m_results << assigned;
  m_lines << ruleLine(catalog, catalogField, condition, target, assigned);
  return AddResult::Added;
}

QString ScriptRuleList::refusalText(AddResult result) const {
  switch (result) {
  case AddResult::OtherCatalog:
    return QStringLiteral("一个目标表只能对应一个来源表\n您现在的来源表是：") + m_catalog;
  case AddResult::OtherField:
    return QStringLiteral("一个目标字段只能对应一个来源字段\n您现在的来源字段是：") + m_field;
  case AddResult::Incomplete:
    return QStringLiteral("请把文本框信息填完整");
  case AddResult::Unstorable:
    return Association::unstorableAssignedText(m_refused);
  case AddResult::Added:
    break;
  }
  return {};
}

void ScriptRuleList::removeAt(int index) {
  // An index outside the list does nothing.
  if (index < 0 || index >= m_lines.size()) return;
  m_values.removeAt(index);
  m_results.removeAt(index);
  m_lines.removeAt(index);
}

void ScriptRuleList::clear() {
  m_catalog.clear();
  m_field.clear();
  m_values.clear();
  m_results.clear();
  m_lines.clear();
}

void ScriptRuleList::load(const QString& catalog, const QList<Association::ScriptRule>& rules, const QString& target) {
  clear();
  for (const Association::ScriptRule& r : rules) {
    // Each rule sets the field again, so the field of the last stored rule is the one kept. An
    // empty rule list leaves the catalog and the field empty.
    m_catalog = catalog;
    m_field = r.catalogField;
    m_values << r.condition;
    m_results << r.assigned;
    m_lines << ruleLine(catalog, r.catalogField, r.condition, target, r.assigned);
  }
}

QList<Association::ScriptRule> ScriptRuleList::rules() const {
  QList<Association::ScriptRule> list;
  for (int i = 0; i < m_values.size(); ++i)
    list.append({m_field, m_values[i], m_results[i]});
  return list;
}

QString ScriptRuleList::ruleLine(const QString& catalog, const QString& catalogField, const QString& condition,
                                 const QString& target, const QString& assigned) {
  // Stored rules name no catalog; a table no catalog feeds shows them without one.
  const QString source = catalog.isEmpty() ? catalogField : catalog + u'.' + catalogField;
  return QStringLiteral("if ") + source + QStringLiteral(" = ") + condition + QStringLiteral(" then ") + target +
         QStringLiteral(" = ") + assigned;
}

// Starts from the existing script text: appending the lines "b" and "c" to "a" gives "a,b,c". An
// empty text gets no leading comma.
QString ScriptRuleList::appendLines(QString text, const QStringList& lines) {
  for (const QString& line : lines)
    text = text.isEmpty() ? line : text + u',' + line;
  return text;
}
