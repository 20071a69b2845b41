#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <utility>

// One INI text file of the suite, read and written key by key.
//
// Section and key names compare without regard to case. On reading, spaces around keys
// and values are dropped and one pair of quotes enclosing the whole value is removed; a
// value is read up to 2047 bytes and a section's key list up to 16384 bytes, both counted
// in code page 936. Every change is written at once through a temporary file that replaces
// the old one, so a crash never leaves half a file; nothing is cached between calls, so
// another process's change is seen by the next call. Lines that a change does not touch
// keep every byte. A change holds an exclusive lock on a lock file beside the file (see
// profilefile.cpp), so changes of two processes to one file never lose each other; it waits
// for another's lock a few seconds at most, then fails with a message that says why.
//
// Files are code page 936 text (read and written as GB18030); a file that starts with a
// UTF-8 byte-order mark is read and written as UTF-8.
class ProfileFile {
public:
  static constexpr int kMaxValueBytes = 2047;
  static constexpr int kMaxKeyListBytes = 16384;

  explicit ProfileFile(QString path);

  [[nodiscard]] const QString& fileName() const { return m_path; }

  // How long a change waits for the lock another change holds before it fails (lastError()
  // then says so and the file is unchanged).
  static constexpr int kLockWaitMs = 5000;
  void setLockWaitMs(int ms) { m_lockWaitMs = ms; }

  // Permissions given to the file when a write creates it (default: the process's umask).
  void setNewFilePermissions(QFileDevice::Permissions permissions) { m_newFilePermissions = permissions; }
  // Whether a section a write creates is set off by a blank line before it (none at the
  // start of the file or where a blank line already ends the file). Off by default.
  void setBlankLineBeforeNewSection(bool on) { m_blankBeforeNewSection = on; }

  [[nodiscard]] QString readString(const QString& section, const QString& key, const QString& def = {}) const;
  // An empty or unreadable number gives the default; "0x" starts a hexadecimal number.
  [[nodiscard]] int readInteger(const QString& section, const QString& key, int def) const;
  // True when the value is a non-zero integer.
  [[nodiscard]] bool readBool(const QString& section, const QString& key, bool def) const;

  // Keys of a section in file order (duplicates included, as the file lists them).
  [[nodiscard]] QStringList readSection(const QString& section) const;
  // Keys and values of a section in file order.
  [[nodiscard]] QList<std::pair<QString, QString>> readSectionValues(const QString& section) const;
  // Names of all sections in file order.
  [[nodiscard]] QStringList readSections() const;
  [[nodiscard]] bool sectionExists(const QString& section) const;
  [[nodiscard]] bool valueExists(const QString& section, const QString& key) const;

  // Each returns false when the file could not be written; the file is then unchanged.
  bool writeString(const QString& section, const QString& key, const QString& value);
  bool writeInteger(const QString& section, const QString& key, int value);
  bool writeBool(const QString& section, const QString& key, bool value);
  bool deleteKey(const QString& section, const QString& key);
  bool eraseSection(const QString& section);

  [[nodiscard]] QString lastError() const { return m_lastError; }

private:
  struct Line;
  struct Document;
  Document load() const;
  bool save(const Document& doc);
  bool failLock(const QString& error);

  QString m_path;
  QFileDevice::Permissions m_newFilePermissions;
  int m_lockWaitMs = kLockWaitMs;
  bool m_blankBeforeNewSection = false;
  QString m_lastError;
};
