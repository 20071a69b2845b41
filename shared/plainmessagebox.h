#pragma once

// Message boxes that show their text as plain text: a message may repeat a collected title, a
// site name or a server's answer. Header-only: every window library links Qt Widgets.

#include "shared/plaintext.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace PlainText {

// A box sizes itself to its text and buttons, and the window manager cuts a title wider than
// the title bar ("Vorn...ent" over a one-line message). The box is made wide enough for its
// title beside the frame's icon and buttons.
inline void fitTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid || box.windowTitle().isEmpty()) return;
  // Title fonts are often larger and bolder than the box's own; the frame's icon and its
  // three buttons take about 140 pixels.
  const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) * 3 / 2 + 140;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

// A message box that shows its text as plain text. Returns the button the user chose.
inline QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  fitTitle(box);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

inline void information(QWidget* parent, const QString& title, const QString& text) {
  message(parent, QMessageBox::Information, title, text);
}
inline void warning(QWidget* parent, const QString& title, const QString& text) {
  message(parent, QMessageBox::Warning, title, text);
}
inline void critical(QWidget* parent, const QString& title, const QString& text) {
  message(parent, QMessageBox::Critical, title, text);
}
// Yes or No; true when the user answers Yes.
[[nodiscard]] inline bool question(QWidget* parent, const QString& title, const QString& text,
                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
  return message(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, defaultButton) ==
         QMessageBox::Yes;
}

} // namespace PlainText
