/*
 * Defines the uplift logging category, vorn.uplift, that its header declares.
 */
#include "uplift/upliftlog.h"

Q_LOGGING_CATEGORY(lcUplift, "vorn.uplift")
