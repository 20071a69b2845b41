#pragma once

#include "tests/common/loopbackserver.h"
#include "tests/common/testsupport.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << "{";
  for (const QString& s : list)
    *os << "\n  \"" << s.toStdString() << '"';
  *os << " }";
}

// One record-set column: its attribute name in z:row, and the real name when it differs.
struct RowsetColumn {
  QString attribute;
  QString realName;
};

// A record set in the XML rowset form the maker's server answers with. A row gives one
// value per column; a null string leaves the attribute out, as a null field is saved.
QByteArray rowsetDocument(const QList<RowsetColumn>& columns, const QList<QStringList>& rows);
// The answers to the two requests.
QByteArray typesAnswer(const QList<QStringList>& rows); // id, type
QByteArray itemsAnswer(const QList<QStringList>& rows); // id, type, title, ReleaseDate

// A fresh install tree whose bulletin server is a loopback server.
class DirectFixture {
public:
  DirectFixture();

  [[nodiscard]] bool ok() const { return m_install.ok() && m_server.isListening(); }
  [[nodiscard]] QString dir() const { return m_install.dir(); }
  [[nodiscard]] QString storePath() const { return m_install.path(QStringLiteral("Direct/Direct.dat")); }
  [[nodiscard]] QString serverAddress() const { return m_server.url(QString()); }
  LoopbackServer& server() { return m_server; }

  // The route of a request as the client sends it, given in plain text
  // ("/update/update.asp?UpdateSql=select+*+from+type+where+id>-1").
  [[nodiscard]] QString route(const QString& plainPathAndQuery) const;
  void answerTypes(qint64 above, const QByteArray& body, int status = 200);
  void answerItems(qint64 above, const QByteArray& body, int status = 200);
  // The requests the server received, in order, percent-decoding undone.
  [[nodiscard]] QStringList requests() const;

  // Rows written straight into Direct.dat, and every row of both tables as text
  // ("type|id|name", "NewInfo|type|title|detailUrl|ReleaseDate"), for before/after checks.
  void execute(const QString& statement);
  [[nodiscard]] QStringList storeRows() const;

private:
  TestInstall m_install;
  LoopbackServer m_server;
};

// Notices every modal window that opens while it lives, without blocking: it records the
// window's class, caption and (for message boxes) text, then acts on it (by default closes it).
class ModalWatcher {
public:
  struct Seen {
    QString className;
    QString caption;
    QString text;
  };
  using Act = std::function<void(QWidget*)>;

  explicit ModalWatcher(Act act = {});
  ModalWatcher(const ModalWatcher&) = delete;

  [[nodiscard]] const QList<Seen>& seen() const { return m_seen; }

private:
  Act m_act;
  QTimer m_timer;
  QPointer<QWidget> m_last;
  QList<Seen> m_seen;
};
