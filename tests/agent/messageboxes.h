#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Answers the message boxes that come up while a test runs, as a user would: each box's text
// is kept, and it is answered with the next button of the queue (Yes, No, OK...) or, when the
// queue is empty, with its escape button.
class MessageBoxes : public QObject {
public:
  explicit MessageBoxes(QList<QMessageBox::StandardButton> answers = {}) : m_answers(std::move(answers)) {
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, &MessageBoxes::look);
    m_poll.start();
  }

  [[nodiscard]] const QStringList& texts() const { return m_texts; }
  [[nodiscard]] const QStringList& titles() const { return m_titles; }
  // Per box, the width left beside its title's text for the frame's icon and buttons.
  [[nodiscard]] const QList<int>& roomBesideTitles() const { return m_titleRoom; }
  void answerNext(QMessageBox::StandardButton button) { m_answers << button; }

private:
  void look() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || m_seen.contains(box)) continue;
      m_seen << box;
      m_texts << box->text();
      m_titles << box->windowTitle();
      m_titleRoom << box->width() - box->fontMetrics().horizontalAdvance(box->windowTitle());
      QAbstractButton* button = m_answers.isEmpty() ? nullptr : box->button(m_answers.takeFirst());
      if (!button) button = box->escapeButton();
      if (!button) button = box->buttons().value(0);
      if (button) button->click();
    }
  }

  QList<QMessageBox::StandardButton> m_answers;
  QList<QPointer<QMessageBox>> m_seen;
  QStringList m_texts;
  QStringList m_titles;
  QList<int> m_titleRoom;
  QTimer m_poll;
};
