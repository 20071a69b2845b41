/*
 * Defines lcStore, the category of the store's qCInfo and qCWarning messages.
 */
#include "store/storelog.h"

Q_LOGGING_CATEGORY(lcStore, "vorn.store")
