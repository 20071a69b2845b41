#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.download".
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
