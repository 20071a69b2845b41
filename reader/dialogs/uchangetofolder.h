#pragma once

#include <QDialog>
#include <QIcon>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// The move/copy dialog: the tree of the user's folders under the root, from which "确 定"
// puts the records of the main list's selected rows into the chosen folder. The opener sets
// the mode, Label1 and the caption, and gives the work on the rows (setMoveRows); the dialog
// reads Catalog.ini afresh each time it is shown, so folders added elsewhere appear.
class TFrmToFolder : public QDialog {
  Q_OBJECT
public:
  // Puts the selected rows into folder, moving them out of the list when move is set.
  // False with *error at the first failing statement.
  using MoveRows = std::function<bool(const QString& folder, bool move, QString* error)>;

  explicit TFrmToFolder(const QString& installDir, QWidget* parent = nullptr);

  // 1 move, 0 copy.
  void setMoveMode(int mode) { m_moveMode = mode; }
  [[nodiscard]] int MoveMode() const { return m_moveMode; }
  void setMoveRows(MoveRows moveRows) { m_moveRows = std::move(moveRows); }
  // The pictures of the root node and of the folder nodes.
  void setPictures(const QIcon& root, const QIcon& folder);

  [[nodiscard]] QLabel* Label1() const { return m_label1; }
  [[nodiscard]] QTreeWidget* TreeView1() const { return m_tree; }

Q_SIGNALS:
  // A folder was written into Catalog.ini from this dialog.
  void folderAdded();
  // A statement or a file failed; the text is the error's own.
  void failed(const QString& error);

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Fills the tree; false when there are no user folders.
  bool FillFolderTree();
  void Button1Click();
  void Button3Click();

  QString m_installDir;
  int m_moveMode = 1;
  MoveRows m_moveRows;
  QIcon m_rootPicture;
  QIcon m_folderPicture;
  QLabel* m_label1 = nullptr;
  QTreeWidget* m_tree = nullptr;
  QPushButton* m_button1 = nullptr;
};
