/*
 * Turns a StoreChangeListener's announcements about single tables into bursts and emits
 * tablesChanged once per burst, naming each table once. It also follows whether the store answers:
 * unreachable and reachableAgain come from the listener's listening and unreachable signals. When
 * the location announces nothing, neither the timer nor the listener is made.
 */
#include "reader/core/storewatch.h"

#include "reader/core/readerlog.h"

#include <QTimer>

StoreWatch::StoreWatch(const QString& location, int checkIntervalMs, QObject* parent) : QObject(parent) {
  if (!StoreChangeListener::announces(location)) return;
  m_burst = new QTimer(this);
  m_burst->setSingleShot(true);
  m_burst->setInterval(kBurstMs);
  connect(m_burst, &QTimer::timeout, this, [this] {
    // The lists are taken and emptied before the signal goes out, so announcements made while it
    // is being handled start a new burst.
    const QStringList tables = m_order;
    m_order.clear();
    m_changed.clear();
    if (!tables.isEmpty()) Q_EMIT tablesChanged(tables);
  });
  m_listener = new StoreChangeListener(location, checkIntervalMs, this);
  connect(m_listener, &StoreChangeListener::tableChanged, this, &StoreWatch::tableChanged);
  connect(m_listener, &StoreChangeListener::listening, this, &StoreWatch::listening);
  connect(m_listener, &StoreChangeListener::unreachable, this, &StoreWatch::storeUnreachable);
}

void StoreWatch::tableChanged(const QString& table) {
  // Tables are matched without regard to case, and the first spelling is kept: "News" followed by
  // "news" gives only "News".
  const QString key = table.toLower();
  if (!m_changed.contains(key)) {
    m_changed.insert(key);
    m_order << table;
  }
  // The burst's first announcement starts the wait; those that follow within it join it, and
  // a steady stream still gives one refresh each wait rather than none until it ends.
  if (!m_burst->isActive()) m_burst->start();
}

void StoreWatch::listening() {
  const bool before = m_listenedBefore;
  m_listenedBefore = true;
  m_listening = true;
  // A first listening with no outage before it is quiet; a later one, or one after an outage,
  // emits reachableAgain.
  if (!before && !m_unreachable) return;
  m_unreachable = false;
  qCInfo(lcReader) << "the store answers again";
  Q_EMIT reachableAgain();
}

void StoreWatch::storeUnreachable(const QString& error) {
  // Further reports during the same outage are dropped, and checkNow asks the listener to try
  // again right away.
  if (m_unreachable) return;
  m_unreachable = true;
  m_listening = false;
  qCWarning(lcReader).noquote() << error;
  Q_EMIT unreachable(error);
  if (m_listener) m_listener->checkNow();
}

void StoreWatch::setCheckInterval(int ms) {
  // The listener is null when the location announces nothing.
  if (m_listener) m_listener->setCheckInterval(ms);
}
