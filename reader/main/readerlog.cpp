/*
 * Defines the logging category under which the reader's qCDebug and qCWarning calls write.
 */
#include "reader/main/readerlog.h"

Q_LOGGING_CATEGORY(lcReader, "vorn.reader")
