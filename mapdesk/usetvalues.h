#pragma once

#include "mapdesk/associationeditor.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class TfrmSeditor;

namespace Ui {
class TfrmSetValues;
}

// The association dialog of one target field: a catalog field (category), a constant, or a
// script made in the script editor. It opens on the field's own association, or, for a field
// without one, on no choice at all, so that what was chosen for another field is never saved
// for this one by a quick "确   定".
class TfrmSetValues : public QDialog {
  Q_OBJECT
public:
  TfrmSetValues(const QString& catalogFile, TfrmSeditor* editor, QWidget* parent = nullptr);
  ~TfrmSetValues() override;

  // Sets the field the dialog works on: the association file of its table's connection, the
  // table and the field.
  void setTarget(const QString& associationFile, const QString& table, const QString& field);
  [[nodiscard]] QString target() const;

  [[nodiscard]] AssociationEditor::Choice choice() const;

  void SpeedButton1Click();
  void Button1Click(); // 确   定
  void Button2Click(); // 取   消
  void Button3Click(); // 应   用

Q_SIGNALS:
  // The association was written: the text the field's row shows now.
  void associationSaved(const QString& rowText);

private:
  bool SaveAssociation();
  void choiceChanged();
  void fillFields();
  // The controls show choice, or nothing chosen.
  void showChoice(const std::optional<AssociationEditor::Choice>& choice);

  std::unique_ptr<Ui::TfrmSetValues> ui;
  TfrmSeditor* m_editor;
  QString m_catalogFile;
  QString m_file;
  QString m_table;
  QString m_field;
};
