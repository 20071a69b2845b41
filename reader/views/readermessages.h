#pragma once

#include <QString>

class QWidget;

// The reader's message boxes: texts under the program's title, shown as plain text (a message
// may repeat a collected title), and questions with Yes and No whose default is No.
namespace ReaderMessages {

inline const QString kTitle = QStringLiteral("Halvaring-Vorn2.01");

// The application's standard error report: the error's text in a message box.
void error(QWidget* parent, const QString& text);
void information(QWidget* parent, const QString& text);
// An information under a caption of its own (that of the program or window it speaks for).
void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& text);
// A warning ("警告") or a confirmation ("确认"); true when the user answers Yes.
[[nodiscard]] bool ask(QWidget* parent, const QString& text, bool warning);

} // namespace ReaderMessages
