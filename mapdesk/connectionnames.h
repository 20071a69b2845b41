#pragma once

#include <QString>

// Names that the association files cannot hold faithfully: a connection name is also a file
// name, table and field names become section and key names. Each check gives the message
// that refuses the name, or an empty text when the name can be used.
namespace ConnectionNames {

// A connection name: no "[", "]" or "=", no ";" at the start, no character a file name
// cannot hold, not the pending ranges file.
[[nodiscard]] QString refusal(const QString& name);
// A table or field name that is to carry an association.
[[nodiscard]] QString associationRefusal(const QString& table, const QString& field);

} // namespace ConnectionNames
