/*
 * Defines the logging category for the download code's messages.
 */
#include "download/downloadlog.h"

Q_LOGGING_CATEGORY(lcDownload, "vorn.download")
