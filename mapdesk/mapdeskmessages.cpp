/*
 * Forwards each box to the plain-text helpers under the one title. ask passes No as the default
 * button.
 */
#include "mapdesk/mapdeskmessages.h"

#include "shared/plainmessagebox.h"

void MapdeskMessages::information(QWidget* parent, const QString& text) {
  PlainText::information(parent, kTitle, text);
}

void MapdeskMessages::error(QWidget* parent, const QString& text) {
  PlainText::critical(parent, kTitle, text);
}

bool MapdeskMessages::ask(QWidget* parent, const QString& text) {
  return PlainText::question(parent, kTitle, text, QMessageBox::No);
}
