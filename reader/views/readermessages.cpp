#include "reader/views/readermessages.h"

#include "shared/plainmessagebox.h"

#include <QMessageBox>

namespace ReaderMessages {

void error(QWidget* parent, const QString& text) {
  PlainText::critical(parent, kTitle, text);
}

void information(QWidget* parent, const QString& text) {
  PlainText::information(parent, kTitle, text);
}

void information(QWidget* parent, const QString& title, const QString& text) {
  PlainText::information(parent, title, text);
}

void warning(QWidget* parent, const QString& text) {
  PlainText::warning(parent, kTitle, text);
}

bool ask(QWidget* parent, const QString& text, bool warning) {
  return PlainText::message(parent, warning ? QMessageBox::Warning : QMessageBox::Question,
                            warning ? QStringLiteral("警告") : QStringLiteral("确认"), text,
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

} // namespace ReaderMessages
