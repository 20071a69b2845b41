#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.direct".
Q_DECLARE_LOGGING_CATEGORY(lcDirect)
