#pragma once

#include "sitedesk/commandrun.h"

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

// What `vornctl suggest --json` proposes for one page.
struct SuggestedPage {
  QString kind; // article, list, none
  QString page; // the address read (after redirects)
  QString reason;
  // The site keys it proposes, as written in its report ("CurTable_page" -> "3").
  QList<std::pair<QString, QString>> rules;
  QList<std::pair<QString, QString>> links; // of a list page: the article links kept (address, text)
  QString how;                              // of an article page: how the body was found
  QString body;                             // of an article page: the body the rules extract

  [[nodiscard]] QString rule(const QString& key) const;
  [[nodiscard]] bool hasRule(const QString& key) const;
};

// Reads the suggestion's JSON; false with *error when it is not such a report.
[[nodiscard]] bool parseSuggestion(const QByteArray& json, SuggestedPage* page, QString* error);

// The rules proposed for a site from its list page and its first article.
struct RuleProposal {
  SuggestedPage list;
  SuggestedPage article;
  QString articleUrl;     // the first article link the list rules keep ("" when none)
  QString articleProblem; // why the article page gave no rules ("" when it did)

  // The site keys to fill in, in the order the form shows them: accordantText and
  // LinkSelector from the list page; from the article page where its body is (a selector,
  // the table rules, or the detection) and RemoveSelector. A rule that would override the
  // proposed one is cleared: ContentSelector for the table rules, the table and the
  // selector for the detection. An empty RemoveSelector or LinkSelector is proposed too,
  // so an old one does not cut into the new body or list.
  [[nodiscard]] QList<std::pair<QString, QString>> values() const;
};

// Runs the suggestion command in its own process, first on a site's list page and then on
// the first article link it keeps, so a page that brings it down cannot bring down the
// editor, and stop() ends it at once.
class SuggestRun : public QObject {
  Q_OBJECT
public:
  struct Request {
    QString program; // vornctl
    QString listUrl; // the site's list page, its placeholders resolved
  };

  explicit SuggestRun(QObject* parent = nullptr);
  ~SuggestRun() override;

  void start(const Request& request);
  void stop();
  [[nodiscard]] bool isRunning() const;

Q_SIGNALS:
  // The list page was read; the article page is read next.
  void listRead(const QString& articleUrl);
  // Rules were found for the list page at least; proposal.articleProblem says what became
  // of the article page.
  void finished(const RuleProposal& proposal);
  // Nothing to propose; message says why, for the user.
  void failed(const QString& message);
  void stopped();

private:
  void run(const QString& page);
  void onEnded(const CommandRun::Ended& ended);

  QString m_program;
  CommandRun* m_run = nullptr;
  bool m_onArticle = false;
  RuleProposal m_proposal;
};
