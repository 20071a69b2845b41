#include "platform/platformlog.h"

Q_LOGGING_CATEGORY(lcBrowser, "vorn.platform.browser")
