#pragma once

#include <QCoreApplication>
#include <QThread>

// The pause before a statement that came back busy is tried again, longer with each attempt
// (1, 2, ...). Only a worker thread pauses: the application's thread, where the windows run,
// never sleeps; its next attempt waits inside the connection's busy time-out, as every
// statement does, which lets the other program's write end.
inline void pauseBeforeBusyRetry(int attempt) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) return;
  QThread::msleep(50 * attempt);
}
