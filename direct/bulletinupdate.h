#pragma once

#include "direct/bulletinstore.h"

#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Brings the bulletin store up to date with the maker's server: asks for the types above
// the last one held and for the items above the number held, and adds both answers in one
// transaction, so a failed request or an unreadable answer leaves the store as it was.
class BulletinUpdate {
public:
  BulletinUpdate(BulletinStore& store, QString server, QNetworkAccessManager* network, int timeoutMs);

  // The number of new items added, or -1 with error() set.
  [[nodiscard]] int run(const BulletinContents& held);
  [[nodiscard]] QString error() const { return m_error; }

  // The requests carry a statement for the server to run, blanks written as "+".
  [[nodiscard]] static QUrl typesRequest(const QString& server, qint64 lastTypeId);
  [[nodiscard]] static QUrl itemsRequest(const QString& server, qint64 itemCount);
  // The detail page of the item with the server id id.
  [[nodiscard]] static QString detailAddress(const QString& server, qint64 id);
  // A release date as the server writes it ("2026-03-01T10:00:00", "2026-03-01") in the
  // stored form "yyyy-MM-dd HH:mm:ss"; a text that is no date is kept as sent.
  [[nodiscard]] static QString storedDate(const QString& sent);

private:
  int fail(const QString& text);

  BulletinStore& m_store;
  QString m_server;
  QNetworkAccessManager* m_network;
  int m_timeoutMs;
  QString m_error;
};
