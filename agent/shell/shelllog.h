#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.agent".
Q_DECLARE_LOGGING_CATEGORY(lcAgent)
