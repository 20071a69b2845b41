#pragma once

#include <QDialog>

class QLineEdit;
class QTreeWidget;

// The new-folder dialog: the name in Edit1 and, to see what exists, the main window's whole
// catalog tree, which the opener fills before showing it. "确 定" writes the name as key and
// value into UserCatalogs.
class TFrmNewFolder : public QDialog {
  Q_OBJECT
public:
  explicit TFrmNewFolder(const QString& installDir, QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* Edit1() const { return m_edit1; }
  [[nodiscard]] QTreeWidget* TreeView1() const { return m_tree; }

Q_SIGNALS:
  // The folder was written; the main tree is to be built again.
  void folderAdded();
  void failed(const QString& error);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void Button1Click();

  QString m_installDir;
  QLineEdit* m_edit1 = nullptr;
  QTreeWidget* m_tree = nullptr;
};
