#pragma once

#include "direct/rowsetreader.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// A record set read from an address: a GET through Qt Network whose answer is read as an
// XML rowset. The call waits for the answer in a local event loop, so windows keep painting
// but take no input meanwhile; an answer that does not come within the time-out is a failure.
class RemoteRowset {
public:
  static constexpr int kTimeoutMs = 30000;
  static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

  explicit RemoteRowset(QNetworkAccessManager* network, int timeoutMs = kTimeoutMs);

  // The rows of the answer, or nothing with *error set (no answer, an HTTP error, the
  // time-out, or an answer that is no record set).
  [[nodiscard]] std::optional<QList<RowsetRow>> open(const QUrl& address, QString* error = nullptr) const;

private:
  QNetworkAccessManager* m_network;
  int m_timeoutMs;
};
