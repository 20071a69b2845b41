#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.collection".
Q_DECLARE_LOGGING_CATEGORY(lcCollection)
