/*
 * Defines the logging category lcSitedesk, named vorn.sitedesk.
 */
#include "sitedesk/sitedesklog.h"

Q_LOGGING_CATEGORY(lcSitedesk, "vorn.sitedesk")
