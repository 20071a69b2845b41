#pragma once

#include "mapdesk/scriptrulelist.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TfrmSeditor;
}

// The script editor: rules "if catalog.field = value then Table.Field = assigned", kept for
// as long as the program runs; only "取消" clears them. The rules already stored for the
// field it was opened on are shown below its own, and may be taken over to be edited.
class TfrmSeditor : public QDialog {
  Q_OBJECT
public:
  // catalogFile: Configuration/Catalog.ini of the install tree.
  explicit TfrmSeditor(const QString& catalogFile, QWidget* parent = nullptr);
  ~TfrmSeditor() override;

  // The target text ("Table.Field") shown in Label5.
  void setTarget(const QString& target);
  [[nodiscard]] QString target() const;
  // The rules stored for the target field and the catalog that feeds its table.
  void setStoredRules(const QString& catalog, const QList<Association::ScriptRule>& rules);

  [[nodiscard]] const ScriptRuleList& rules() const { return m_rules; }

  void Button1Click(); // 添加
  void Button4Click(); // 删 除
  void Button2Click(); // 确定
  void Button3Click(); // 取消
  void LoadStoredRulesClick();

Q_SIGNALS:
  // "确定": the lines to append to the association dialog's script text.
  void linesAccepted(const QStringList& lines);

private:
  void fillFields();
  void showLines();

  std::unique_ptr<Ui::TfrmSeditor> ui;
  QString m_catalogFile;
  ScriptRuleList m_rules;
  QString m_storedCatalog;
  QList<Association::ScriptRule> m_stored;
};
