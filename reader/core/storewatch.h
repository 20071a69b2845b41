#pragma once

#include "store/storechangelistener.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QTimer;

// The reader's watch over its store: which catalog tables other readers and agents changed,
// and whether the store can be reached. On a server a listener follows the store's
// announcements, and the watch hands them on in bursts (many rows stored or deleted at once
// give one refresh). When the server cannot be reached, the watch says so once, the listener
// tries the server on its checks, and once it answers the watch says so too, so what is shown
// is read afresh. A store file is watched by nothing: the reader hears of the agent's runs.
class StoreWatch : public QObject {
  Q_OBJECT
public:
  static constexpr int kBurstMs = 300;

  explicit StoreWatch(const QString& location, int checkIntervalMs = StoreChangeListener::kCheckIntervalMs,
                      QObject* parent = nullptr);

  // Whether the store is watched (it is on a server).
  [[nodiscard]] bool watches() const { return m_listener != nullptr; }
  // Whether the store's announcements are being heard (they are lost while not).
  [[nodiscard]] bool isListening() const { return m_listening; }
  // Between unreachable() and reachableAgain().
  [[nodiscard]] bool isUnreachable() const { return m_unreachable; }
  // A statement of the reader found the store's server gone: said once, then the server is
  // tried until it answers.
  void storeUnreachable(const QString& error);
  // How often the server is tried, while it answers and while it does not.
  void setCheckInterval(int ms);

Q_SIGNALS:
  // The catalog tables changed elsewhere in one burst, each once.
  void tablesChanged(const QStringList& tables);
  // The store cannot be reached: once each time it goes away.
  void unreachable(const QString& error);
  // The store answers again after it could not be reached, or after announcements were lost:
  // whatever is shown is read afresh.
  void reachableAgain();

private:
  void tableChanged(const QString& table);
  void listening();

  StoreChangeListener* m_listener = nullptr;
  QTimer* m_burst = nullptr;
  QSet<QString> m_changed;
  QStringList m_order; // the changed tables in the order they came
  bool m_unreachable = false;
  bool m_listenedBefore = false;
  bool m_listening = false;
};
