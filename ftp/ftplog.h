#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.ftp". Nothing logged here carries a password.
Q_DECLARE_LOGGING_CATEGORY(lcFtp)
