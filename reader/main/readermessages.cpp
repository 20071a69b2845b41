/*
 * Shows the reader's modal message boxes: error, information and warning under the shared title
 * kTitle, and a yes/no question whose answer is returned.
 */
#include "reader/main/readermessages.h"

#include <QMessageBox>

namespace ReaderMessages {

void error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, kTitle, text);
}

void information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, kTitle, text);
}

void warning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, kTitle, text);
}

bool ask(QWidget* parent, const QString& text, bool warning) {
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question,
                  warning ? QStringLiteral("警告") : QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  // No is the default button, so Enter alone answers no, and anything but Yes returns false.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

} // namespace ReaderMessages
