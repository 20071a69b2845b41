/*
 * Gives the window tests their target databases and a way to answer modal windows. TargetDatabases
 * runs SQL through a short-lived named connection that is closed and removed after each call, and
 * reads rows back as '|'-joined text. Each DialogAnswer registers in a global list and polls every
 * 20 ms. Only the newest answerer acts, once per newly active modal window, recording message-box
 * and input-box texts before its act runs.
 */
#include "tests/mapdesk/mapdeskfixture.h"

#include "platform/connectionstring.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// The connection lives in the inner block so every handle is gone before removeDatabase. Failures
// are EXPECTs, so the remaining statements still run.
void run(const QString& connectionString, const QStringList& statements) {
  {
    QString error;
    QSqlDatabase db = ConnectionString::open(connectionString, QStringLiteral("fixture-target"), &error);
    EXPECT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db);
    for (const QString& s : statements)
      EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture-target"));
}

} // namespace

QString TargetDatabases::sqlite(const QString& name, const QStringList& statements) {
  const QString file = m_dir.filePath(name);
  run(sqliteConnection(file), statements);
  return file;
}

QString TargetDatabases::postgres(const QStringList& statements) {
  const QString text = qEnvironmentVariable("VORN_TEST_PG");
  // An unset variable yields an empty string, which callers treat as "skip".
  if (text.isEmpty()) return {};
  run(text, statements);
  return text;
}

QStringList TargetDatabases::rows(const QString& connectionString, const QString& sql) {
  QStringList out;
  {
    QString error;
    QSqlDatabase db = ConnectionString::open(connectionString, QStringLiteral("fixture-rows"), &error);
    EXPECT_TRUE(db.isOpen()) << error.toStdString();
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) {
      QStringList values;
      for (int i = 0; i < q.record().count(); ++i)
        values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
      out << values.join(u'|');
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture-rows"));
  return out;
}

namespace {
// Kept in construction order; the last entry is the one that answers.
QList<DialogAnswer*> g_answerers;
}

DialogAnswer::~DialogAnswer() {
  // Unregistering hands answering back to the previous live answerer.
  g_answerers.removeAll(this);
}

DialogAnswer::DialogAnswer(Act act) : m_act(std::move(act)) {
  g_answerers.append(this);
  m_timer.setInterval(20);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    if (g_answerers.constLast() != this) return;
    QWidget* w = QApplication::activeModalWidget();
    // m_last stops the same window being answered again on each tick; the QPointer clears itself
    // if that window is destroyed.
    if (!w || w == m_last) return;
    m_last = w;
    if (auto* box = qobject_cast<QMessageBox*>(w)) m_texts << box->text();
    if (auto* input = qobject_cast<QInputDialog*>(w)) m_texts << input->windowTitle() + u'|' + input->labelText();
    // The act runs from an event of its own, so a window it opens in turn is answered too.
    QTimer::singleShot(0, w, [act = m_act, w, n = m_seen++] { act(w, n); });
  });
  m_timer.start();
}

DialogAnswer::Act DialogAnswer::input(const QString& text) {
  return [text](QWidget* w, int) {
    if (auto* dlg = qobject_cast<QInputDialog*>(w)) {
      dlg->setTextValue(text);
      dlg->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
    }
  };
}

DialogAnswer::Act DialogAnswer::acknowledge() {
  return [](QWidget* w, int) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      // Ok is tried before Yes; with neither button, the box is simply accepted.
      for (auto which : {QMessageBox::Ok, QMessageBox::Yes})
        if (QAbstractButton* b = box->button(which)) {
          b->click();
          return;
        }
      box->accept();
    }
  };
}
