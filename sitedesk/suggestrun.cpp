/*
 * Turns the JSON report of the suggest command into a SuggestedPage, merges a list page's report
 * and an article page's report into the site keys to propose, and drives the command twice through
 * one CommandRun. start() resets the proposal and runs the command on the list address. onEnded()
 * parses each report: on the list pass, a list report with links is kept and the command runs
 * again on its first link. On the article pass it records either the article report or a problem
 * and emits finished. A stop at either pass emits only stopped, and a failed list pass emits
 * failed.
 */
#include "sitedesk/suggestrun.h"

#include "sitedesk/sitedesklog.h"
#include "sitedesk/sitekeys.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// Strings are taken as they are; numbers and booleans go through QVariant, so a report's 3 becomes
// the text "3".
QString valueText(const QJsonValue& v) {
  return v.isString() ? v.toString() : v.toVariant().toString();
}

// What the command wrote on its error stream, without its name, on one line.
QString errorText(const QString& errors) {
  // Each line is trimmed and loses the 17-character command prefix; lines left empty are dropped
  // and the rest joined with a full-width semicolon, so "vornctl suggest: timeout\n\n" gives
  // "timeout".
  QStringList lines;
  for (QString line : errors.split(u'\n', Qt::SkipEmptyParts)) {
    line = line.trimmed();
    if (line.startsWith(u"vornctl suggest: "_s)) line = line.mid(17);
    if (!line.isEmpty()) lines << line;
  }
  return lines.join(u"；"_s);
}

} // namespace

// First match wins; a missing key gives an empty string, the same as a key proposed empty, so
// hasRule() is what tells the two apart.
QString SuggestedPage::rule(const QString& key) const {
  for (const auto& [k, v] : rules)
    if (k == key) return v;
  return {};
}

bool SuggestedPage::hasRule(const QString& key) const {
  for (const auto& [k, v] : rules)
    if (k == key) return true;
  return false;
}

bool parseSuggestion(const QByteArray& json, SuggestedPage* page, QString* error) {
  QJsonParseError parseError;
  // A report must be a JSON object with a string "kind". Text that does not parse at all gives the
  // parser's message, while an array or an object without a kind gives the fixed message. *page is
  // reset only after that check, so on failure it is left as it was.
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
  if (!doc.isObject() || !doc.object().value(u"kind").isString()) {
    *error = doc.isNull() ? parseError.errorString() : u"no kind in the report"_s;
    return false;
  }
  const QJsonObject root = doc.object();
  *page = SuggestedPage{};
  page->kind = root.value(u"kind").toString();
  page->page = root.value(u"page").toString();
  page->reason = root.value(u"reason").toString();
  // Rules, links, how and body come from the "list" object for a list report and from "article"
  // for any other kind; rules follow QJsonObject's key order, which is sorted.
  const QJsonObject part = root.value(page->kind == u"list"_s ? u"list" : u"article").toObject();
  const QJsonObject rules = part.value(u"rules").toObject();
  for (auto it = rules.begin(); it != rules.end(); ++it)
    page->rules.append({it.key(), valueText(it.value())});
  for (const QJsonValue& v : part.value(u"links").toArray()) {
    const QJsonObject l = v.toObject();
    page->links.append({l.value(u"address").toString(), l.value(u"text").toString()});
  }
  page->how = part.value(u"detection").toObject().value(u"how").toString();
  page->body = part.value(u"body").toString();
  return true;
}

// Keys are gathered in a hash and then emitted in SiteKeys::all() order, so a key SiteKeys does
// not know is dropped. Example: article rules {CurTable_page: "2", CurTableRow: "1"} give
// CurTable_page "2", CurTableRow "1", CurTableCell "" and ContentSelector "".
QList<std::pair<QString, QString>> RuleProposal::values() const {
  QHash<QString, QString> proposed;
  if (list.kind == u"list"_s) {
    proposed.insert(u"accordantText"_s, list.rule(u"accordantText"_s));
    proposed.insert(u"LinkSelector"_s, list.rule(u"LinkSelector"_s));
  }
  // The body rules are tried in a fixed order: table rules first, then a selector, then detection.
  // An article report with none of the three still proposes its RemoveSelector.
  if (article.kind == u"article"_s && !article.rules.isEmpty()) {
    if (article.hasRule(u"CurTable_page"_s)) {
      for (const QString& key : {u"CurTable_page"_s, u"CurTableRow"_s, u"CurTableCell"_s})
        proposed.insert(key, article.rule(key));
      proposed.insert(u"ContentSelector"_s, QString());
    } else if (article.hasRule(u"ContentSelector"_s)) {
      proposed.insert(u"ContentSelector"_s, article.rule(u"ContentSelector"_s));
    } else if (article.hasRule(u"ContentAuto"_s)) {
      proposed.insert(u"ContentAuto"_s, article.rule(u"ContentAuto"_s));
      proposed.insert(u"ContentSelector"_s, QString());
      proposed.insert(u"CurTable_page"_s, u"-1"_s);
    }
    proposed.insert(u"RemoveSelector"_s, article.rule(u"RemoveSelector"_s));
  }
  // Pages whose content their scripts make are rendered before they are read.
  if (list.hasRule(u"RenderScripts"_s) || article.hasRule(u"RenderScripts"_s))
    proposed.insert(u"RenderScripts"_s, u"1"_s);
  QList<std::pair<QString, QString>> out;
  for (const SiteKey& key : SiteKeys::all())
    if (proposed.contains(key.name)) out.append({key.name, proposed.value(key.name)});
  return out;
}

// Connected once here; each of the two passes ends through this one slot, and m_onArticle tells
// them apart.
SuggestRun::SuggestRun(QObject* parent) : QObject(parent), m_run(new CommandRun(this)) {
  connect(m_run, &CommandRun::ended, this, &SuggestRun::onEnded);
}

SuggestRun::~SuggestRun() = default;

bool SuggestRun::isRunning() const {
  return m_run->isRunning();
}

void SuggestRun::start(const Request& request) {
  // A start while a pass is running is ignored; otherwise the proposal is reset so an earlier
  // run's article cannot leak into this one.
  if (m_run->isRunning()) return;
  m_program = request.program;
  m_proposal = RuleProposal{};
  m_onArticle = false;
  run(request.listUrl);
}

void SuggestRun::run(const QString& page) {
  const QStringList args{u"suggest"_s, page, u"--json"_s};
  qCDebug(lcSitedesk) << "suggestion" << m_program << args;
  m_run->start(m_program, args);
}

void SuggestRun::stop() {
  m_run->stop();
}

void SuggestRun::onEnded(const CommandRun::Ended& e) {
  if (e.stopped) {
    Q_EMIT stopped();
    return;
  }
  // The checks run in order: start failure, then crash, then parse. A non-empty error stream is
  // preferred over the parser's message.
  QString problem;
  SuggestedPage page;
  QString parseError;
  if (e.failedToStart)
    problem = u"无法启动建议程序 %1：%2"_s.arg(e.program, e.startError);
  else if (e.crashed)
    problem = u"建议程序异常终止（页面可能导致了崩溃）"_s;
  else if (!parseSuggestion(e.out, &page, &parseError))
    // No report: the page could not be read (the command said why on its error stream).
    problem = u"页面无法读取：%1"_s.arg(e.errors.isEmpty() ? parseError : errorText(e.errors));

  if (!m_onArticle) {
    // Only a list report with at least one kept link goes on to a second pass, and it goes to the
    // first link. Any other result ends the run with failed, with a separate message when the
    // address itself reads as an article.
    if (problem.isEmpty() && page.kind == u"list"_s && !page.links.isEmpty()) {
      m_proposal.list = page;
      m_proposal.articleUrl = page.links.first().first;
      m_onArticle = true;
      Q_EMIT listRead(m_proposal.articleUrl);
      run(m_proposal.articleUrl);
      return;
    }
    if (problem.isEmpty())
      problem = page.kind == u"article"_s
                    ? u"列表页上没有找到文章链接：这个网址看起来是一篇文章，请填写列出文章的页面"_s
                    : u"列表页上没有找到文章链接，无法提出建议"_s;
    Q_EMIT failed(u"建议规则失败：%1"_s.arg(problem));
    return;
  }
  // The article pass always ends with finished, carrying the list rules. An article report that is
  // not of kind article, or has no rules, counts as having no body.
  if (problem.isEmpty() && (page.kind != u"article"_s || page.rules.isEmpty())) problem = u"文章页上没有找到正文"_s;
  if (problem.isEmpty())
    m_proposal.article = page;
  else
    m_proposal.articleProblem = problem;
  Q_EMIT finished(m_proposal);
}
