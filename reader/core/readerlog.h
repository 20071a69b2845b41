#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.reader".
Q_DECLARE_LOGGING_CATEGORY(lcReader)
