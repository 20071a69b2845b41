#pragma once

#include <QDialog>

class QLineEdit;

// The filter dialog: the title keyword and the content keyword of Filter.ini. Its edits are
// filled once, when it is created; afterwards they keep whatever was last typed, also after
// "取消[&Q]".
class TFrmFilter : public QDialog {
  Q_OBJECT
public:
  TFrmFilter(const QString& installDir, const QString& title, const QString& content, QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* Edit1() const { return m_edit1; }
  [[nodiscard]] QLineEdit* Edit2() const { return m_edit2; }

Q_SIGNALS:
  // "确定[&C]" wrote the file, or tried to: the keywords are to be read again from it.
  void filterWritten();
  void failed(const QString& error);

private:
  void Button1Click();

  QString m_installDir;
  QLineEdit* m_edit1 = nullptr;
  QLineEdit* m_edit2 = nullptr;
};
