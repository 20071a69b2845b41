#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.store".
Q_DECLARE_LOGGING_CATEGORY(lcStore)
