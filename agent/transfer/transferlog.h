#pragma once

#include <QLoggingCategory>

// The logging category of this room: "vorn.transfer".
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
