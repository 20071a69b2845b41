/*
 * Builds the tree's data by asking each listed connection's database for its tables, in list
 * order. A listing that fails keeps the connection, marked unreachable, with the database's error.
 */
#include "mapdesk/connectiontree.h"

#include "mapdesk/mapdeskconnections.h"
#include "mapdesk/mapdesklog.h"
#include "mapdesk/userdatabase.h"

ConnectionTreeData ConnectionTreeData::build(const MapdeskConnections& connections) {
  ConnectionTreeData data;
  for (const QString& name : connections.names()) {
    Connection c{name, {}, true, {}};
    UserDatabase db(connections.connectionString(name));
    if (const auto tables = db.tables()) {
      c.tables = *tables;
    } else {
      c.reachable = false;
      c.error = db.error();
      qCInfo(lcMapdesk) << "connection" << name << "cannot be reached:" << c.error;
    }
    data.connections.append(c);
  }
  return data;
}
