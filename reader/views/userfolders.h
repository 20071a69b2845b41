#pragma once

#include <QString>

class QWidget;

// The user's own folders: the keys of UserCatalogs in Catalog.ini, each written with the
// folder's name as key and as value.
namespace UserFolders {

// Said when a name cannot be a key of the INI file.
inline const QString kUnstorableName = QStringLiteral("文件夹名不能含有“=”或换行，也不能以“[”或“;”开头");

// A name the INI file can hold as a key: no "=" and no line break, not read as a section
// or a comment.
[[nodiscard]] bool isStorable(const QString& name);

// Writes a new folder into the Catalog.ini of an install tree. A name that is already a key is
// simply written again. False with *error (the file's error text) when the file cannot be written.
bool add(const QString& installDir, const QString& name, QString* error);

// A folder name the user typed in a dialog: an empty one (emptyMessage) or one the file
// cannot hold is refused with a message on parent; any other is added. False when refused,
// or with *error set when the file cannot be written.
bool addTyped(QWidget* parent, const QString& installDir, const QString& name, const QString& emptyMessage,
              QString* error);

} // namespace UserFolders
