#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class MapdeskConnections;

// What the connection tree shows: each connection of datacon.ini in file order with the
// tables of its database, or, when its database cannot be reached, why not. A connection
// that fails leaves the others in the tree.
struct ConnectionTreeData {
  struct Connection {
    QString name;
    QStringList tables;
    bool reachable = true;
    QString error; // why it cannot be reached (never with a password)
  };
  QList<Connection> connections;

  [[nodiscard]] static ConnectionTreeData build(const MapdeskConnections& connections);
};
