#pragma once

#include <QObject>
#include <QString>
#include <QThread>

// Follows the changes other programs make to a store on a server: a connection of its own, on
// a thread of its own, listens to the store's announcements and reports which catalog tables
// changed. The same connection tells whether the server can be reached: it is tried every
// check interval, and opened again once it went away. A store file announces nothing, and a
// listener on one reports nothing.
class StoreChangeListener : public QObject {
  Q_OBJECT
public:
  static constexpr int kCheckIntervalMs = 10000;

  explicit StoreChangeListener(const QString& location, int checkIntervalMs = kCheckIntervalMs,
                               QObject* parent = nullptr);
  ~StoreChangeListener() override;
  StoreChangeListener(const StoreChangeListener&) = delete;
  StoreChangeListener& operator=(const StoreChangeListener&) = delete;

  // Whether a store at this location announces its changes (one on a server does).
  [[nodiscard]] static bool announces(const QString& location);

  // Tries the connection now rather than at the next check; a connection that answers is
  // reported through listening() as if it had just been made.
  void checkNow();
  // How often the connection is tried from now on.
  void setCheckInterval(int ms);

Q_SIGNALS:
  // Rows of this catalog table changed elsewhere (the table as the store spells it).
  void tableChanged(const QString& table);
  // The listener listens, at first or again: what was announced meanwhile is lost, so those
  // who follow the store read it afresh.
  void listening();
  // The server cannot be reached: said once each time it goes away, naming the store and never
  // a password.
  void unreachable(const QString& error);

private:
  class Worker;
  QThread m_thread;
  Worker* m_worker = nullptr;
};
