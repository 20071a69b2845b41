/*
 * Pairs a check box with a date-time editor in one row; the box's toggled signal drives the
 * editor's enabled state, and the four accessors pass straight through to the two children.
 */
#include "reader/dialogs/checkeddatetimeedit.h"
#include "shared/systemtime.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>

CheckedDateTimeEdit::CheckedDateTimeEdit(QWidget* parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_edit(new QDateTimeEdit(QDateTime::currentDateTime(), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_edit->setCalendarPopup(true);
  m_edit->setDisplayFormat(SystemTime::shortDateFormat());
  // Starts disabled to match the unchecked box, because toggled fires only on a change and would
  // not set it at first.
  m_edit->setEnabled(false);
  layout->addWidget(m_check);
  layout->addWidget(m_edit, 1);
  connect(m_check, &QCheckBox::toggled, m_edit, &QWidget::setEnabled);
}

bool CheckedDateTimeEdit::isChecked() const {
  return m_check->isChecked();
}

void CheckedDateTimeEdit::setChecked(bool checked) {
  m_check->setChecked(checked);
}

QDateTime CheckedDateTimeEdit::dateTime() const {
  return m_edit->dateTime();
}

void CheckedDateTimeEdit::setDateTime(const QDateTime& value) {
  m_edit->setDateTime(value);
}
