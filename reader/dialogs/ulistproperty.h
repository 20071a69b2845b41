#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The folder-properties window: on its page "常规" the row count the opener writes into
// Label1, the maker's name, and the folder's name in the read-only grey field Edit1;
// "确  定" and "取  消" close it.
class TFrmListProperty : public QDialog {
  Q_OBJECT
public:
  explicit TFrmListProperty(QWidget* parent = nullptr);

  [[nodiscard]] QLabel* Label1() const { return m_label1; }
  [[nodiscard]] QLineEdit* Edit1() const { return m_edit1; }

private:
  QLabel* m_label1 = nullptr;
  QLineEdit* m_edit1 = nullptr;
};
