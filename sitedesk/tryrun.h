#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class CommandRun;

// What a dry run of a catalog's sites found, as the dry run command reports it.
struct TriedLink {
  QString url;
  QString text;
  QString verdict; // taken, history, accordantText, keywords, emptyText, afterEmptyText
};

struct TriedArticle {
  QString url;
  QString title;
  QString selectionKind; // body, table, cell, selector, detection
  QString rule;          // what decided the body: page, table, selector, detection
  int matched = 0;       // the elements ContentSelector matched
  QString how;           // how the detection found the body
  int table = -1;
  int row = -1;
  int cell = -1;
  bool selectionFound = false;
  QString selectionMessage;
  bool beginFound = false;
  bool endFound = false;
  QString content;
  QString contentHtml;
  QString keywordsText; // passed, refused, none
  QStringList pictures;
  QString charset;
  QString charsetReason;
  QStringList warnings;
};

struct TriedSite {
  QString site;
  QMap<QString, QString> settings;
  QString listUrl;
  QString listError;
  QString charset;
  QString charsetReason;
  QList<TriedLink> links;
  QList<TriedArticle> articles;
  bool yields = false;
  QString reason;
  QStringList selectorErrors; // the site's invalid selectors: it is skipped
  QStringList warnings;
};

struct TryReport {
  QString catalog;
  QList<TriedSite> sites;
};

// Reads the dry run's JSON; false with *error when it is not such a report.
[[nodiscard]] bool parseTryReport(const QByteArray& json, TryReport* report, QString* error);

// Runs the dry run command in its own process, so a page that brings it down cannot bring
// down the editor, and stop() ends it at once.
class TryRun : public QObject {
  Q_OBJECT
public:
  struct Request {
    QString program; // the dry run command
    QString installDir;
    QString catalog;
    QString site;       // empty: every site of the catalog
    QString threadWebs; // the site rules to try
    int articles = 3;
  };

  explicit TryRun(QObject* parent = nullptr);
  ~TryRun() override;

  [[nodiscard]] static QStringList arguments(const Request& request);

  void start(const Request& request);
  void stop();
  [[nodiscard]] bool isRunning() const;

Q_SIGNALS:
  // The report (also when a site yields nothing: reason says why) and the command's errors.
  void finished(const TryReport& report, const QString& errors);
  // The command could not run, failed or crashed, or did not report; message says what happened.
  void failed(const QString& message);
  void stopped();

private:
  CommandRun* m_run = nullptr;
};
