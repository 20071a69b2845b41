#pragma once

#include <QString>

class QWidget;

// The association manager's message boxes: texts under the program's title, shown as plain
// text (a database's message repeats what the server said), and questions with Yes and No
// whose default is No.
namespace MapdeskMessages {

inline const QString kTitle = QStringLiteral("Mapdesk");

void information(QWidget* parent, const QString& text);
void error(QWidget* parent, const QString& text);
[[nodiscard]] bool ask(QWidget* parent, const QString& text);

} // namespace MapdeskMessages
