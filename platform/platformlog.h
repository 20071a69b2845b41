#pragma once

#include <QLoggingCategory>

// The logging categories of this room: "vorn.platform", "vorn.platform.browser" for the
// hidden browser, and "vorn.platform.sqldriver" for what a database driver or its client
// library says on its own (off unless asked for: QT_LOGGING_RULES="vorn.platform.sqldriver.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
Q_DECLARE_LOGGING_CATEGORY(lcSqlDriver)
