#pragma once

#include <QIcon>

// The association manager's small pictures, drawn rather than shipped.
namespace MapdeskPictures {
enum Picture { Root, Connection, Unreachable, Table, Field, NewConnection, DeleteConnection, Properties };
QIcon picture(Picture which);
} // namespace MapdeskPictures
