/*
 * Reads the process's nice value and sets it to 19 only when it is lower.
 */
#include "agent/shell/idlepriority.h"

#include "agent/shell/shelllog.h"

#include <cerrno>
#include <cstring>

#include <sys/resource.h>

namespace {
constexpr int kIdleNice = 19;
}

bool setIdlePriority() {
  // getpriority can return -1 as a real value, so errno is cleared before the call and checked
  // after it to detect an error. If the read fails, setting the value is still tried.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && now >= kIdleNice) return true;
  if (::setpriority(PRIO_PROCESS, 0, kIdleNice) != 0) {
    qCWarning(lcAgent) << "cannot lower the agent's priority:" << std::strerror(errno);
    return false;
  }
  return true;
}
