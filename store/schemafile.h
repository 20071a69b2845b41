#pragma once

#include <QString>

// Builds a database file from a schema file: the shipped local store and bulletin store
// are made this way when an install tree is laid out.
class SchemaFile {
public:
  // Creates databaseFile (replacing it) from the statements of schemaFile: UTF-8 text,
  // statements ending with ";" at a line end, "--" starting a comment line. The file
  // appears whole or not at all. Returns false and sets *error on failure.
  static bool createDatabase(const QString& schemaFile, const QString& databaseFile, QString* error = nullptr);
};
