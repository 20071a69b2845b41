/*
 * Defines the logging category that the header declares for this program.
 */
#include "mapdesk/mapdesklog.h"

Q_LOGGING_CATEGORY(lcMapdesk, "vorn.mapdesk")
