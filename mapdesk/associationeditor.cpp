/*
 * Maps the association dialog's choices to entries in one association file and reads them back for
 * the field list. Each method builds its own TReadIni or TWriteIni on m_file and keeps none
 * between calls. save and cancelTable store a failure text in m_error, which nothing here clears,
 * so error() reports the latest failure until a new one replaces it.
 */
#include "mapdesk/associationeditor.h"

#include "shared/readini.h"
#include "shared/writeini.h"

AssociationEditor::AssociationEditor(QString associationFile) : m_file(std::move(associationFile)) {}

bool AssociationEditor::save(const QString& table, const QString& field, const Choice& choice,
                             const QList<Association::ScriptRule>& rules) {
  TWriteIni writer(m_file);
  writer.setTable(table);
  writer.setField(field);
  // The choice's kind picks the writer's kind and what goes into the value: the catalog field, the
  // constant or the script; Constant and Script clear the catalog, so only a category entry names
  // one.
  switch (choice.kind) {
  case Choice::Category:
    writer.setKind(TWriteIni::Category);
    writer.setCatalog(choice.catalog);
    writer.setValue(choice.catalogField);
    break;
  case Choice::Constant:
    writer.setKind(TWriteIni::Constant);
    writer.setCatalog({});
    writer.setValue(choice.constant);
    break;
  case Choice::Script:
    writer.setKind(TWriteIni::Script);
    writer.setCatalog({});
    writer.setValue(choice.script);
    break;
  }
  if (!writer.SaveAssociation(rules)) {
    m_error = writer.lastError();
    return false;
  }
  return true;
}

QString AssociationEditor::rowText(const Choice& choice) {
  switch (choice.kind) {
  case Choice::Category:
    return choice.catalog + u'.' + choice.catalogField;
  case Choice::Constant:
    return u'<' + choice.constant + u'>';
  case Choice::Script:
    return u'"' + choice.script + u'"';
  }
  // Reached only for a kind value outside the three enumerators.
  return {};
}

bool AssociationEditor::cancel(const QString& table, const QString& field) {
  return TReadIni(m_file).CancelAssociation(table, field);
}

// Counts fields, not entries: a field holding a category and a fixed entry takes two cancels and
// adds one to the count.
int AssociationEditor::cancelTable(const QString& table, const QStringList& fields) {
  TReadIni reader(m_file);
  int cancelled = 0;
  for (const QString& field : fields) {
    bool any = false;
    // A field may hold an entry of each kind; each cancel takes one.
    while (reader.CancelAssociation(table, field))
      any = true;
    if (any) ++cancelled;
  }
  TWriteIni writer(m_file);
  // The relation is removed only when the table still names a catalog; a failure there sets
  // m_error but leaves the returned count as it is.
  if (!reader.catalogOf(table).isEmpty() && !writer.removeRelation(table)) m_error = writer.lastError();
  return cancelled;
}

QString AssociationEditor::associationText(const QString& table, const QString& field) const {
  return TReadIni(m_file).associationText(table, field);
}

std::optional<AssociationEditor::Choice> AssociationEditor::storedChoice(const QString& table,
                                                                         const QString& field) const {
  const TReadIni reader(m_file);
  Choice c;
  // The category value is checked first, so a field holding both kinds reports its category entry,
  // with the catalog taken from the table's relation.
  if (const QString value = reader.categoryValue(table, field); !value.isEmpty()) {
    c.kind = Choice::Category;
    c.catalog = reader.catalogOf(table);
    c.catalogField = value;
    return c;
  }
  const QString value = reader.fixedValue(table, field);
  if (value.isEmpty()) return std::nullopt;
  // Any kind other than Constant is shown as a script, with the stored value as written rather
  // than a part of it.
  const Association::FixedValue fixed = Association::fixedValueOf(value);
  if (fixed.kind == Association::FixedValue::Constant) {
    c.kind = Choice::Constant;
    c.constant = fixed.constant;
  } else {
    c.kind = Choice::Script;
    c.script = value;
  }
  return c;
}

int AssociationEditor::associatedCount(const QString& table, const QStringList& fields) const {
  const TReadIni reader(m_file);
  int n = 0;
  for (const QString& field : fields)
    if (!reader.associationText(table, field).isEmpty()) ++n;
  return n;
}

QString AssociationEditor::catalogOf(const QString& table) const {
  return TReadIni(m_file).catalogOf(table);
}

QList<Association::ScriptRule> AssociationEditor::storedRules(const QString& table, const QString& field) const {
  return TReadIni(m_file).rules(table, field);
}
