#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.platform.browser".
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
