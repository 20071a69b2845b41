#pragma once

#include "store/recordsearch.h"

#include <QList>
#include <QThread>

#include <functional>

// One search: runs its statement on a connection of its own to the store, beside the main
// window's, and keeps the rows for the window to read once the thread has finished. The
// window frees it after the fill.
class TSearchThread : public QThread {
  Q_OBJECT
public:
  // Runs one statement on the calling thread; false leaves *error set.
  using Runner = std::function<bool(const QString& storeFile, const SearchCriteria& criteria, QList<FoundRecord>* rows,
                                    QString* error)>;
  // The store's own search, on a connection made for the call.
  [[nodiscard]] static bool searchStore(const QString& storeFile, const SearchCriteria& criteria,
                                        QList<FoundRecord>* rows, QString* error);

  TSearchThread(QString storeFile, SearchCriteria criteria, quint64 number, Runner runner = &searchStore,
                QObject* parent = nullptr);

  // Asks, beside a title search, whether the store must read every row for it; the answer is
  // titleSearchNote() once the thread has finished.
  void setAskTitleSearchNote(bool ask) { m_askNote = ask; }
  [[nodiscard]] const QString& titleSearchNote() const { return m_note; }

  // The window's count of searches when this one started; a later search supersedes it.
  [[nodiscard]] quint64 number() const { return m_number; }
  // Valid once the thread has finished.
  [[nodiscard]] bool succeeded() const { return m_ok; }
  [[nodiscard]] const QList<FoundRecord>& rows() const { return m_rows; }
  [[nodiscard]] const QString& error() const { return m_error; }

protected:
  void run() override;

private:
  // Runs the statement; false leaves no rows and the store's error.
  bool RunSearchQuery();

  QString m_storeFile;
  SearchCriteria m_criteria;
  quint64 m_number = 0;
  Runner m_runner;
  bool m_ok = false;
  QList<FoundRecord> m_rows;
  QString m_error;
  bool m_askNote = false;
  QString m_note;
};
