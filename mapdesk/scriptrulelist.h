#pragma once

#include "shared/associationformat.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rules the script editor holds while the program runs: the catalog and catalog field
// the first rule fixed, and the condition and assigned values with the line shown for each,
// position by position. Only clear() lets another catalog or catalog field in.
class ScriptRuleList {
public:
  enum class AddResult { Added, OtherCatalog, OtherField, Incomplete, Unstorable };

  // Adds a rule for target ("Table.Field"). The catalog is checked before the catalog field,
  // and each is fixed by the first rule that passes its check, as the editor always did.
  AddResult add(const QString& catalog, const QString& catalogField, const QString& condition, const QString& assigned,
                const QString& target);
  // An assigned value the association file cannot hold as a key (Unstorable) is refused
  // here already, so that the rule never reaches the list that is saved.
  // The message that refuses a rule, for a result other than Added.
  [[nodiscard]] QString refusalText(AddResult result) const;
  // Removes the rule at a position, with its line.
  void removeAt(int index);
  void clear();

  // Takes over stored rules (of a catalog and target), replacing what the list holds.
  void load(const QString& catalog, const QList<Association::ScriptRule>& rules, const QString& target);

  [[nodiscard]] const QString& sourceCatalog() const { return m_catalog; }
  [[nodiscard]] const QString& sourceField() const { return m_field; }
  [[nodiscard]] const QStringList& values() const { return m_values; }
  [[nodiscard]] const QStringList& results() const { return m_results; }
  [[nodiscard]] const QStringList& lines() const { return m_lines; }
  // The rules as the association file stores them.
  [[nodiscard]] QList<Association::ScriptRule> rules() const;

  // The line shown for a rule: "if 新闻.类别 = 国内新闻 then News.Kind = 1" (without
  // "新闻." when the catalog is not known).
  [[nodiscard]] static QString ruleLine(const QString& catalog, const QString& catalogField, const QString& condition,
                                        const QString& target, const QString& assigned);
  // The script text after "确定": each line appended to text, joined with ",".
  [[nodiscard]] static QString appendLines(QString text, const QStringList& lines);

private:
  QString m_catalog;
  QString m_field;
  QStringList m_values;
  QStringList m_results;
  QStringList m_lines;
  QString m_refused; // the assigned value of the last Unstorable rule
};
