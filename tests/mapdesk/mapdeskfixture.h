#pragma once

#include "tests/common/testsupport.h"

#include <QApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

// The user's databases of a test: SQLite files in a folder of their own, and the
// PostgreSQL server named by VORN_TEST_PG.
class TargetDatabases {
public:
  // A SQLite file made by the statements; returns its path.
  QString sqlite(const QString& name, const QStringList& statements);
  [[nodiscard]] static QString sqliteConnection(const QString& path) {
    return QStringLiteral("Provider=SQLite;Data Source=") + path;
  }
  // Runs statements on the PostgreSQL server; returns its connection string, or empty when
  // no server is configured.
  static QString postgres(const QStringList& statements);
  // Rows of a query, each row's values joined by "|".
  static QStringList rows(const QString& connectionString, const QString& sql);
  [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }

private:
  QTemporaryDir m_dir;
};

// Answers the modal windows that open (message boxes, input boxes, dialogs) from inside
// their own event loops, in the order they open, and keeps the texts of the boxes it saw.
// Of several answerers alive at once, the one made last answers.
class DialogAnswer {
public:
  using Act = std::function<void(QWidget*, int)>; // the window and its number, from 0

  explicit DialogAnswer(Act act);
  ~DialogAnswer();
  DialogAnswer(const DialogAnswer&) = delete;

  // Types text into an input box; message boxes are acknowledged.
  static Act input(const QString& text);
  // Acknowledges message boxes with Ok, Yes or the first button.
  static Act acknowledge();
  [[nodiscard]] const QStringList& texts() const { return m_texts; }
  [[nodiscard]] int seen() const { return m_seen; }

private:
  Act m_act;
  QTimer m_timer;
  QPointer<QWidget> m_last;
  QStringList m_texts;
  int m_seen = 0;
};
