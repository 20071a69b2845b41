#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.mapdesk".
Q_DECLARE_LOGGING_CATEGORY(lcMapdesk)
