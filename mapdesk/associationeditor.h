#pragma once

#include "shared/associationformat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the association dialog writes for one target field, and what the field list shows
// afterwards. Works on one connection's association file through TWriteIni and TReadIni.
class AssociationEditor {
public:
  struct Choice {
    enum Kind { Category = 1, Constant = 2, Script = 3 };
    Kind kind = Category;
    QString catalog;      // category: the catalog
    QString catalogField; // category: the catalog field
    QString constant;     // constant: the text as typed
    QString script;       // script: the script text
  };

  explicit AssociationEditor(QString associationFile);

  // Writes the association (a script only when rules holds at least one rule). Returns false
  // with error() when the file could not be written.
  bool save(const QString& table, const QString& field, const Choice& choice,
            const QList<Association::ScriptRule>& rules);
  // The text the field's row shows right after saving: "新闻.标题", "<text>" or the script
  // in double quotes (also when the script was not written for want of rules).
  [[nodiscard]] static QString rowText(const Choice& choice);

  // Removes one association of the field (the category entry first); whether one went.
  bool cancel(const QString& table, const QString& field);
  // Removes every association of the table's fields and takes the table out of ConnRelation;
  // returns how many fields lost an association.
  int cancelTable(const QString& table, const QStringList& fields);

  [[nodiscard]] QString associationText(const QString& table, const QString& field) const;
  // The field's association as the dialog shows it (the category entry first, as the list
  // shows it); std::nullopt when the field has none.
  [[nodiscard]] std::optional<Choice> storedChoice(const QString& table, const QString& field) const;
  // How many of fields carry an association.
  [[nodiscard]] int associatedCount(const QString& table, const QStringList& fields) const;
  // The catalog feeding the table and the rules stored for a field.
  [[nodiscard]] QString catalogOf(const QString& table) const;
  [[nodiscard]] QList<Association::ScriptRule> storedRules(const QString& table, const QString& field) const;

  [[nodiscard]] QString error() const { return m_error; }

private:
  QString m_file;
  QString m_error;
};
