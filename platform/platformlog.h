#pragma once

#include <QLoggingCategory>

// The logging categories of this room: "vorn.platform", and "vorn.platform.browser" for the
// hidden browser.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
