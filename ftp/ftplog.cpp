/*
 * Defines the logging category that lcFtp names.
 */
#include "ftp/ftplog.h"

Q_LOGGING_CATEGORY(lcFtp, "vorn.ftp")
