#pragma once

#include <QString>

// One running copy of a program per user: an exclusive flock on "<name>.lock" in the
// per-user runtime folder. The lock lives as long as this object (or the process), so a
// crashed program never leaves a stale lock behind.
class InstanceLock {
public:
  enum class Result {
    Acquired,    // this process holds the lock
    HeldByOther, // another process holds it: the caller is the second copy
    Failed       // the runtime folder or the lock file is unusable
  };

  explicit InstanceLock(QString name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  [[nodiscard]] Result tryLock();
  [[nodiscard]] bool isHeld() const { return m_fd >= 0; }
  void release();

  [[nodiscard]] QString lockFilePath() const;
  [[nodiscard]] QString lastError() const { return m_lastError; }

  // The per-user runtime folder the suite's programs meet in: $XDG_RUNTIME_DIR/vorn, else
  // ~/.cache/vorn-runtime; created with mode 0700 when missing. Empty (with *error set) when
  // it cannot be created, or when it exists but is not a folder of this user's own with mode
  // 0700, which another user could otherwise have placed or entered.
  [[nodiscard]] static QString runtimeFolder(QString* error = nullptr);

private:
  QString m_name;
  int m_fd = -1;
  QString m_lastError;
};
