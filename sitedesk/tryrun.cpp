/*
 * Runs a dry run of a catalog's site rules and turns its output into a TryReport. A Request
 * becomes the dry-run program's command line, a CommandRun runs it, and when it ends the JSON it
 * printed is parsed into sites, links and articles. Each way a run can end leads to exactly one
 * signal: stopped, failed or finished. A start while a run is going is ignored, so one TryRun runs
 * one command at a time.
 */
#include "sitedesk/tryrun.h"

#include "sitedesk/commandrun.h"

#include "sitedesk/sitedesklog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A value that is not an array gives an empty list, and an element that is not a string becomes an
// empty string.
QStringList strings(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& v : value.toArray())
    out << v.toString();
  return out;
}

TriedArticle readArticle(const QJsonObject& o) {
  TriedArticle a;
  a.url = o.value(u"url").toString();
  a.title = o.value(u"title").toString();
  const QJsonObject sel = o.value(u"selection").toObject();
  a.selectionKind = sel.value(u"kind").toString();
  // -1 stands for an absent index, so a missing table, row or cell is not mistaken for index 0.
  a.table = sel.value(u"table").toInt(-1);
  a.row = sel.value(u"row").toInt(-1);
  a.cell = sel.value(u"cell").toInt(-1);
  a.selectionFound = sel.value(u"found").toBool();
  a.selectionMessage = sel.value(u"message").toString();
  a.matched = sel.value(u"matched").toInt();
  a.how = sel.value(u"how").toString();
  a.rule = o.value(u"rule").toString();
  a.beginFound = o.value(u"beginFound").toBool();
  a.endFound = o.value(u"endFound").toBool();
  a.content = o.value(u"content").toString();
  a.contentHtml = o.value(u"contentHtml").toString();
  a.keywordsText = o.value(u"keywordsText").toString();
  a.pictures = strings(o.value(u"pictures"));
  a.charset = o.value(u"charset").toString();
  a.charsetReason = o.value(u"charsetReason").toString();
  a.warnings = strings(o.value(u"warnings"));
  return a;
}

TriedSite readSite(const QJsonObject& o) {
  TriedSite s;
  s.site = o.value(u"site").toString();
  const QJsonObject settings = o.value(u"settings").toObject();
  for (auto it = settings.begin(); it != settings.end(); ++it)
    s.settings.insert(it.key(), it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
  s.listUrl = o.value(u"listUrl").toString();
  s.listError = o.value(u"listError").toString();
  s.charset = o.value(u"charset").toString();
  s.charsetReason = o.value(u"charsetReason").toString();
  for (const QJsonValue& v : o.value(u"links").toArray()) {
    const QJsonObject l = v.toObject();
    s.links << TriedLink{l.value(u"url").toString(), l.value(u"text").toString(), l.value(u"verdict").toString()};
  }
  for (const QJsonValue& v : o.value(u"articles").toArray())
    s.articles << readArticle(v.toObject());
  s.yields = o.value(u"yields").toBool();
  s.reason = o.value(u"reason").toString();
  s.selectorErrors = strings(o.value(u"selectorErrors"));
  s.warnings = strings(o.value(u"warnings"));
  return s;
}

} // namespace

bool parseTryReport(const QByteArray& json, TryReport* report, QString* error) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
  if (!doc.isObject() || !doc.object().value(u"sites").isArray()) {
    *error = doc.isNull() ? parseError.errorString() : QStringLiteral("no sites in the report");
    return false;
  }
  const QJsonObject root = doc.object();
  report->catalog = root.value(u"catalog").toString();
  // Cleared so that a reused report holds only this run's sites.
  report->sites.clear();
  for (const QJsonValue& v : root.value(u"sites").toArray())
    report->sites << readSite(v.toObject());
  return true;
}

TryRun::TryRun(QObject* parent) : QObject(parent), m_run(new CommandRun(this)) {
  connect(m_run, &CommandRun::ended, this, [this](const CommandRun::Ended& e) {
    // A run ended by stop() is reported as stopped before the start and crash checks are made.
    if (e.stopped) {
      Q_EMIT stopped();
      return;
    }
    if (e.failedToStart) {
      Q_EMIT failed(QStringLiteral("无法启动试采程序 %1：%2").arg(e.program, e.startError));
      return;
    }
    if (e.crashed) {
      Q_EMIT failed(QStringLiteral("试采程序异常终止（页面可能导致了崩溃）"));
      return;
    }
    // 0: every site yields; 1: a site yields nothing, and the report says why.
    TryReport report;
    QString parseError;
    // Exit codes 0 and 1 both carry a report; any other code, or output that does not parse, is a
    // failure, and the program's error output is preferred to the parse message.
    if ((e.exitCode == 0 || e.exitCode == 1) && parseTryReport(e.out, &report, &parseError)) {
      Q_EMIT finished(report, e.errors);
      return;
    }
    Q_EMIT failed(e.errors.isEmpty() ? QStringLiteral("试采失败：%1").arg(parseError) : e.errors);
  });
}

TryRun::~TryRun() = default;

QStringList TryRun::arguments(const Request& r) {
  // For catalog news, site a and 3 articles this gives: --install <dir> try news --site a
  // --articles 3 --json.
  QStringList args{QStringLiteral("--install"), r.installDir, QStringLiteral("try"), r.catalog};
  if (!r.site.isEmpty()) args << QStringLiteral("--site") << r.site;
  args << QStringLiteral("--articles") << QString::number(r.articles);
  if (!r.threadWebs.isEmpty()) args << QStringLiteral("--threadwebs") << r.threadWebs;
  args << QStringLiteral("--json");
  return args;
}

bool TryRun::isRunning() const {
  return m_run->isRunning();
}

void TryRun::start(const Request& request) {
  // A second start is dropped, not queued, and emits no signal.
  if (m_run->isRunning()) return;
  qCDebug(lcSitedesk) << "dry run" << request.program << arguments(request);
  m_run->start(request.program, arguments(request));
}

void TryRun::stop() {
  m_run->stop();
}
