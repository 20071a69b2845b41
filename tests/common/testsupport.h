#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <qnamespace.h>

#include <memory>

// A fresh install tree in a temporary folder, laid out from the repository's install/
// folder exactly as "cmake --install" lays it out.
class TestInstall {
public:
  TestInstall();
  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] QString dir() const { return m_dir.path(); }
  [[nodiscard]] QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

private:
  QTemporaryDir m_dir;
  bool m_ok = false;
  QString m_error;
};

// Whole-file helpers for fixtures.
QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
QByteArray gbk(const QString& text);      // text in code page 936 bytes
QString fromGbk(const QByteArray& bytes); // and back

// What a widget that guesses the text's format (a tool tip, a label, a message box in its
// default format) shows of text, and whether it would load a picture for it.
struct GuessedText {
  QString shown;
  bool picture = false;
};
GuessedText asGuessed(const QString& text, Qt::TextFormat format = Qt::AutoText);
