#pragma once

#include "shared/associationformat.h"
#include "shared/profilefile.h"

#include <QList>
#include <QString>

// Reads one association file: the connection string, which catalog feeds which target
// table, and where each target field takes its value from. Nothing is cached: every call
// reads the file as it is now.
class TReadIni {
public:
  // One entry of ConnRelation: a target table, the catalog that feeds it, and the section
  // that holds the table's category associations.
  struct Relation {
    QString table;
    QString catalog;
    QString section;
  };
  // A target field with a constant or a script association.
  struct FixedField {
    QString field;
    Association::FixedValue value;
    QList<Association::ScriptRule> rules; // for a script, in file order
  };

  explicit TReadIni(const QString& associationFile);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }

  [[nodiscard]] QString connectionString() const;
  // The entries of ConnRelation in file order.
  [[nodiscard]] QList<Relation> relations() const;

  // The catalog of a target table (empty when it has no category association).
  [[nodiscard]] QString catalogOf(const QString& table) const;
  // The catalog field of a field's category association, or empty.
  [[nodiscard]] QString categoryValue(const QString& table, const QString& field) const;
  // The value of a field in the table's own section as read (constant with its angle
  // brackets, script text without its quotes), or empty.
  [[nodiscard]] QString fixedValue(const QString& table, const QString& field) const;
  // The rules of a field's script association, in file order.
  [[nodiscard]] QList<Association::ScriptRule> rules(const QString& table, const QString& field) const;

  // The category associations of a relation section: (target field, catalog field), in file order.
  [[nodiscard]] QList<std::pair<QString, QString>> categoryFields(const QString& relationSection) const;
  // The constant and script associations of a table, in file order.
  [[nodiscard]] QList<FixedField> fixedFields(const QString& table) const;

  // The association text shown for a field: catalog "." catalog field for a category
  // association, else the constant or script value as read, else empty.
  [[nodiscard]] QString associationText(const QString& table, const QString& field) const;

  // Removes one association of a field: the category entry when there is one, else the
  // constant or script entry with all its rules. ConnRelation, the connection string and the
  // version are never touched, also for a table named like their sections. Returns whether
  // something was removed.
  bool CancelAssociation(const QString& table, const QString& field);

private:
  ProfileFile m_ini;
};
