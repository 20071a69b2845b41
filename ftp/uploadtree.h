#pragma once

#include <QList>
#include <QString>

// One file of the tree to upload.
struct UploadFile {
  QString relativePath; // below the download folder, parts joined with "/"
  qint64 size = 0;      // -1 when the entry cannot be looked at (a link to nothing)
};

// The files below a folder, in every sub-folder, in path order. Links to folders are not
// followed, so a link pointing back up cannot make the walk endless; a link to a file in the
// folder is uploaded as the file it points to, and a link to nothing in it is listed, so that
// it gets its own message instead of vanishing.
//
// What is uploaded becomes part of a web site, so the tree leaves out what was never meant
// for it: hidden files and everything in hidden folders (a name starting with a dot, such as
// a server's own ".htaccess"), files still being written (".part"), and links that lead out
// of the folder.
namespace UploadTree {
[[nodiscard]] QList<UploadFile> list(const QString& folder);
}
