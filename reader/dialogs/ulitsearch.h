#pragma once

#include <QDialog>
#include <QPointer>

class QAbstractItemModel;
class QComboBox;

// The find-in-folder dialog: looks for its text in the title column of the main record list.
// "查找下一个[&F]" starts after the row it found last (the first row when nothing was found
// since the dialog was shown or the list was listed anew), wraps round past the last row and
// compares without regard to case. A list read in batches is read on as the search goes.
class TFrmLitSearch : public QDialog {
  Q_OBJECT
public:
  explicit TFrmLitSearch(QWidget* parent = nullptr);

  // The list to search and the column holding the titles.
  void setRecordList(QAbstractItemModel* model, int titleColumn);
  [[nodiscard]] QComboBox* ComboBox1() const { return m_comboBox1; }

  // The next row whose title holds text, or -1; a found row is where the next search starts.
  [[nodiscard]] int FindNext(const QString& text);

Q_SIGNALS:
  // A row was found: its record is to be shown as selecting it would show it.
  void found(int row);
  // "高级查找[&A]": the search window is to be shown.
  void advancedSearchRequested();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void Button1Click();

  QPointer<QAbstractItemModel> m_model;
  int m_titleColumn = 0;
  int m_lastFound = -1;
  QComboBox* m_comboBox1 = nullptr;
};
