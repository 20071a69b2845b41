/*
 * Helpers shared by tests. They lay out a throwaway install tree, read and write whole files,
 * convert text to and from GB18030 bytes, and reduce text to what a Qt widget that guesses the
 * text format would display.
 */
#include "tests/common/testsupport.h"

#include "tools/installdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

TestInstall::TestInstall() {
  // m_ok is false when the temporary folder could not be made, and also when the layout fails; in
  // that case m_error holds the reason.
  m_ok = m_dir.isValid() && InstallData::layOut(QStringLiteral(VORN_SOURCE_INSTALL_DIR), m_dir.path(), &m_error);
}

GuessedText asGuessed(const QString& text, Qt::TextFormat format) {
  // With AutoText, Qt::mightBeRichText decides; plain text is returned unchanged with no picture.
  const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
  if (!rich) return {text, false};
  QTextDocument doc;
  doc.setHtml(text);
  GuessedText out{doc.toPlainText(), false};
  // Any fragment in any block with an image format, such as one made from an <img> tag, sets
  // picture.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) out.picture = true;
  return out;
}

QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  // A missing or unreadable file gives an empty array, the same result as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
  // Parent folders are created first. A failed open writes nothing and gives no sign of it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray gbk(const QString& text) {
  QStringEncoder enc("GB18030");
  return enc.encode(text);
}

QString fromGbk(const QByteArray& bytes) {
  QStringDecoder dec("GB18030");
  return dec.decode(bytes);
}
