/*
 * Defines the three categories; the driver's one passes only info and above by default.
 */
#include "platform/platformlog.h"

Q_LOGGING_CATEGORY(lcPlatform, "vorn.platform")
Q_LOGGING_CATEGORY(lcBrowser, "vorn.platform.browser")
Q_LOGGING_CATEGORY(lcSqlDriver, "vorn.platform.sqldriver", QtInfoMsg)
