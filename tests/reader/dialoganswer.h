#pragma once

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Answers the modal boxes that open (questions, messages, input boxes) from inside their
// own event loops, in the order they open, and keeps the first one's text for the test.
class DialogAnswer {
public:
  using Act = std::function<void(QWidget*, int)>; // the box and its number, from 0

  explicit DialogAnswer(Act act) : m_act(std::move(act)) {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w == m_last) return;
      m_last = w;
      if (m_seen == 0) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) m_text = box->text();
        if (auto* input = qobject_cast<QInputDialog*>(w)) m_text = input->windowTitle() + u'|' + input->labelText();
      }
      m_act(w, m_seen++);
    });
    m_timer.start();
  }
  DialogAnswer(const DialogAnswer&) = delete;

  static Act button(QMessageBox::StandardButton which) {
    return [which](QWidget* w, int) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(which)->click();
    };
  }
  // Types text into an input box; a message box in between is acknowledged.
  static Act input(const QString& text) {
    return [text](QWidget* w, int) {
      if (auto* dlg = qobject_cast<QInputDialog*>(w)) {
        dlg->setTextValue(text);
        dlg->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        box->accept();
      }
    };
  }
  [[nodiscard]] QString text() const { return m_text; }
  [[nodiscard]] int seen() const { return m_seen; }

private:
  Act m_act;
  QTimer m_timer;
  QPointer<QWidget> m_last;
  QString m_text;
  int m_seen = 0;
};
