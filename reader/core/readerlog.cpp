#include "reader/core/readerlog.h"

// Defines the category the header declares, named "vorn.reader".
Q_LOGGING_CATEGORY(lcReader, "vorn.reader")
