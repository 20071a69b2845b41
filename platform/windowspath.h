#pragma once

#include <QString>

// A Windows path written in a connection string ("C:\Data\site.db", "\\server\share\x.db")
// and where it lies on this machine. A drive letter is read through the drive map: section
// [DriveMap] of the user's settings file (HalvaringInfo.conf in the user's configuration
// folder), one line per drive, "C=/home/me/windows-c". The rest of the path is found in that
// folder without regard to letter case, as Windows finds it. A drive without a line, and a
// network path, stay as written with "/" for "\"; a message about a missing file says how to map them.
struct WindowsPath {
  QString written; // the path as the string wrote it; empty when it was no Windows path
  QString local;   // the path to open here
  QChar drive;     // the drive letter, upper case; null for a network path
  QString folder;  // the folder the drive map gives the drive; empty when it gives none

  // Reads path; a path that is no Windows path comes back with "/" for "\" and nothing written.
  [[nodiscard]] static WindowsPath map(const QString& path);
  // The settings file that holds the drive map.
  [[nodiscard]] static QString driveMapFile();

  [[nodiscard]] bool isWindowsPath() const { return !written.isEmpty(); }
  // For a message about a file that is missing: how the Windows path was read, and for a
  // drive without a folder or a network path, what to do. Empty for a path that is no Windows path.
  [[nodiscard]] QString note() const;
};
