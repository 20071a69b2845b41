#include "mapdesk/mapdeskmessages.h"

#include <QMessageBox>

void MapdeskMessages::information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, kTitle, text);
}

void MapdeskMessages::error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, kTitle, text);
}

bool MapdeskMessages::ask(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, kTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}
