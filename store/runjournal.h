#pragma once

#include "store/storeditem.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

class CollectionStore;

// What a collection run of a catalog still owes, kept in the store beside the rows: the
// links it took and has not yet handled, the history values of its scans, the id its rows
// began at, the pictures still to fetch. Each change is made in the same transaction as the
// row it concerns, so rows and journal never disagree, whatever ends the process; the next
// run of the catalog reads the journal and finishes what is left. A store without the
// journal's tables gets them when it is first opened here.
class RunJournal {
public:
  struct Link {
    qint64 seq = 0; // the order the links were taken in
    QString site;
    QString url;
    QString title;
  };
  struct Picture {
    qint64 seq = 0;
    QString address;
    QString file; // the path it is written to
  };
  // A history value a scan wrote (or was about to write) for a list page.
  struct HistoryValue {
    QString section;
    QString last;
  };
  // The open run of a catalog.
  struct Run {
    std::optional<qint64> firstId;     // none: the next run takes the store's next id
    int linksTaken = 0;                // links of this range, handled or not
    int stored = 0;                    // rows stored in this range
    std::optional<qint64> closingLast; // the range was being written up to this id
    QList<Link> links;
    QList<HistoryValue> history;
  };

  explicit RunJournal(CollectionStore& store);

  [[nodiscard]] bool isOpen() const;
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // The catalog's open run, if an earlier one left anything but pictures.
  [[nodiscard]] std::optional<Run> openRun(const QString& catalog);
  // Starts the range of the catalog's run at firstId (links an earlier run left stay in it).
  bool beginRange(const QString& catalog, qint64 firstId);
  // The links a list page gave and the history value the scan writes, in one transaction;
  // returns the sequence numbers given to the links (empty on failure).
  QList<qint64> takeLinks(const QString& catalog, const QString& site, const HistoryValue& history,
                          const QList<std::pair<QString, QString>>& links);
  // One article handled: the item stored (when given and the store takes it), its link
  // gone from the journal and its page's pictures noted for fetching, all or nothing. Returns
  // whether the item was stored; a journal that cannot be written leaves the link for the
  // next run and stores nothing.
  // The pictures get their sequence numbers.
  bool articleHandled(const QString& catalog, qint64 linkSeq, const StoredItem* item, QList<Picture>& pictures,
                      bool* journalFailed = nullptr);

  // The range of the run is about to be written up to last.
  bool beginClosing(const QString& catalog, qint64 last);
  // The range is written: the run is over when no link is left, else the links left make
  // the next range, which begins at the id the store gives next.
  bool endClosing(const QString& catalog);

  // Whether a row with an id from first to last of table has been taken by a transfer.
  [[nodiscard]] bool anyTransferred(const QString& table, qint64 first, qint64 last);

  [[nodiscard]] QList<Picture> pictures(const QString& catalog);
  bool pictureDone(qint64 seq);
  // A picture was written to file: it and every earlier picture for that file are done.
  bool pictureWritten(const QString& file, qint64 seq);
  // The picture of file with number seq was written as writtenFile (its name ends in the
  // extension of what the bytes are): the rows that name file for it and every earlier
  // picture of file name writtenFile from now on, locally and where it is published.
  bool pictureRenamed(const QString& file, qint64 seq, const QString& writtenFile);
  // Many pictures handled, in one transaction: each written to its file ("" when it was not).
  bool picturesHandled(const QList<std::pair<QString, qint64>>& pictures);

private:
  bool ensureTables();
  bool exec(const QString& sql, const QVariantList& values = {});
  // The statement with its "catalog=?" conditions and its "conflict(catalog)" key comparing
  // catalog names as the store does.
  [[nodiscard]] QString keyed(const QString& sql) const;
  // The statement prepared once for the whole run; null when it cannot be prepared.
  QSqlQuery* prepared(const QString& sql);
  // Runs a statement prepared once for the run with its values, once more prepared afresh
  // when the tables changed under it; the query with its rows, or null when it failed.
  QSqlQuery* ranAtOnce(const QString& sql, const QVariantList& values);
  // Where one statement may change several tables (a server): takeLinks and articleHandled,
  // each one trip to the server.
  QList<qint64> takeLinksAtOnce(const QString& catalog, const QString& site, const HistoryValue& history,
                                const QList<std::pair<QString, QString>>& links);
  bool handledAtOnce(const QString& catalog, qint64 linkSeq, const StoredItem* item, QList<Picture>& pictures);

  CollectionStore& m_store;
  QString m_lastError;
  bool m_ready = false;
  // The statements of each article and picture, by their text; the journal goes before the
  // store it writes to, and these with it.
  QHash<QString, QSqlQuery> m_statements;
};
