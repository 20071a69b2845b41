/*
 * Fixture code for the Direct module's tests. It produces rowset XML answers for the two update
 * queries. It sets up a fresh install whose bulletin server setting points at a LoopbackServer,
 * and it turns plain request text into routes as the client sends them. It also seeds and
 * snapshots Direct.dat through SQLite. ModalWatcher polls for modal windows, so a test can record
 * and close dialogs that would otherwise block it.
 */
#include "tests/direct/directfixture.h"

#include "direct/bulletinsettings.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString xmlEscaped(const QString& text) {
  // toHtmlEscaped does not turn the apostrophe into an entity, and the attribute values below are
  // single-quoted, so "a'b" must become "a&apos;b".
  QString out = text.toHtmlEscaped();
  out.replace(u'\'', QStringLiteral("&apos;"));
  return out;
}

} // namespace

QByteArray rowsetDocument(const QList<RowsetColumn>& columns, const QList<QStringList>& rows) {
  QString xml = QStringLiteral("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                               "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                               "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
                               "\txmlns:z='#RowsetSchema'>\n"
                               "<s:Schema id='RowsetSchema'>\n"
                               "\t<s:ElementType name='row' content='eltOnly'>\n");
  // rs:number counts the columns from 1, in the order given.
  int number = 1;
  for (const RowsetColumn& c : columns) {
    xml += QStringLiteral("\t\t<s:AttributeType name='%1'").arg(c.attribute);
    // rs:name is written only when realName is non-empty. The two answers below never set it.
    if (!c.realName.isEmpty()) xml += QStringLiteral(" rs:name='%1'").arg(xmlEscaped(c.realName));
    xml += QStringLiteral(" rs:number='%1' rs:nullable='true'>\n"
                          "\t\t\t<s:datatype dt:type='string' dt:maxLength='255'/>\n\t\t</s:AttributeType>\n")
               .arg(number++);
  }
  xml += QStringLiteral("\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n");
  for (const QStringList& row : rows) {
    xml += QStringLiteral("\t<z:row");
    // Values beyond the column count are ignored, and a short row just ends early. A null QString
    // omits the attribute, while an empty non-null one writes attr=''. For example, itemsAnswer
    // row {"1", QString(), "t"} gives id='1' title='t' with no type.
    for (int i = 0; i < columns.size() && i < row.size(); ++i) {
      if (row.at(i).isNull()) continue;
      xml += QStringLiteral(" %1='%2'").arg(columns.at(i).attribute, xmlEscaped(row.at(i)));
    }
    xml += QStringLiteral("/>\n");
  }
  xml += QStringLiteral("</rs:data>\n</xml>\n");
  return xml.toUtf8();
}

QByteArray typesAnswer(const QList<QStringList>& rows) {
  return rowsetDocument({{QStringLiteral("id"), {}}, {QStringLiteral("type"), {}}}, rows);
}

QByteArray itemsAnswer(const QList<QStringList>& rows) {
  return rowsetDocument({{QStringLiteral("id"), {}},
                         {QStringLiteral("type"), {}},
                         {QStringLiteral("title"), {}},
                         {QStringLiteral("ReleaseDate"), {}}},
                        rows);
}

DirectFixture::DirectFixture() {
  if (m_install.ok()) BulletinSettings(InstallPaths(m_install.dir())).setServer(serverAddress());
}

QString DirectFixture::route(const QString& plainPathAndQuery) const {
  const QUrl url(serverAddress() + plainPathAndQuery);
  // Parsing through QUrl and re-encoding without scheme and host gives the path and query with
  // QUrl's own percent-encoding. A route set from plain text therefore matches the bytes the
  // client requests.
  return QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
}

void DirectFixture::answerTypes(qint64 above, const QByteArray& body, int status) {
  LoopbackServer::Response r;
  r.status = status;
  r.body = body;
  r.contentType = "text/xml";
  // The threshold is part of the query, so a request above any other id does not reach this
  // answer.
  m_server.set(route(QStringLiteral("/update/update.asp?UpdateSql=select+*+from+type+where+id>%1").arg(above)), r);
}

void DirectFixture::answerItems(qint64 above, const QByteArray& body, int status) {
  LoopbackServer::Response r;
  r.status = status;
  r.body = body;
  r.contentType = "text/xml";
  m_server.set(route(QStringLiteral("/update/update.asp?UpdateSql=select+*+from+newinfo+where+id>%1").arg(above)), r);
}

QStringList DirectFixture::requests() const {
  QStringList out;
  // The server records paths as received, percent-encoded. Decoding them lets tests compare plain
  // text such as "...where+id>-1".
  for (const QString& path : m_server.requestedPaths())
    out << QUrl::fromPercentEncoding(path.toUtf8());
  return out;
}

namespace {

// Opens Direct.dat under a fixed connection name, runs body, then closes. The inner scope drops
// the QSqlDatabase handle before removeDatabase, as Qt requires for a connection being removed.
// With one fixed name, calls must not nest.
template <typename F> void withStore(const QString& path, F&& body) {
  const QString name = QStringLiteral("direct-probe");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A failed open is only recorded as a test failure; body still runs.
    EXPECT_TRUE(db.open());
    body(db);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

} // namespace

void DirectFixture::execute(const QString& statement) {
  withStore(storePath(), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
  });
}

QStringList DirectFixture::storeRows() const {
  QStringList rows;
  withStore(storePath(), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    for (const QString& table : {QStringLiteral("type"), QStringLiteral("NewInfo")}) {
      // Ordering by rowid makes a snapshot repeatable, so before/after lists compare element by
      // element.
      EXPECT_TRUE(q.exec(QStringLiteral("select * from %1 order by rowid").arg(table)));
      while (q.next()) {
        // Each line starts with its table name and spells a null field "NULL", so a null is told
        // from empty text. For example: "NewInfo|NULL|title|address|date".
        QStringList fields{table};
        for (int i = 0; i < q.record().count(); ++i)
          fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << fields.join(u'|');
      }
    }
  });
  return rows;
}

ModalWatcher::ModalWatcher(Act act) : m_act(std::move(act)) {
  // With no action given, a dialog is rejected and any other modal widget is closed.
  if (!m_act) {
    m_act = [](QWidget* w) {
      if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->reject();
      else
        w->close();
    };
  }
  // The timer fires in whatever event loop is running, including a modal window's own loop. This
  // is how windows opened by a blocking call are seen.
  m_timer.setInterval(20);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    QWidget* w = QApplication::activeModalWidget();
    // m_last keeps a window that stays open from being recorded and acted on again each tick. As a
    // QPointer, it turns null when that window is deleted.
    if (!w || w == m_last) return;
    m_last = w;
    Seen s{QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), {}};
    if (auto* box = qobject_cast<QMessageBox*>(w)) s.text = box->text();
    m_seen.append(s);
    // The window is appended to m_seen before the action runs on it.
    m_act(w);
  });
  m_timer.start();
}
