/*
 * Defines the logging category the header declares, named vorn.collection.
 */
#include "agent/collection/collectionlog.h"

Q_LOGGING_CATEGORY(lcCollection, "vorn.collection")
