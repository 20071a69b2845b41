/*
 * Defines the logging category that the bulletin code writes its warnings to.
 */
#include "direct/directlog.h"

Q_LOGGING_CATEGORY(lcDirect, "vorn.direct")
