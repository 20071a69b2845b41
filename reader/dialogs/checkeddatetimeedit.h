#pragma once

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QDateTimeEdit;

// A date picker with a check box of its own: the date counts only while the box is checked.
// The picker keeps a time of day (the moment it was created) although it shows the date alone.
class CheckedDateTimeEdit : public QWidget {
  Q_OBJECT
public:
  explicit CheckedDateTimeEdit(QWidget* parent = nullptr);

  [[nodiscard]] bool isChecked() const;
  void setChecked(bool checked);
  [[nodiscard]] QDateTime dateTime() const;
  void setDateTime(const QDateTime& value);

  [[nodiscard]] QCheckBox* checkBox() const { return m_check; }
  [[nodiscard]] QDateTimeEdit* editor() const { return m_edit; }

private:
  QCheckBox* m_check = nullptr;
  QDateTimeEdit* m_edit = nullptr;
};
