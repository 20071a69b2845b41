#pragma once

#include "shared/associationformat.h"
#include "shared/profilefile.h"

#include <QList>
#include <QString>

// Writes into one association file. Association files hold connection strings, so a file
// this class creates is readable by its owner only.
class TWriteIni {
public:
  enum Kind { Category = 1, Constant = 2, Script = 3 };

  explicit TWriteIni(const QString& associationFile);

  [[nodiscard]] const QString& fileName() const { return m_ini.fileName(); }
  [[nodiscard]] QString lastError() const { return m_refusal.isEmpty() ? m_ini.lastError() : m_refusal; }

  // A new connection's file: the format version and its connection string.
  bool createConnection(const QString& connectionString);
  bool writeConnectionString(const QString& connectionString);

  // The association to write: target table and field, its kind, and two texts. For a
  // category association catalog and value are the catalog and the catalog field; for a
  // constant, value is the constant; for a script, value is the script text.
  void setTable(const QString& table) { m_table = table; }
  void setField(const QString& field) { m_field = field; }
  void setKind(Kind kind) { m_kind = kind; }
  void setCatalog(const QString& catalog) { m_catalog = catalog; }
  void setValue(const QString& value) { m_value = value; }

  // Writes the association set above. A script is written only when it has at least one
  // rule; each rule becomes the key "assigned value" with the value "catalog field.condition".
  // Older entries of another kind for the same field are left as they are. A script whose
  // assigned values the file cannot hold as keys (see isStorableAssigned) is refused whole,
  // before anything is written, and lastError() says which value.
  bool SaveAssociation(const QList<Association::ScriptRule>& rules = {});

  // Takes a target table out of ConnRelation, so no catalog feeds it any longer; its
  // relation sections stay in the file, unread.
  bool removeRelation(const QString& table);

private:
  ProfileFile m_ini;
  QString m_table;
  QString m_field;
  Kind m_kind = Category;
  QString m_catalog;
  QString m_value;
  QString m_refusal;
};
