#pragma once

#include "store/storeconnection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// A bulletin type: the server's id and the name shown as a top-level node.
struct BulletinType {
  qint64 id = 0;
  QString name;
};

// A bulletin item. type is the position of its type among the types as read; it is null
// when the stored value is not a number.
struct BulletinItem {
  QVariant type;
  QString title;
  QString detailUrl;
  QString releaseDate; // "yyyy-MM-dd HH:mm:ss" when the server sent a readable date
};

// Everything the bulletin store holds: the types in stored order and the items newest first.
struct BulletinContents {
  QList<BulletinType> types;
  QList<BulletinItem> items;

  // The id of the last type read, -1 when there is none: the server is asked for types above it.
  [[nodiscard]] qint64 lastTypeId() const { return types.isEmpty() ? -1 : types.last().id; }
  // The server is asked for items above the number held.
  [[nodiscard]] qint64 itemCount() const { return items.size(); }
};

// The bulletin store Direct/Direct.dat, which ships with the installation and is never
// created here: every statement on it. Values are always bound, never written into a
// statement's text.
class BulletinStore {
public:
  explicit BulletinStore(QString path);

  // Opens the file; false when it is missing or cannot be opened (error() says why).
  bool open();
  [[nodiscard]] QString error() const { return m_error; }
  [[nodiscard]] const QString& path() const { return m_connection.path(); }

  [[nodiscard]] std::optional<BulletinContents> read();
  // Adds what one update brought in a single transaction: on failure nothing is added.
  bool add(const QList<BulletinType>& types, const QList<BulletinItem>& items);

private:
  bool fail(const QString& text);

  StoreConnection m_connection;
  QString m_error;
};
