#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.uplift".
Q_DECLARE_LOGGING_CATEGORY(lcUplift)
