/*
 * Follows a server store's change announcements through a Worker that lives on m_thread. The
 * constructor makes the Worker only when the location's dialect has a change channel, then moves
 * it to the thread and forwards its three signals. Worker::start then opens a connection,
 * subscribes to the channel and retries it on each timer tick. The public methods reach the Worker
 * only through queued calls.
 */
#include "store/storechangelistener.h"

#include "store/storeconnection.h"
#include "store/storelog.h"

#include <QSqlDriver>
#include <QTimer>
#include <QVariant>

#include <memory>

// Lives on the listener's thread, with the connection it listens on.
class StoreChangeListener::Worker : public QObject {
  Q_OBJECT
public:
  Worker(QString location, int checkIntervalMs) : m_location(std::move(location)), m_interval(checkIntervalMs) {}

  void start() {
    m_timer = new QTimer(this);
    // check(false) stays silent about a connection that still answers, so listening() follows only
    // a fresh subscription.
    connect(m_timer, &QTimer::timeout, this, [this] { check(false); });
    m_timer->start(m_interval);
    // Connects at once rather than a whole interval later.
    check(false);
  }

  // The connection is tried; one that went away is made again. announce: a connection that
  // answers is reported as listening even when it never went away.
  void check(bool announce) {
    if (m_connection) {
      if (m_connection->dialect().stillConnected(m_connection->database())) {
        if (announce) Q_EMIT listening();
        return;
      }
      qCInfo(lcStore) << "the store's announcements were lost: the connection went away";
      m_connection.reset();
    }
    listen();
  }

  void setInterval(int ms) {
    m_interval = ms;
    // QTimer::start restarts a running timer, so the new interval counts from now.
    if (m_timer) m_timer->start(ms);
  }

  void stop() {
    delete m_timer;
    m_timer = nullptr;
    // Resetting closes the connection on the worker thread, where listen() opened it.
    m_connection.reset();
  }

Q_SIGNALS:
  void tableChanged(const QString& table);
  void listening();
  void unreachable(const QString& error);

private:
  void listen() {
    auto connection = std::make_unique<StoreConnection>(m_location);
    if (!connection->open()) {
      fail(connection->error());
      return;
    }
    const StoreDialect& dialect = connection->dialect();
    QSqlDatabase db = connection->database();
    // For example, a namespace "main" gives "main.", and an announcement "main.books" reports the
    // table "books".
    const QString prefix = dialect.storeNamespace(db) + u'.';
    QSqlDriver* driver = db.driver();
    connect(driver, &QSqlDriver::notification, this,
            [this, prefix](const QString&, QSqlDriver::NotificationSource, const QVariant& payload) {
              const QString what = payload.toString();
              // Other stores of the same database announce on the same channel.
              if (what.startsWith(prefix)) Q_EMIT tableChanged(what.mid(prefix.size()));
            });
    // A prefix of size 1 means an empty namespace. The unsubscribed connection dies with the local
    // pointer, and the next check tries again.
    if (prefix.size() == 1 || !driver->subscribeToNotification(dialect.changeChannel())) {
      fail(QStringLiteral("Cannot follow the changes of the store %1").arg(connection->displayName()));
      return;
    }
    m_connection = std::move(connection);
    // Lets the next loss be reported again.
    m_reported = false;
    Q_EMIT listening();
  }

  void fail(const QString& error) {
    // A failure repeated on every tick reports unreachable() once until listen() succeeds.
    if (m_reported) return;
    m_reported = true;
    Q_EMIT unreachable(error);
  }

  QString m_location;
  int m_interval;
  QTimer* m_timer = nullptr;
  std::unique_ptr<StoreConnection> m_connection;
  bool m_reported = false; // the server's going away was said, and is not said again until it answered
};

StoreChangeListener::StoreChangeListener(const QString& location, int checkIntervalMs, QObject* parent)
    : QObject(parent) {
  m_thread.setObjectName(QStringLiteral("store changes"));
  // Without a worker, checkNow, setCheckInterval and the destructor do nothing.
  if (!announces(location)) return;
  m_worker = new Worker(location, checkIntervalMs);
  m_worker->moveToThread(&m_thread);
  connect(m_worker, &Worker::tableChanged, this, &StoreChangeListener::tableChanged);
  connect(m_worker, &Worker::listening, this, &StoreChangeListener::listening);
  connect(m_worker, &Worker::unreachable, this, &StoreChangeListener::unreachable);
  m_thread.start();
  // Queued so that the timer and the connection are made on m_thread.
  QMetaObject::invokeMethod(m_worker, &Worker::start, Qt::QueuedConnection);
}

StoreChangeListener::~StoreChangeListener() {
  if (!m_worker) return;
  // The connection is closed on the thread that made it.
  QMetaObject::invokeMethod(m_worker, &Worker::stop, Qt::BlockingQueuedConnection);
  m_thread.quit();
  m_thread.wait();
  delete m_worker;
}

bool StoreChangeListener::announces(const QString& location) {
  return !StoreConnection(location).dialect().changeChannel().isEmpty();
}

void StoreChangeListener::checkNow() {
  if (m_worker)
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->check(true); }, Qt::QueuedConnection);
}

void StoreChangeListener::setCheckInterval(int ms) {
  if (m_worker)
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, ms] { w->setInterval(ms); }, Qt::QueuedConnection);
}

#include "storechangelistener.moc"
