/*
 * Runs one search on a worker thread through a replaceable runner and keeps its rows, error and
 * optional title-search note for the window to read once the thread has finished.
 */
#include "reader/core/searchthread.h"

#include "reader/core/readerlog.h"

TSearchThread::TSearchThread(QString storeFile, SearchCriteria criteria, quint64 number, Runner runner, QObject* parent)
    : QThread(parent), m_storeFile(std::move(storeFile)), m_criteria(std::move(criteria)), m_number(number),
      m_runner(std::move(runner)) {}

bool TSearchThread::searchStore(const QString& storeFile, const SearchCriteria& criteria, QList<FoundRecord>* rows,
                                QString* error) {
  // The connection belongs to the thread that made it and goes with it.
  RecordSearch search(storeFile);
  return search.run(criteria, rows, error);
}

bool TSearchThread::RunSearchQuery() {
  m_rows.clear();
  m_error.clear();
  if (m_runner(m_storeFile, m_criteria, &m_rows, &m_error)) return true;
  // A failed runner may have left some rows behind; they are dropped.
  m_rows.clear();
  qCDebug(lcReader) << "search failed:" << m_error;
  return false;
}

void TSearchThread::run() {
  m_ok = RunSearchQuery();
  // The note is asked for only after a successful search with a title.
  if (m_ok && m_askNote && !m_criteria.title.isEmpty()) m_note = RecordSearch::titleSearchNote(m_storeFile);
}
