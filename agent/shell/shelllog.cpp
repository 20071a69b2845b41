/*
 * Defines the lcAgent category that the shell's warnings are logged under.
 */
#include "agent/shell/shelllog.h"

Q_LOGGING_CATEGORY(lcAgent, "vorn.agent")
